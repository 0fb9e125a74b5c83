#include "framework/modulation/ModulationLists.h"

#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr const char* listCountNames[] = { "numOfMods", "numOfMetaMods", "numOfMidiMods" };
    constexpr const char* listChildPrefixes[] = { "mod", "metaMod", "midiMod" };

    /** The type of source i, or -1 when there is none. */
    int typeAt (const juce::ReferenceCountedArray<AutoMod>& sources, int i) noexcept
    {
        auto* source = sources[i].get();
        return source != nullptr ? source->getModType() : -1;
    }

    bool rendersInLists (int type) noexcept
    {
        return type != AutoMod::emptySlotType && type != AutoMod::audioFollowerType;
    }

    float snapInto (const juce::NormalisableRange<float>& r, float v) noexcept
    {
        return r.start <= r.end ? r.snapToLegalValue (v) : v;
    }

    /** The plain value that a normalised position gives, snapped and quantised the way a host
        change is.
    */
    float plainForPosition (const ParameterValueObject& v, float x) noexcept
    {
        const auto ranges = v.readRanges();
        const auto& scale = ranges->active().scaleRange;
        const auto& limit = ranges->active().limitRange;

        auto m = snapInto (scale, scale.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f)));
        m = v.quantise (snapInto (limit, m));
        m = snapInto (scale, m);

        if (v.isSwitchValue())
            m = (float) (int) std::round (m);

        return m;
    }

    void setPlainFromPosition (ParameterValueObject& v, float x) noexcept
    {
        const auto plain = plainForPosition (v, x);

        if (plain != v.getPlainValue())
            v.setPlainValue (plain, false);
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

//==============================================================================
void ModulationLists::publish()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock linkLock (AutoMod::getLinkLock());

    auto snap = std::make_unique<Snapshot>();
    snap->generation = ++generation;
    snap->numVoices = numVoices;
    snap->hasModulation = hasModulation();

    std::vector<Snapshot::Target> targets;

    for (int list = 0; list < numLists; ++list)
    {
        const auto& l = lists[(size_t) list];
        auto& out = snap->lists[(size_t) list];

        for (int i = 0; i < l.sources.size(); ++i)
        {
            auto* source = l.sources[i].get();
            Snapshot::Source entry;
            entry.source = source;
            entry.state = l.states[i].get();
            entry.firstLink = (int) snap->links.size();
            snap->sourceRefs.push_back (source);

            if (entry.state != nullptr)
                snap->stateRefs.push_back (entry.state);

            if (usesVoiceStates ((ListId) list) && numVoices > 0)
            {
                entry.firstVoiceState = (int) snap->voiceStates.size();

                for (int v = 0; v < numVoices; ++v)
                {
                    auto* state = v < (int) l.voiceStates.size() ? l.voiceStates[(size_t) v][i].get() : nullptr;
                    snap->voiceStates.push_back (state);

                    if (state != nullptr)
                        snap->stateRefs.push_back (state);
                }
            }

            if (source->getModType() == AutoMod::audioFollowerType && list == modList)
                snap->hasAudioRateSources = true;

            for (const auto& link : source->getLinks())
            {
                auto* param = link.target.get();
                auto* vo = param != nullptr ? param->getValueObject() : nullptr;

                if (vo == nullptr)
                    continue;      // a deleted target contributes nothing

                snap->links.push_back ({ vo, link.scalar, param->acceptsBlockModulation });
                snap->targetRefs.push_back (vo);
                snap->linkParams.push_back (param);
                snap->linkColours.push_back (source->colour);
                targets.push_back ({ vo, param->acceptsBlockModulation });
            }

            entry.numLinks = (int) snap->links.size() - entry.firstLink;
            out.push_back (entry);
        }
    }

    // Every target once (the first link decides whether it takes block modulation).
    {
        std::vector<Snapshot::Target> unique;

        for (const auto& t : targets)
            if (std::none_of (unique.begin(), unique.end(), [&t] (const Snapshot::Target& u) { return u.valueObject == t.valueObject; }))
                unique.push_back (t);

        snap->targets = std::move (unique);
    }

    auto isTarget = [&snap] (const ParameterValueObject* vo)
    {
        return std::any_of (snap->targets.begin(), snap->targets.end(), [vo] (const Snapshot::Target& t) { return t.valueObject == vo; });
    };

    // Targets the previous snapshot modulated and this one does not go back to their host values:
    // the audio thread restores them while they are listed, until it reports having done so.
    for (const auto& t : published.getCurrent().targets)
        if (! isTarget (t.valueObject))
            pendingReleased.push_back ({ t.valueObject, t.acceptsBlockModulation, snap->generation });

    const auto restored = restoredGeneration.load();
    std::vector<Released> stillPending;

    for (auto& r : pendingReleased)
    {
        const auto seen = std::any_of (stillPending.begin(), stillPending.end(), [&r] (const Released& p) { return p.valueObject == r.valueObject; });

        if (r.generation > restored && ! isTarget (r.valueObject.get()) && ! seen)
            stillPending.push_back (r);
    }

    pendingReleased = std::move (stillPending);

    for (const auto& r : pendingReleased)
    {
        snap->released.push_back ({ r.valueObject.get(), r.acceptsBlockModulation });
        snap->targetRefs.push_back (r.valueObject);
    }

    snap->targetNeedsUpdate.assign (snap->targets.size(), 1);
    snap->linkAmounts.reset (new std::atomic<float>[snap->links.size() + 1]);

    for (size_t k = 0; k <= snap->links.size(); ++k)
        snap->linkAmounts[k].store (0.0f);

    published.publish (std::move (snap));
}

void ModulationLists::collectGarbage()
{
    const juce::ScopedLock sl (lock);
    published.collectGarbage();

    const auto& snap = published.getCurrent();

    // A deleted parameter's links leave the audio thread's view at the next publish.
    if (std::any_of (snap.linkParams.begin(), snap.linkParams.end(), [] (const juce::WeakReference<MidiParam>& p) { return p == nullptr; }))
    {
        publish();
        published.collectGarbage();
    }

    // A removed source goes once nothing but this list holds it (no snapshot, no editor), so its
    // destructor runs here, on the message thread, and never on the audio thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        for (int i = retired.size(); --i >= 0;)
            if (auto* source = retired.getObjectPointerUnchecked (i); source != nullptr && source->getReferenceCount() == 1)
                retired.remove (i);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto& current = published.getCurrent();

        for (size_t k = 0; k < current.linkParams.size(); ++k)
        {
            const auto amount = current.linkAmounts[k].load (std::memory_order_relaxed);

            if (auto* p = current.linkParams[k].get(); p != nullptr && amount > 0.0f)
                p->displayColour = p->displayColour.interpolatedWith (current.linkColours[k], juce::jmin (1.0f, amount * 0.4f));
        }
    }
}

//==============================================================================
float ModulationLists::blockInputLevel (const juce::AudioBuffer<float>& buffer, const BlockContext& context) noexcept
{
    if (context.isInstrument)
        return context.activeNotes >= 1 ? 1.0f : 0.0f;

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0 || buffer.hasBeenCleared())
        return 0.0f;

    return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
}

void ModulationLists::processList (const Snapshot& snap, ListId list, int voice, int numSamples,
                                   bool resizeOutputs, bool writePerSample, const ParameterValueObject* only) noexcept
{
    const auto perSampleCount = juce::jmin (numSamples, ParameterValueObject::maxModSamples);

    for (const auto& entry : snap.lists[(size_t) list])
    {
        auto* source = entry.source;

        if (! source->isEnabled() || ! rendersInLists (source->getModType()))
            continue;

        auto* state = voice < 0 ? entry.state : snap.voiceState (entry, voice);

        if (state == nullptr)
            continue;

        if (resizeOutputs && (int) state->output.size() < numSamples)
            state->growOutput (numSamples);

        const auto last = state->getLastOutput();
        const auto hasBlock = (int) state->output.size() >= numSamples;

        for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
        {
            const auto& link = snap.links[(size_t) k];

            if (link.depth == 0.0f || (only != nullptr && link.target != only))
                continue;

            if (writePerSample && link.acceptsBlockModulation && hasBlock && perSampleCount > 0)
                juce::FloatVectorOperations::addWithMultiply (link.target->voiceModBuffer.data(), state->output.data(), link.depth, perSampleCount);

            const auto m = last * link.depth;
            snap.linkAmounts[(size_t) k].store (std::abs (m), std::memory_order_relaxed);
            link.target->blockModSum += m;
        }
    }
}

void ModulationLists::processModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context)
{
    if (! context.runsProcessorPasses)
        return;

    const auto reader = published.read();
    const auto& snap = *reader;

    if (! snap.hasModulation)
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), AutoMod::maxBlockSize);

    for (const auto& list : snap.lists)
        for (const auto& entry : list)
        {
            entry.source->setTransport (context.tempo, context.beatsPerBar);
            entry.source->setPosition (context.ppqPosition, context.barLengthInQuarterNotes);
        }

    // This block's per-sample sums start from zero.
    for (const auto& target : snap.targets)
        if (target.acceptsBlockModulation && numSamples > 0)
            juce::FloatVectorOperations::clear (target.valueObject->voiceModBuffer.data(), numSamples);

    for (const auto& entry : snap.lists[metaList])
    {
        if (entry.state != nullptr)
        {
            entry.state->blockSize = numSamples;
            entry.source->process (*entry.state);
        }
    }

    float level = 0.0f;
    bool levelKnown = false;

    for (const auto& entry : snap.lists[modList])
    {
        if (entry.state == nullptr)
            continue;

        if (! levelKnown)
        {
            level = blockInputLevel (buffer, context);
            levelKnown = true;
        }

        entry.state->blockSize = numSamples;
        entry.state->inputLevel = level;
        entry.source->process (*entry.state);
    }

    // MIDI sources render per voice only: their processor-level states stay silent.
    processList (snap, modList, -1, numSamples, true, true, nullptr);
    processList (snap, metaList, -1, numSamples, true, true, nullptr);

    if (! snap.lists[midiList].empty())
        processList (snap, midiList, -1, numSamples, true, true, nullptr);
}

void ModulationLists::processAudioRateModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (! snap.hasAudioRateSources)
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), AutoMod::maxBlockSize);
    const auto tempo = context.tempo > 0.0 ? context.tempo : 120.0;

    auto forEachAudioRateTarget = [&snap] (const Snapshot::Source& entry, auto&& fn)
    {
        for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
            if (auto* vo = snap.links[(size_t) k].target; vo->sampleModEnabled)
                fn (*vo);
    };

    auto isAudioRate = [] (const Snapshot::Source& entry) { return entry.source->getModType() == AutoMod::audioFollowerType; };
    const auto& mods = snap.lists[modList];

    for (const auto& entry : mods)
        if (isAudioRate (entry))
            forEachAudioRateTarget (entry, [&entry] (ParameterValueObject& vo) { vo.modColour = entry.source->colour; });

    if (! context.runsProcessorPasses)
        return;

    for (const auto& entry : mods)
    {
        if (! isAudioRate (entry))
            continue;

        entry.source->displayValid = false;
        const auto voiceSource = entry.source->rendersFromVoiceSource();

        forEachAudioRateTarget (entry, [voiceSource, numSamples] (ParameterValueObject& vo)
        {
            vo.modOutputValid = false;

            if (! voiceSource)
                vo.clearModulationBuffer (numSamples);
        });
    }

    for (const auto& entry : mods)
    {
        if (! isAudioRate (entry) || ! entry.source->isEnabled())
            continue;

        if (entry.state != nullptr)
            entry.state->blockSize = numSamples;

        if (! entry.source->rendersFromVoiceSource())
            entry.source->processAudio (buffer, context.sampleRate, tempo, entry.state,
                                        snap.links.data() + entry.firstLink, entry.numLinks);

        forEachAudioRateTarget (entry, [&entry] (ParameterValueObject& vo) { vo.modColour = entry.source->colour; });
    }

    for (const auto& entry : mods)
        if (isAudioRate (entry) && ! entry.source->rendersFromVoiceSource())
            forEachAudioRateTarget (entry, [numSamples] (ParameterValueObject& vo) { vo.applyModulation (numSamples); });
}

void ModulationLists::resetIdleAudioFollowers (int numSamples)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (! snap.hasAudioRateSources)
        return;

    numSamples = juce::jlimit (0, AutoMod::maxBlockSize, numSamples);

    for (const auto& entry : snap.lists[modList])
    {
        if (entry.source->getModType() != AutoMod::audioFollowerType || entry.source->displayValid)
            continue;

        if (auto* follower = dynamic_cast<AudioMod*> (entry.source))
            follower->resetDisplay();

        for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
            if (auto* vo = snap.links[(size_t) k].target; vo->sampleModEnabled)
                vo->clearModulationBuffer (numSamples);
    }
}

void ModulationLists::applyBlockModulation (const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (! context.runsProcessorPasses)
        return;

    // The three lists' sums are applied once per target. A target whose sum is 0 this block
    // but was modulated before (depth 0, a disabled source) is brought back to its host value.
    for (size_t i = 0; i < snap.targets.size(); ++i)
    {
        const auto& target = snap.targets[i];
        auto& vo = *target.valueObject;
        const auto m = vo.blockModSum;
        vo.blockModSum = 0.0f;

        if (target.acceptsBlockModulation)
            vo.setBlockModOffset (m);

        if (m != 0.0f || snap.targetNeedsUpdate[i] != 0)
            setPlainFromPosition (vo, vo.getNormalisedValue() + m);

        snap.targetNeedsUpdate[i] = m != 0.0f ? 1 : 0;
    }

    // Targets no source drives any more go back to their host values.
    for (const auto& r : snap.released)
    {
        auto& vo = *r.valueObject;
        vo.blockModSum = 0.0f;

        if (r.acceptsBlockModulation)
            vo.setBlockModOffset (0.0f);

        setPlainFromPosition (vo, vo.getNormalisedValue());
    }

    restoredGeneration.store (snap.generation);
}

void ModulationLists::publishModulation()
{
    const auto reader = published.read();

    for (const auto& target : reader->targets)
        target.valueObject->publishModulation();
}

//==============================================================================
void ModulationLists::startVoice (int voice, const NoteValues& note, bool continuing)
{
    const auto reader = published.read();
    const auto& snap = *reader;
    const auto& mods = snap.lists[modList];

    // Envelopes continue from their level while the voice still sounds with its amplitude
    // envelope (the second source) active.
    auto* amp = mods.size() > 1 ? snap.voiceState (mods[1], voice) : nullptr;
    const auto hardReset = ! (continuing && amp != nullptr && amp->active);

    for (const auto& entry : mods)
    {
        auto* state = snap.voiceState (entry, voice);

        if (state == nullptr)
            continue;

        state->inputLevel = 1.0f;

        if (entry.source->isEnabled() && entry.source->getModType() != AutoMod::emptySlotType)
            entry.source->start (state, hardReset);
        else
            state->active = false;
    }

    const auto& midi = snap.lists[midiList];

    for (size_t i = 0; i < midi.size(); ++i)
    {
        if (auto* state = snap.voiceState (midi[i], voice))
        {
            state->noteStartCounter = 0;
            state->sampleCounter = 0;
            state->inputLevel = i == 0 ? note.velocity
                              : i == 1 ? note.pressure
                              : i == 2 ? note.pitchBend
                              : i == 3 ? note.timbre
                              : 0.0f;
        }
    }
}

void ModulationLists::stopVoice (int voice, bool allowTailOff, float releaseVelocity)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (auto* entry = snap.find (midiList, MidiMod::releaseVelocity))
        if (auto* state = snap.voiceState (*entry, voice))
            state->inputLevel = releaseVelocity;

    if (! allowTailOff)
        return;

    for (const auto& entry : snap.lists[modList])
    {
        if (auto* state = snap.voiceState (entry, voice))
        {
            state->inputLevel = 0.0f;
            state->noteStopCounter = 0;
        }
    }
}

void ModulationLists::setVoiceMidiInput (int voice, int midiIndex, float value)
{
    const auto reader = published.read();

    if (auto* entry = reader->find (midiList, midiIndex))
        if (auto* state = reader->voiceState (*entry, voice))
            state->inputLevel = value;
}

bool ModulationLists::renderVoice (int voice, int numSamples, const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;
    numSamples = juce::jmin (numSamples, AutoMod::maxBlockSize);

    const auto& mods = snap.lists[modList];
    auto* amp = mods.size() > 1 ? snap.voiceState (mods[1], voice) : nullptr;
    const auto ampWasActive = amp != nullptr && amp->active;

    for (const int list : { (int) modList, (int) midiList })
    {
        for (const auto& entry : snap.lists[(size_t) list])
        {
            if (list == modList && entry.source->getModType() == AutoMod::midiSourceType)
                continue;

            if (auto* state = snap.voiceState (entry, voice))
            {
                // Every voice of a block gives a source the same transport: only the first one
                // (or a moved transport) stores it. A value the source would not keep as given
                // (a tempo of 0, a position that is not finite) is given again every time.
                auto& source = *entry.source;

                if (source.getTempo() != context.tempo || source.getBeatsPerBar() != context.beatsPerBar)
                    source.setTransport (context.tempo, context.beatsPerBar);

                if (source.getPpqPosition() != context.ppqPosition || source.getBarLengthInQuarterNotes() != context.barLengthInQuarterNotes)
                    source.setPosition (context.ppqPosition, context.barLengthInQuarterNotes);

                state->blockSize = numSamples;
                entry.source->process (*state);
            }
        }
    }

    if (amp == nullptr)
        return false;

    if (amp->stage == ADSRMod::releaseStage && amp->active && amp->getLastOutput() < 0.001f)
    {
        amp->active = false;
        return true;
    }

    // A release that finished inside this block ends the note too (its state is idle already).
    return ampWasActive && ! amp->active;
}

void ModulationLists::applyVoiceModulation (int voice, ParameterValueObject& target, bool acceptsBlockModulation, int numSamples)
{
    const auto reader = published.read();
    const auto n = juce::jlimit (0, ParameterValueObject::maxModSamples, numSamples);

    if (n > 0)
        juce::FloatVectorOperations::clear (target.voiceModBuffer.data(), n);

    target.blockModSum = 0.0f;

    processList (*reader, modList, voice, numSamples, false, true, &target);
    processList (*reader, midiList, voice, numSamples, false, true, &target);

    if (acceptsBlockModulation)
        target.setBlockModOffset (target.blockModSum);
}

//==============================================================================
int ModulationLists::indexOfParamFor (const AutoMod::Link& link) const
{
    auto* param = link.target.get();
    auto* vo = param != nullptr ? param->getValueObject() : nullptr;

    if (vo == nullptr)
        return -1;

    for (int j = 0; j < paramOwner.params.size(); ++j)
        if (paramOwner.params[j]->getValueObject() == vo)
            return j;

    return -1;
}

void ModulationLists::saveList (juce::ValueTree root, ListId list, const char* countName, const char* childPrefix) const
{
    const auto sources = getMods (list);
    root.setProperty (countName, sources.size(), nullptr);

    for (int i = 0; i < sources.size(); ++i)
    {
        auto* source = sources[i].get();
        auto child = root.getOrCreateChildWithName (childPrefix + juce::String (i), nullptr);
        child.setProperty ("modType", source->getModType(), nullptr);
        source->saveState (child);

        const auto links = source->getLinks();

        if (links.isEmpty())
            continue;

        auto linksTree = child.getOrCreateChildWithName ("modLinks", nullptr);

        for (const auto& link : links)
        {
            juce::ValueTree linkTree ("link");

            if (const auto j = indexOfParamFor (link); j >= 0)
            {
                linkTree.setProperty ("paramIndex", j, nullptr);
                linkTree.setProperty ("scalar", (double) link.scalar, nullptr);
            }

            linksTree.appendChild (linkTree, nullptr);
        }
    }
}

void ModulationLists::saveState (juce::ValueTree root) const
{
    for (int list = 0; list < numLists; ++list)
        saveList (root, (ListId) list, listCountNames[list], listChildPrefixes[list]);
}

void ModulationLists::loadLinks (AutoMod& source, const juce::ValueTree& child)
{
    for (const auto& link : child.getChildWithName ("modLinks"))
    {
        const auto j = (int) link.getProperty ("paramIndex", -1);
        const auto depth = (float) link.getProperty ("scalar", 0.0);

        if (juce::isPositiveAndBelow (j, paramOwner.params.size()) && std::isfinite (depth))
            source.addLink (paramOwner.params[j], depth);
    }
}

void ModulationLists::loadState (juce::ValueTree root)
{
    const juce::ScopedLock sl (lock);

    // The modulation list, slot by slot.
    const auto n = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[modList], 4));
    setNumMods (n);

    for (int i = 0; i < n; ++i)
    {
        const auto child = root.getChildWithName (listChildPrefixes[modList] + juce::String (i));
        auto current = getMod (i);

        if (current == nullptr)
            continue;

        int type = -1;

        if (child.hasProperty ("modType"))
            type = (int) child.getProperty ("modType");
        else if (! child.isValid() || child.getNumChildren() == 0)
            type = child.hasProperty ("midiType") ? (int) AutoMod::midiSourceType : (int) AutoMod::emptySlotType;
        else if (child.getChildWithName ("Phase").isValid())
            type = AutoMod::lfoType;
        else if (child.getChildWithName ("Attack").isValid())
            type = AutoMod::adsrType;
        else if (child.getChildWithName ("Steps").isValid())
            type = AutoMod::sequencerType;

        if (type < 0 || (current->fixed && current->getModType() != type))
            continue;

        setModType (i, type);
        auto source = getMod (i);
        source->loadState (child);
        loadLinks (*source, child);
    }

    // The meta knobs by index: values, content and links.
    if (root.hasProperty (listCountNames[metaList]))
    {
        const auto numMeta = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[metaList]));

        while (getNumMods (metaList) < numMeta)
            addMetaMod();

        while (getNumMods (metaList) > numMeta)
        {
            auto& meta = lists[metaList];
            dropLinks (*meta.sources.getUnchecked (meta.sources.size() - 1));
            removeSlot (metaList, meta.sources.size() - 1);
            syncAllStates (metaList);
        }

        for (int i = 0; i < numMeta; ++i)
        {
            const auto child = root.getChildWithName (listChildPrefixes[metaList] + juce::String (i));
            auto source = getMod (i, metaList);
            source->loadState (child);
            loadLinks (*source, child);
        }
    }

    // The MIDI sources by their MIDI type: curves and links.
    const auto numMidi = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[midiList], 0));

    for (int i = 0; i < numMidi; ++i)
    {
        const auto child = root.getChildWithName (listChildPrefixes[midiList] + juce::String (i));

        if (! child.isValid())
            continue;

        const auto midiType = (int) child.getProperty ("midiType", 0);
        AutoMod::Ptr source;

        for (auto* s : lists[midiList].sources)
            if (auto* m = dynamic_cast<MidiMod*> (s); m != nullptr && m->getMidiType() == midiType)
                source = s;

        if (source == nullptr)
            source = addMidiMod (midiType, {}, false).get();

        source->loadState (child);
        loadLinks (*source, child);
    }

    changed();
}
