/*
 * Runs effect slots in series over an audio block and blends the result with the untouched signal
 * on the first two channels. Slots are appended under the array's lock and then published as a new
 * list, which the audio path reads in place of the array. prepareToPlay sets the piece size; until
 * it has run, processBlock leaves blocks unchanged. After that, processBlock cuts long blocks into
 * pieces, and processPiece runs the slots and moves the wet gain towards the mix, or towards zero
 * when switched off. A weak-reference holder at the end relays a host's change messages to its own
 * listeners.
 */
#include "framework/chain/EffectsHost.h"

#include "framework/chain/EffectChainCards.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/parameters/SharedValueRanges.h"

namespace
{
    /** Numbers the hosts of the process: "Effect Host 1", "Effect Host 2", ... */
    std::atomic<int> hostCounter { 0 };

    /** Room for the MIDI of one piece of a long host block. */
    constexpr size_t pieceMidiBytes = 4096;

    const juce::String noDevice;
}

//==============================================================================
EffectsHost::EffectsHost (InternalPlugin* ownerToUse, std::shared_ptr<EffectChainServices> servicesToUse)
    : fxMix ("FX Mix", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f)),
      fxEnable ("FX Enable", buttonRange()),
      services (servicesToUse != nullptr ? std::move (servicesToUse) : EffectChainServices::createDefault()),
      hostName (juce::var ("Effect Host " + juce::String (++hostCounter))),
      owner (ownerToUse)
{
    configureParameters();

    // Starts at rest on fully wet, matching the parameter defaults, so the first block does not
    // fade in.
    wetGain.setCurrentAndTargetValue (1.0f);
    pieceMidi.ensureSize (pieceMidiBytes);
    midiScratch.ensureSize (pieceMidiBytes);

    // Without the message-manager lock addSlot does nothing, and the host then starts with no
    // slot.
    addSlot();
}

EffectsHost::~EffectsHost()
{
    // Turns weak references to this host null before the slots go, so a holder such as
    // EffectsReferencer finds null and not a half-destroyed host.
    masterReference.clear();

    const juce::ScopedLock sl (slots.getLock());

    for (auto* slot : slots)
        slot->removeChangeListener (this);

    // Slots hold value objects shared with their effects' parameters: released last to first.
    while (! slots.isEmpty())
        slots.removeLast();
}

void EffectsHost::configureParameters()
{
    fxMix.setParamName ("Master FX Mix", true);
    // The plain value runs to 100, but processPiece uses the normalised value as its gain, and its
    // fully wet shortcut needs that to be exactly 1.
    fxMix.setRange (0.0f, 100.0f);
    fxMix.setValueRange (0.0f, 100.0f);
    fxMix.setUnits ("%");
    fxMix.setPlainValue (100.0f);
    fxMix.setDefaultValue (1.0f, true);

    fxEnable.getValueObject()->setSwitch (true);
    fxEnable.setDefaultValue (1.0f, true);
    fxEnable.setPlainValue (1.0f);
}

void EffectsHost::setHostName (const juce::String& name)
{
    hostName = name;

    const juce::ScopedLock sl (slots.getLock());

    for (auto* slot : slots)
        slot->setHostName (name);
}

//==============================================================================
juce::Array<juce::Component*> EffectsHost::createUI()
{
    return createEffectChainCards (*this);
}

void EffectsHost::addSlot()
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    // The lock is refused when the calling thread is told to exit while waiting for it. Callers
    // therefore cannot assume that the slot count has grown.
    if (! mml.lockWasGained())
        return;

    // Slot numbers start at 1: with two slots present, the new one gets 3.
    PluginReferencer::Ptr slot (new PluginReferencer (this, getNumSlots() + 1, services));

    // A slot joins the chain prepared, so the audio thread never sees it unsized.
    if (const auto blockSize = preparedBlockSize.load(); blockSize > 0)
        slot->getEffect()->prepare (preparedRate.load(), blockSize);

    {
        const juce::ScopedLock sl (slots.getLock());
        slots.add (slot);
    }

    // The slot's changes are relayed from here on. Publishing has to follow the append, because
    // publishSlots copies the array as it stands.
    slot->addChangeListener (this);
    publishSlots();
    sendChangeMessage();
}

// Builds a complete new list and swaps it in. The list holds plain pointers, so it relies on the
// array to keep each slot alive for as long as the audio thread may read it.
void EffectsHost::publishSlots()
{
    auto list = std::make_unique<SlotList>();

    {
        const juce::ScopedLock sl (slots.getLock());
        list->slots.reserve ((size_t) slots.size());

        for (auto* slot : slots)
            list->slots.push_back (slot);
    }

    audioSlots.publish (std::move (list));
}

int EffectsHost::getNumSlots() const
{
    const juce::ScopedLock sl (slots.getLock());
    return slots.size();
}

PluginReferencer::Ptr EffectsHost::getSlot (int index)
{
    if (index < 0)
        return nullptr;

    // Each round adds one slot: index 3 on a host with one slot adds three.
    while (getNumSlots() <= index)
    {
        const auto before = getNumSlots();
        addSlot();

        if (getNumSlots() == before)   // no message-manager lock: give up rather than spin
            return nullptr;
    }

    const juce::ScopedLock sl (slots.getLock());
    return slots[index];
}

PluginEffect* EffectsHost::getEffect (int index) const
{
    const juce::ScopedLock sl (slots.getLock());

    // The array's index operator gives null for an index out of range, negative ones included.
    if (auto* slot = slots[index].get())
        return slot->getEffect();

    return nullptr;
}

juce::AudioPluginInstance* EffectsHost::getPluginInstance (int index) const
{
    if (auto* effect = getEffect (index))
        return effect->getInstance();

    return nullptr;
}

int EffectsHost::indexOfEffect (const PluginEffect* effect) const
{
    const juce::ScopedLock sl (slots.getLock());

    for (int i = 0; i < slots.size(); ++i)
        if (slots.getUnchecked (i)->getEffect() == effect)
            return i;

    return -1;
}

void EffectsHost::loadIntoFreeSlot (const juce::PluginDescription& description)
{
    // A counted reference, so the slot found stays alive after the lock is released.
    PluginReferencer::Ptr target;

    {
        const juce::ScopedLock sl (slots.getLock());

        for (auto* slot : slots)
        {
            if (! slot->hasPluginInstance())
            {
                target = slot;
                break;
            }
        }
    }

    if (target == nullptr)
    {
        addSlot();
        target = getSlot (getNumSlots() - 1);
    }

    if (target != nullptr)
        target->setPluginDescription (description, false);
}

bool EffectsHost::loadIntoFreeSlot (std::unique_ptr<juce::PluginDescription> description)
{
    if (description == nullptr)
        return false;

    loadIntoFreeSlot (*description);
    return true;
}

// Answers from the slots when their lock is free, and otherwise repeats the last known answer, so
// the caller never waits.
bool EffectsHost::isAnySlotLoading()
{
    // With no built-in processor in any effect of the process, no slot can be loading: the
    // answer (asked every block) needs neither the slot lock nor a look at the slots.
    if (! PluginEffect::anyHoldsNativeProcessor())
    {
        // Reads before writing, so the usual case of an answer that is already false costs no
        // store.
        if (lastLoadingAnswer.load (std::memory_order_relaxed))
            lastLoadingAnswer = false;

        return false;
    }

    const juce::ScopedTryLock sl (slots.getLock());

    if (! sl.isLocked())
        return lastLoadingAnswer.load();

    auto loading = false;

    for (auto* slot : slots)
        loading = loading || slot->isBusy();

    lastLoadingAnswer = loading;
    return loading;
}

void EffectsHost::setPlayHead (juce::AudioPlayHead* playHead)
{
    // Reaches only the instances loaded at this moment; empty slots are passed over.
    const juce::ScopedLock sl (slots.getLock());

    for (auto* slot : slots)
        if (auto* instance = slot->getEffect()->getInstance())
            instance->setPlayHead (playHead);
}

void EffectsHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

//==============================================================================
void EffectsHost::prepareToPlay (double sampleRate, int blockSize)
{
    // At least 1, because processBlock treats a size of zero as unprepared and steps through long
    // blocks by this amount.
    const auto pieceSize = juce::jmax (1, blockSize);
    // The rate is stored before the size: addSlot tests the size, so on the first prepare a
    // positive size means that the rate is there too.
    preparedRate = sampleRate;
    preparedBlockSize = pieceSize;

    // Only channels 0 and 1 are mixed; every other channel passes the chain untouched.
    dryBuffer.setSize (2, pieceSize, false, true, false);
    pieceMidi.ensureSize (pieceMidiBytes);
    midiScratch.ensureSize (pieceMidiBytes);

    {
        const juce::ScopedLock sl (slots.getLock());

        for (auto* slot : slots)
            slot->getEffect()->prepare (sampleRate, pieceSize);
    }

    // The ramp lasts 50 ms, which is 2400 steps at 48 kHz. Resetting also jumps to the current
    // target, ending a fade in progress.
    wetGain.reset ((int) std::floor (sampleRate * 0.05));
}

void EffectsHost::handleMidiForParameters (juce::MidiBuffer& midi)
{
    // MIDI learn and mapped control have nothing to do in a block without MIDI.
    if (midi.isEmpty())
        return;

    midiScratch.clear();

    for (auto* p : params)
        p->processMidiMessage (midi, midiScratch, noDevice, -1.0f);

    const auto reader = audioSlots.read();

    for (auto* slot : reader->slots)
    {
        // The slot's parameter array only changes under its effect's lock.
        const juce::ScopedTryLock stl (slot->getEffect()->getLock());

        // The audio thread does not wait: a slot whose effect is locked misses this block's
        // parameter MIDI.
        if (! stl.isLocked())
            continue;

        for (auto* p : slot->params)
            p->processMidiMessage (midi, midiScratch, noDevice, -1.0f);
    }
}

void EffectsHost::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto pieceSize = preparedBlockSize.load (std::memory_order_relaxed);

    if (pieceSize <= 0 || n == 0 || buffer.getNumChannels() == 0)
        return;

    const auto enabled = fxEnable.getPlainValue() != 0.0f;

    // Faded out: the chain does not run and the block stays exactly as it came.
    if (! enabled && wetGain.getCurrentValue() == 0.0f)
        return;

    if (n <= pieceSize)
    {
        processPiece (buffer, midi, enabled);
        return;
    }

    // With a prepared size of 512, a block of 1200 samples runs as 512, 512 and 176.
    for (int start = 0; start < n; start += pieceSize)
    {
        const auto length = juce::jmin (pieceSize, n - start);
        // Refers to the host's own samples without copying, so the effects write straight into the
        // block.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        pieceMidi.clear();
        // Moves the events to the start of the piece: one at sample 600 lands at 88 in the piece
        // starting at 512.
        pieceMidi.addEvents (midi, start, length, -start);
        processPiece (piece, pieceMidi, enabled);
    }
}

// Expects no more samples than were prepared, since dryBuffer has only that much room.
void EffectsHost::processPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool enabled)
{
    const auto n = buffer.getNumSamples();
    const auto mixedChannels = juce::jmin (2, buffer.getNumChannels());
    const auto target = enabled ? fxMix.getNormalisedValue() : 0.0f;
    const auto g0 = wetGain.getCurrentValue();

    // Fully wet at rest and staying so: the ramp does not move and no dry signal is mixed in,
    // so none is kept.
    const auto fullyWet = g0 == 1.0f && target == 1.0f && ! wetGain.isSmoothing();

    // Taken before the slots run, because they overwrite the buffer in place.
    if (! fullyWet)
        for (int ch = 0; ch < mixedChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    {
        const auto reader = audioSlots.read();

        for (auto* slot : reader->slots)
            slot->getEffect()->process (buffer, midi);
    }

    // The gain moves by the whole piece at once, and g0 and g1 become the ends of a linear ramp.
    // Switching off at 48 kHz with pieces of 512 goes from 1 to about 0.787 in the first piece and
    // reaches 0 in the fifth, after which processBlock stops running the chain.
    wetGain.setTargetValue (target);
    const auto g1 = wetGain.skip (n);

    if (g0 == 1.0f && g1 == 1.0f)
        return;

    jassert (! fullyWet);

    // Read once before the loop: adding the dry signal to the first channel drops the flag, though
    // the second is still silent.
    const auto wasClear = buffer.hasBeenCleared();

    for (int ch = 0; ch < mixedChannels; ++ch)
    {
        if (! wasClear)
            buffer.applyGainRamp (ch, 0, n, g0, g1);

        // The dry weight is one minus the wet weight throughout the ramp; a wet gain of 0.25
        // leaves 0.75 dry.
        buffer.addFromWithRamp (ch, 0, dryBuffer.getReadPointer (ch), n, 1.0f - g0, 1.0f - g1);
    }
}

//==============================================================================
EffectsReferencer::EffectsReferencer() = default;

EffectsReferencer::EffectsReferencer (EffectsHost* hostToUse)
    : host (hostToUse)
{
    if (hostToUse != nullptr)
        hostToUse->addChangeListener (this);
}

EffectsReferencer::~EffectsReferencer()
{
    // The host may have gone first, in which case the weak reference is null and there is nothing
    // to unregister from.
    if (auto* h = host.get())
        h->removeChangeListener (this);

    masterReference.clear();
}

void EffectsReferencer::setHost (EffectsHost* newHost)
{
    // A pinned reference ignores the call, and setting the same host again sends no message.
    if (pinned || newHost == host.get())
        return;

    auto* old = host.get();

    if (old != nullptr)
        old->removeChangeListener (this);

    host = newHost;

    if (newHost != nullptr)
        newHost->addChangeListener (this);

    // The old host's remaining listeners hear of the change too. This object has already
    // unregistered, so it does not relay that message.
    if (old != nullptr)
        old->sendChangeMessage();

    sendChangeMessage();
}

juce::String EffectsReferencer::getHostName() const
{
    if (auto* h = host.get())
        return h->getDisplayName();

    return "none";
}
