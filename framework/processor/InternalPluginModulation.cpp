// The modulation steps of the block frame. The frame calls them in this order on the audio thread:
// processModulation and processAudioRateModulation before processInternal, resetIdleAudioFollowers
// after it, applyBlockModulation (master processors and processors in effect slots) after the effect
// chain; it also returns parameters that stopped being modulated to their host values, and publishModulationForDisplays on the master before
// its limiter. Each step reads the lists' latest published snapshot: nothing here locks or allocates.

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"

ModulationLists::BlockContext InternalPlugin::makeModulationContext() const
{
    ModulationLists::BlockContext context;
    context.runsProcessorPasses = isMaster || inEffectSlot;
    context.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
    context.activeNotes = activeNoteCount.load (std::memory_order_relaxed);
    context.sampleRate = (double) hostRate * (isMaster ? oversamplingFactor : 1);
    context.voiceIsShown = context.runsProcessorPasses && isVoiceShown();

    // Only the processor passes read the transport, and only its timing (the play head always
    // has a position): nothing copies the play head's whole position.
    if (context.runsProcessorPasses && sharedData != nullptr)
    {
        const auto timing = sharedData->playHead.getTiming();
        context.tempo = timing.hasBpm ? timing.bpm : 120.0;

        if (timing.hasTimeSignature)
            context.beatsPerBar = timing.numerator;

        context.ppqPosition = timing.ppqPosition;
        context.barLengthInQuarterNotes = timing.barLengthInQuarterNotes;
    }

    return context;
}

void InternalPlugin::processModulation (juce::AudioBuffer<float>& work)
{
    modulation.processModulation (work, chunkContext);
}

void InternalPlugin::processAudioRateModulation (juce::AudioBuffer<float>& work)
{
    modulation.processAudioRateModulation (work, chunkContext);
}

void InternalPlugin::resetIdleAudioFollowers (int workLength)
{
    modulation.resetIdleAudioFollowers (workLength);
}

void InternalPlugin::applyBlockModulation()
{
    modulation.applyBlockModulation (chunkContext);
}

void InternalPlugin::publishModulationForDisplays (int)
{
    modulation.publishModulation();
}
