/*
 * Keeps the modulation sources and their states in step: one index means the same slot in the
 * source list, the shared states and every voice's states. Each edit therefore touches all of
 * these lists, and a state is registered with the source of its slot.
 */
#include "framework/modulation/ModSlotList.h"

void ModSlotList::insert (int index, AutoMod* source, int numVoices)
{
    sources.insert (index, source);

    auto* state = states.insert (index, new AutoMod::ModState());
    source->addState (state);

    // The voice lists are resized before the loop so that added voices get a state for this slot
    // too.
    voiceStates.resize ((size_t) numVoices);

    for (auto& voice : voiceStates)
        source->addState (voice.insert (index, new AutoMod::ModState()));
}

AutoMod::Ptr ModSlotList::remove (int index)
{
    // This reference keeps the source alive after the list drops it, until the caller takes it
    // over.
    AutoMod::Ptr source = sources[index];

    if (source == nullptr)
        return {};

    if (index < states.size())
    {
        // The source lets go of the state before the list does.
        source->removeState (states[index].get());
        states.remove (index);
    }

    for (auto& voice : voiceStates)
    {
        if (index < voice.size())
        {
            source->removeState (voice[index].get());
            voice.remove (index);
        }
    }

    sources.remove (index);
    return source;
}

AutoMod::Ptr ModSlotList::replace (int index, AutoMod* source)
{
    AutoMod::Ptr old = sources[index];

    // The slot's states move to the new source, so the voices keep theirs.
    auto moveState = [&] (AutoMod::ModState* state)
    {
        if (old != nullptr)
            old->removeState (state);

        source->addState (state);
    };

    if (index < states.size())
        moveState (states[index].get());

    for (auto& voice : voiceStates)
        if (index < voice.size())
            moveState (voice[index].get());

    sources.set (index, source);
    return old;
}

void ModSlotList::move (int from, int to)
{
    // Each state travels with its own source, so no registration changes.
    sources.move (from, to);
    states.move (from, to);

    for (auto& voice : voiceStates)
        voice.move (from, to);
}

void ModSlotList::syncStates (int numVoices)
{
    syncModStates (states, sources);

    voiceStates.resize ((size_t) numVoices);

    for (auto& voice : voiceStates)
        syncModStates (voice, sources);
}

void ModSlotList::detachVoiceStatesFrom (int firstDropped)
{
    // The states leave their sources but stay in the voice lists. A negative start counts as 0,
    // and one past the last voice does nothing.
    for (size_t v = (size_t) juce::jmax (0, firstDropped); v < voiceStates.size(); ++v)
        for (int i = 0; i < voiceStates[v].size() && i < sources.size(); ++i)
            sources[i]->removeState (voiceStates[v][i].get());
}
