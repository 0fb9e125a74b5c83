#include "synth/TW_MPEInstrument.h"

#include <algorithm>

TW_MPEInstrument::TW_MPEInstrument()
{
    heldNotes.reserve (maxHeldNotes);
}

void TW_MPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    juce::MPEInstrument::noteOn (midiChannel, midiNoteNumber, midiNoteOnVelocity);

    if (poly.load())
        return;

    if (findHeld (midiNoteNumber) == heldNotes.rend() && heldNotes.size() < maxHeldNotes)
        heldNotes.push_back ({ midiNoteNumber, midiNoteOnVelocity.asUnsignedFloat() });
}

void TW_MPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    juce::MPEInstrument::noteOff (midiChannel, midiNoteNumber, midiNoteOffVelocity);

    const auto found = findHeld (midiNoteNumber);

    if (found == heldNotes.rend())
        return;

    const auto wasNewest = found == heldNotes.rbegin();
    heldNotes.erase (std::next (found).base());

    // A key held in mono mode and released after a switch to poly leaves the stack too, so a
    // later mono release never returns to a key that is up (the note would hang).
    if (poly.load() || ! wasNewest)
        return;

    if (heldNotes.empty())
    {
        releaseAllNotes();
        return;
    }

    const auto& previous = heldNotes.back();
    juce::MPEInstrument::noteOn (midiChannel, previous.noteNumber,
                                 juce::MPEValue::from7BitInt ((int) (previous.velocity * 127.0f)));
}

std::vector<TW_MPEInstrument::HeldNote>::reverse_iterator TW_MPEInstrument::findHeld (int noteNumber)
{
    return std::find_if (heldNotes.rbegin(), heldNotes.rend(),
                         [noteNumber] (const HeldNote& h) { return h.noteNumber == noteNumber; });
}

void TW_MPEInstrument::pitchbend (int midiChannel, juce::MPEValue value)
{
    juce::MPEInstrument::pitchbend (midiChannel, value);
}
