// The modulation steps of the block frame. The frame calls them in this order on the audio thread:
// processModulation and processAudioRateModulation before processInternal, resetIdleAudioFollowers
// after it, applyBlockModulation (master processors and processors in effect slots, only when
// hasAnyModulation) after the effect chain, and publishModulationForDisplays on the master before
// its limiter. They do nothing until the processor holds modulation sources.

#include "framework/InternalPlugin.h"

void InternalPlugin::processModulation (juce::AudioBuffer<float>&)
{
}

void InternalPlugin::processAudioRateModulation (juce::AudioBuffer<float>&)
{
}

void InternalPlugin::resetIdleAudioFollowers (int)
{
}

bool InternalPlugin::hasAnyModulation() const
{
    return false;
}

void InternalPlugin::applyBlockModulation()
{
}

void InternalPlugin::publishModulationForDisplays (int)
{
}
