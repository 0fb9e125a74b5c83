#pragma once

#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** What the stress and race tests share: how long a run lasts, the built-in effects' descriptions
    and the instrument as the entry function makes it.
*/

/** MORVEL_STRESS_SECONDS, or 3 when unset (the sanitizer runs use 60). */
inline int stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("MORVEL_STRESS_SECONDS", {});
    return text.isEmpty() ? 3 : juce::jlimit (1, 3600, text.getIntValue());
}

/** The description a chain loads a built-in effect of this type with. */
inline juce::PluginDescription nativeEffectDescription (int typeId)
{
    for (const auto& entry : NativeEffectList::getEntries())
        if (entry.typeId == typeId)
            return NativeEffectList::createDescription (entry.name, entry.typeId);

    return {};
}

/** The instrument as a host gets it, prepared. */
inline std::unique_ptr<MorvelAP> makePreparedInstrument (double sampleRate, int blockSize)
{
    std::unique_ptr<MorvelAP> instrument (dynamic_cast<MorvelAP*> (createPluginFilter()));
    instrument->prepareToPlay (sampleRate, blockSize);
    return instrument;
}

/** Until the instrument has applied its last state and every slot has rejoined the chain. */
inline bool waitUntilInstrumentSettled (MorvelAP& instrument, int timeoutMs = 20000)
{
    auto* host = instrument.getEffectsHost();

    return runMessageLoopUntil ([&]
    {
        if (instrument.isLoading() || instrument.stateLoadPending.load() || instrument.restoring.load()
            || instrument.postedStateJobs.load() > 0 || host->hasPendingRestore() || host->isAnySlotLoading())
            return false;

        for (int i = 0; i < host->getNumSlots(); ++i)
            if (host->getEffect (i)->isHeldOut())
                return false;

        return true;
    }, timeoutMs);
}
