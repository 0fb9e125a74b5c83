#pragma once

#include "framework/modulation/AutoMod.h"

#include <vector>

/** One list of a processor's modulation sources as the editing thread keeps it: a source in each
    slot, the slot's processor-level state and one state per voice (none for a list without
    voices), every state attached to its slot's source. Slots are inserted, removed, replaced and
    moved with their states, so a voice keeps its states when its slot's source changes.

    A removed or replaced source is handed back to the caller, which retires it: it may still be in
    a snapshot the audio thread reads.

    Threads: the editing thread, under the lists' lock (ModulationLists::getLock). The audio thread
    never reads it: it reads the published snapshot.
*/
class ModSlotList
{
public:
    /** Inserts a slot holding source with new states (numVoices: 0 for a list without voices). */
    void insert (int index, AutoMod* source, int numVoices);

    /** Removes a slot with its states and returns its source (null when there is none). */
    AutoMod::Ptr remove (int index);

    /** Puts source in a slot; the slot's states move to it. Returns the source it replaced. */
    AutoMod::Ptr replace (int index, AutoMod* source);

    /** Moves a slot with its states. */
    void move (int from, int to);

    /** Makes every state list as long as the source list, for numVoices voices. */
    void syncStates (int numVoices);

    /** Takes the states of the voices from firstDropped on from their sources, before the voice
        count drops to firstDropped.
    */
    void detachVoiceStatesFrom (int firstDropped);

    juce::ReferenceCountedArray<AutoMod> sources;
    juce::ReferenceCountedArray<AutoMod::ModState> states;
    std::vector<juce::ReferenceCountedArray<AutoMod::ModState>> voiceStates;
};
