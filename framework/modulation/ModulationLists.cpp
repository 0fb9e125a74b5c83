#include "framework/modulation/ModulationLists.h"

#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"

#include <algorithm>

// A processor's modulation lists: construction, the source makers, slots and their edits, queries.
// Publication to the audio thread is in ModulationListsPublication.cpp, the block passes in
// ModulationListsPasses.cpp, the voices in ModulationListsVoices.cpp, the state in ModulationListsState.cpp.

namespace
{
    /** The type of source i, or -1 when there is none. */
    int typeAt (const juce::ReferenceCountedArray<AutoMod>& sources, int i) noexcept
    {
        auto* source = sources[i].get();
        return source != nullptr ? source->getModType() : -1;
    }
}

//==============================================================================
const ModulationLists::Snapshot::Source* ModulationLists::Snapshot::find (ListId list, int index) const noexcept
{
    const auto& l = lists[(size_t) list];
    return juce::isPositiveAndBelow (index, (int) l.size()) ? &l[(size_t) index] : nullptr;
}

AutoMod::ModState* ModulationLists::Snapshot::voiceState (const Source& s, int voice) const noexcept
{
    if (s.firstVoiceState < 0 || ! juce::isPositiveAndBelow (voice, numVoices))
        return nullptr;

    return voiceStates[(size_t) (s.firstVoiceState + voice)];
}

//==============================================================================
ModulationLists::ModulationLists (ObjectWithParamArray& owner)
    : paramOwner (owner)
{
    makers[AutoMod::emptySlotType] = [] { return AutoMod::Ptr (new AutoMod()); };
    makers[AutoMod::adsrType] = [] { return AutoMod::Ptr (new ADSRMod()); };
    makers[AutoMod::lfoType] = [] { return AutoMod::Ptr (new WaveGenMod()); };
    makers[AutoMod::envelopeFollowerType] = [] { return AutoMod::Ptr (new EnvFollMod()); };
    makers[AutoMod::sequencerType] = [] { return AutoMod::Ptr (new SeqMod()); };
    makers[AutoMod::curveType] = [] { return AutoMod::Ptr (new CurveMod()); };
    makers[AutoMod::audioFollowerType] = [] { return AutoMod::Ptr (new AudioMod()); };

    {
        const juce::ScopedLock sl (lock);
        auto empty = makeSource (AutoMod::emptySlotType);
        insertSlot (modList, 0, empty.get());
        publish();
    }

    startTimer (200);
}

ModulationLists::~ModulationLists()
{
    stopTimer();

    const juce::ScopedLock sl (lock);

    for (auto& list : lists)
        for (auto* source : list.sources)
            source->setOwner (nullptr);
}

void ModulationLists::setSourceMaker (int type, SourceMaker maker)
{
    if (juce::isPositiveAndBelow (type, (int) AutoMod::numTypes))
    {
        const juce::ScopedLock sl (lock);
        makers[(size_t) type] = std::move (maker);
    }
}

AutoMod::Ptr ModulationLists::makeSource (int type)
{
    if (! juce::isPositiveAndBelow (type, (int) AutoMod::numTypes) || makers[(size_t) type] == nullptr)
        return {};

    auto source = makers[(size_t) type]();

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
    auto& l = lists[(size_t) list];
    l.sources.insert (index, source);

    auto* state = l.states.insert (index, new AutoMod::ModState());
    source->addState (state);

    if (usesVoiceStates (list))
    {
        l.voiceStates.resize ((size_t) numVoices);

        for (auto& voice : l.voiceStates)
            source->addState (voice.insert (index, new AutoMod::ModState()));
    }
}

void ModulationLists::removeSlot (ListId list, int index)
{
    auto& l = lists[(size_t) list];
    AutoMod::Ptr source = l.sources[index];

    if (source == nullptr)
        return;

    if (index < l.states.size())
    {
        source->removeState (l.states[index].get());
        l.states.remove (index);
    }

    for (auto& voice : l.voiceStates)
    {
        if (index < voice.size())
        {
            source->removeState (voice[index].get());
            voice.remove (index);
        }
    }

    l.sources.remove (index);
    retireSource (source.get());
}

void ModulationLists::replaceSlot (ListId list, int index, AutoMod* source)
{
    auto& l = lists[(size_t) list];
    AutoMod::Ptr old = l.sources[index];

    // The slot's states move to the new source, so the voices keep theirs.
    auto move = [&] (AutoMod::ModState* state)
    {
        if (old != nullptr)
            old->removeState (state);

        source->addState (state);
    };

    if (index < l.states.size())
        move (l.states[index].get());

    for (auto& voice : l.voiceStates)
        if (index < voice.size())
            move (voice[index].get());

    l.sources.set (index, source);
    retireSource (old.get());
}

void ModulationLists::syncAllStates (ListId list)
{
    auto& l = lists[(size_t) list];
    syncModStates (l.states, l.sources);

    if (usesVoiceStates (list))
    {
        l.voiceStates.resize ((size_t) numVoices);

        for (auto& voice : l.voiceStates)
            syncModStates (voice, l.sources);
    }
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

    if (typeAt (mods, index - 1) == AutoMod::midiSourceType)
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
    auto move = [this] (int from, int to)
    {
        auto& l = lists[modList];
        l.sources.move (from, to);
        l.states.move (from, to);

        for (auto& voice : l.voiceStates)
            voice.move (from, to);
    };

    if (type != AutoMod::midiSourceType && mods.size() > 1)
    {
        for (int i = 0; i < mods.size() - 1; ++i)
        {
            if (typeAt (mods, i) == AutoMod::midiSourceType)
            {
                move (i, mods.size() - 1);
                break;
            }
        }
    }
    else if (type == AutoMod::midiSourceType && index != mods.size() - 1)
    {
        move (index, mods.size() - 1);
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

AutoMod::Ptr ModulationLists::getModForParam (int type, MidiParam* param)
{
    if (param != nullptr && param->getDelegate() != nullptr)
        param = param->getDelegate();

    const juce::ScopedLock sl (lock);
    auto& mods = lists[modList].sources;
    auto* valueObject = param != nullptr ? param->getValueObject() : nullptr;

    auto dedicate = [param] (AutoMod& source)
    {
        source.dedicatedParam = param;
        source.addLink (param, 1.0f);
    };

    if (param != nullptr)
        for (auto* source : mods)
            if (source->getModType() == type && source->dedicatedParam.get() == param)
                return source;

    for (int i = 0; i < mods.size(); ++i)
    {
        AutoMod::Ptr source = mods[i];
        const auto sourceType = source->getModType();

        if (sourceType == AutoMod::emptySlotType)
        {
            if (source->fixed)
                continue;

            setModType (i, type);
            AutoMod::Ptr replacement = mods[i];

            if (replacement == nullptr || replacement->getModType() != type)
                return {};      // a type this processor cannot build

            if (param != nullptr)
                dedicate (*replacement);

            return replacement;
        }

        if (sourceType != type)
            continue;

        if (auto* other = source->dedicatedParam.get(); other != nullptr && other != param)
            continue;

        if (param == nullptr)
            return source;

        const auto links = source->getLinks();
        const auto hasLiveLink = std::any_of (links.begin(), links.end(), [] (const AutoMod::Link& l) { return l.scalar != 0.0f; });

        if (! hasLiveLink)
        {
            if (source->fixed)
                continue;

            source->dedicatedParam = param;

            for (int k = 0; k < links.size(); ++k)
            {
                if (auto* target = links[k].target.get(); target != nullptr && target->getValueObject() == valueObject)
                {
                    source->setLinkScalar (k, 1.0f);
                    return source;
                }
            }

            source->addLink (param, 1.0f);
            return source;
        }

        for (const auto& link : links)
        {
            if (auto* target = link.target.get(); target != nullptr && link.scalar != 0.0f && target->getValueObject() == valueObject)
            {
                source->dedicatedParam = param;
                return source;
            }
        }
    }

    auto created = createMod (type);

    if (created != nullptr && param != nullptr)
        dedicate (*created);

    return created;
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

    for (int list = 0; list < numLists; ++list)
    {
        auto& l = lists[(size_t) list];

        if (! usesVoiceStates ((ListId) list))
            continue;

        // States of voices that go are taken from their sources before they are dropped.
        for (size_t v = (size_t) n; v < l.voiceStates.size(); ++v)
            for (int i = 0; i < l.voiceStates[v].size() && i < l.sources.size(); ++i)
                l.sources[i]->removeState (l.voiceStates[v][i].get());
    }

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
