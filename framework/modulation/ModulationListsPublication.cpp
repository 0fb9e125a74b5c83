#include "framework/modulation/ModulationLists.h"

#include "core/realtime/MessageThread.h"

#include <algorithm>

// Publishing the lists to the audio thread as one snapshot, and freeing what it no longer reads; the
// snapshot's lookups, which the passes use.

//==============================================================================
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

                // The passes write a target's per-sample modulation into its own buffer, made
                // here, before the audio thread sees the link.
                vo->voiceModBuffer.prepare();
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

    size_t numSources = 0;

    for (const auto& list : snap->lists)
        numSources += list.size();

    snap->voicePlan.reserve (numSources, snap->links.size());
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
    if (MessageThread::isCurrent())
        for (int i = retired.size(); --i >= 0;)
            if (auto* source = retired.getObjectPointerUnchecked (i); source != nullptr && source->getReferenceCount() == 1)
                retired.remove (i);

    if (MessageThread::isCurrent())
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
