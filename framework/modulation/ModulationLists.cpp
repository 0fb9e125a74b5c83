#include "framework/modulation/ModulationLists.h"

#include "core/realtime/TickedVisits.h"

#include <algorithm>

// A processor's modulation lists: construction, the list edits and the queries. The source makers
// are ModSourceMakers, a list's slots with their states a ModSlotList; the source dedicated to a
// parameter is found in ModulationListsDedicated.cpp, publication to the audio thread (and the
// snapshot's lookups) is in ModulationListsPublication.cpp, the block passes in
// ModulationListsPasses.cpp, the voices in ModulationListsVoices.cpp, the state in
// ModulationListsState.cpp.

namespace ModulationListsEdits
{
    /** The one message-thread poll that collects the garbage of every processor's lists, every
        200 ms (at every sixth tick of the shared message-thread tick). It only tries each list's
        own lock, so a thread that holds a list's lock while it makes or destroys a processor never
        waits for it.
    */
    TickedVisits<ModulationLists>& garbageVisits()
    {
        static TickedVisits<ModulationLists> visits ([] (ModulationLists& lists) { lists.collectGarbageUnlessBusy(); },
                                                     200 / SharedMessageTick::tickMs);
        return visits;
    }

    /** The type of source i, or -1 when there is none. */
    int typeAt (const juce::ReferenceCountedArray<AutoMod>& sources, int i) noexcept
    {
        auto* source = sources[i].get();
        return source != nullptr ? source->getModType() : -1;
    }
}

//==============================================================================
ModulationLists::ModulationLists (ObjectWithParamArray& owner)
    : paramOwner (owner)
{
    {
        const juce::ScopedLock sl (lock);
        auto empty = makeSource (AutoMod::emptySlotType);
        insertSlot (modList, 0, empty.get());
        publish();
    }

    ModulationListsEdits::garbageVisits().add (*this);
}

ModulationLists::~ModulationLists()
{
    ModulationListsEdits::garbageVisits().remove (*this);

    const juce::ScopedLock sl (lock);

    for (auto& list : lists)
        for (auto* source : list.sources)
            source->setOwner (nullptr);
}

bool ModulationLists::collectGarbageUnlessBusy()
{
    const juce::ScopedTryLock tl (lock);

    if (! tl.isLocked())
        return false;

    collectGarbage();       // takes the lock again on this thread
    return true;
}

int ModulationLists::getNumGarbageTurns() noexcept
{
    return ModulationListsEdits::garbageVisits().getNumTurns();
}

void ModulationLists::setSourceMaker (int type, SourceMaker maker)
{
    const juce::ScopedLock sl (lock);
    makers.set (type, std::move (maker));
}

AutoMod::Ptr ModulationLists::makeSource (int type)
{
    auto source = makers.make (type);

    if (source != nullptr)
        adopt (*source);

    return source;
}

void ModulationLists::adopt (AutoMod& source)
{
    if (sampleRate > 0.0)
        source.prepare (sampleRate);

    source.setOwner (this);
}

void ModulationLists::retireSource (AutoMod* source)
{
    if (source == nullptr)
        return;

    source->setOwner (nullptr);
    retired.add (source);
}

//==============================================================================
void ModulationLists::insertSlot (ListId list, int index, AutoMod* source)
{
    lists[(size_t) list].insert (index, source, voicesOf (list));
}

void ModulationLists::removeSlot (ListId list, int index)
{
    retireSource (lists[(size_t) list].remove (index).get());
}

void ModulationLists::replaceSlot (ListId list, int index, AutoMod* source)
{
    retireSource (lists[(size_t) list].replace (index, source).get());
}

void ModulationLists::syncAllStates (ListId list)
{
    lists[(size_t) list].syncStates (voicesOf (list));
}

void ModulationLists::dropLinks (AutoMod& source)
{
    // Removing the links lowers their targets' source counts; the snapshot then hands the
    // targets back to the audio thread to be restored.
    source.setOwner (nullptr);
    source.removeAllLinks();
}

void ModulationLists::changed()
{
    publish();
    modsChanged.sendChangeMessage();
}

//==============================================================================
AutoMod::Ptr ModulationLists::createMod (int type)
{
    if (type == AutoMod::metaType || type == AutoMod::midiSourceType)
        return {};

    const juce::ScopedLock sl (lock);
    auto source = makeSource (type);

    if (source == nullptr)
        return {};

    auto& mods = lists[modList].sources;
    auto index = mods.size();

    if (ModulationListsEdits::typeAt (mods, index - 1) == AutoMod::midiSourceType)
        --index;

    insertSlot (modList, index, source.get());
    changed();
    return source;
}

void ModulationLists::setModType (int index, int type)
{
    const juce::ScopedLock sl (lock);
    auto& mods = lists[modList].sources;

    if (! juce::isPositiveAndBelow (index, mods.size()))
        return;

    AutoMod::Ptr old = mods.getUnchecked (index);

    if (old == nullptr || old->fixed || old->getModType() == type)
        return;

    dropLinks (*old);

    auto source = (type == AutoMod::metaType || type == AutoMod::midiSourceType) ? AutoMod::Ptr() : makeSource (type);

    if (source == nullptr)
        source = makeSource (AutoMod::emptySlotType);

    replaceSlot (modList, index, source.get());

    // MIDI sources stay at the end of the list.

    if (type != AutoMod::midiSourceType && mods.size() > 1)
    {
        for (int i = 0; i < mods.size() - 1; ++i)
        {
            if (ModulationListsEdits::typeAt (mods, i) == AutoMod::midiSourceType)
            {
                lists[modList].move (i, mods.size() - 1);
                break;
            }
        }
    }
    else if (type == AutoMod::midiSourceType && index != mods.size() - 1)
    {
        lists[modList].move (index, mods.size() - 1);
    }

    changed();
}

void ModulationLists::removeMod (int index)
{
    const juce::ScopedLock sl (lock);
    auto& mods = lists[modList].sources;

    if (! juce::isPositiveAndBelow (index, mods.size()))
        return;

    AutoMod::Ptr source = mods[index];

    if (mods.size() == 1)
    {
        // The list keeps one slot: the source becomes an empty one in place.
        dropLinks (*source);
        source->setOwner (this);
        source->setModType (AutoMod::emptySlotType);
    }
    else
    {
        dropLinks (*source);
        removeSlot (modList, index);
    }

    changed();
}

void ModulationLists::setNumMods (int n)
{
    const juce::ScopedLock sl (lock);
    auto& mods = lists[modList].sources;
    n = juce::jmax (0, n);

    while (mods.size() > n)
    {
        dropLinks (*mods.getUnchecked (mods.size() - 1));
        removeSlot (modList, mods.size() - 1);
    }

    while (mods.size() < n)
    {
        auto empty = makeSource (AutoMod::emptySlotType);
        insertSlot (modList, mods.size(), empty.get());
    }

    syncAllStates (modList);
    changed();
}

void ModulationLists::removeModLinksInRange (int first, int count)
{
    const juce::ScopedLock sl (lock);
    juce::Array<MidiParam*> inRange;

    for (int i = juce::jmax (0, first); i < first + count && i < paramOwner.params.size(); ++i)
        inRange.add (paramOwner.params[i]);

    if (! inRange.isEmpty())
    {
        for (auto& list : lists)
        {
            for (auto* source : list.sources)
            {
                // Edited quietly: one snapshot for the whole range.
                source->setOwner (nullptr);
                source->removeLinksWhere ([&] (const AutoMod::Link& link) { return inRange.contains (link.target.get()); });
                source->setOwner (this);
            }
        }
    }

    changed();
}

MetaMod::Ptr ModulationLists::addMetaMod()
{
    const juce::ScopedLock sl (lock);
    MetaMod::Ptr source = new MetaMod();
    adopt (*source);

    auto& meta = lists[metaList];
    meta.sources.add (source.get());
    syncAllStates (metaList);
    changed();
    return source;
}

MidiMod::Ptr ModulationLists::addMidiMod (int midiType, const juce::String& sourceName, bool isFixed)
{
    const juce::ScopedLock sl (lock);
    MidiMod::Ptr source = new MidiMod (midiType);
    source->name = sourceName;
    source->fixed = isFixed;
    adopt (*source);

    lists[midiList].sources.add (source.get());
    syncAllStates (midiList);
    changed();
    return source;
}

void ModulationLists::setNumVoices (int n)
{
    const juce::ScopedLock sl (lock);
    n = juce::jmax (0, n);

    // States of voices that go are taken from their sources before they are dropped.
    for (int list = 0; list < numLists; ++list)
        if (usesVoiceStates ((ListId) list))
            lists[(size_t) list].detachVoiceStatesFrom (n);

    numVoices = n;

    for (int list = 0; list < numLists; ++list)
        syncAllStates ((ListId) list);

    changed();
}

int ModulationLists::getNumVoices() const
{
    const juce::ScopedLock sl (lock);
    return numVoices;
}

void ModulationLists::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;

    for (auto& list : lists)
        for (auto* source : list.sources)
            source->prepare (newSampleRate);
}

int ModulationLists::getNumMods (ListId list) const
{
    const juce::ScopedLock sl (lock);
    return lists[(size_t) list].sources.size();
}

AutoMod::Ptr ModulationLists::getMod (int index, ListId list) const
{
    const juce::ScopedLock sl (lock);
    return lists[(size_t) list].sources[index];
}

juce::ReferenceCountedArray<AutoMod> ModulationLists::getMods (ListId list) const
{
    const juce::ScopedLock sl (lock);
    return lists[(size_t) list].sources;
}

AutoMod::ModState::Ptr ModulationLists::getModState (int index, ListId list) const
{
    const juce::ScopedLock sl (lock);
    return lists[(size_t) list].states[index];
}

bool ModulationLists::hasModulation() const
{
    const juce::ScopedLock sl (lock);
    const auto& mods = lists[modList].sources;

    return mods.size() > 1
        || (mods.size() == 1 && mods[0]->getModType() != AutoMod::emptySlotType)
        || ! lists[metaList].sources.isEmpty()
        || ! lists[midiList].sources.isEmpty();
}

void ModulationLists::sourceLinksChanged (AutoMod&)
{
    const juce::ScopedLock sl (lock);
    changed();
}
