#include "framework/modulation/MidiMod.h"

#include "core/realtime/MessageThread.h"

MidiMod::MidiMod (int midiTypeToUse)
    : midiType (midiTypeToUse)
{
    setModType (midiSourceType);
    listenOnMessageThread (curve, *this);
}

MidiMod::~MidiMod()
{
    if (MessageThread::isCurrent())
        curve.removeChangeListener (this);
}

void MidiMod::process (ModState& state)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    // A held note's level stays from block to block: the curve is read again (a reader's two
    // locked operations) only when the level or the curve's points move.
    if (const auto generation = curve.getGeneration(); generation != state.curveGeneration || state.inputLevel != state.curveInput)
    {
        state.curveValue = curve.read().evaluate (state.inputLevel);
        state.curveInput = state.inputLevel;
        state.curveGeneration = generation;
    }

    const auto y = state.curveValue;

    if (state.isDisplayState)
        curve.remember (state.inputLevel);

    // A held note's block is the last one's: it is not written again.
    state.fillOutput (*this, y, state.blockSize);
    pushDisplayValue (&state);
}

void MidiMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);
    midiType = (int) tree.getProperty ("midiType", 0);

    if (const auto child = tree.getChildWithName ("curve"); child.isValid())
        curve.loadState (child);
}

void MidiMod::saveState (juce::ValueTree tree)
{
    tree.setProperty ("midiType", getMidiType(), nullptr);

    juce::ValueTree child ("curve");
    curve.saveState (child);
    tree.appendChild (child, nullptr);
}

void MidiMod::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
