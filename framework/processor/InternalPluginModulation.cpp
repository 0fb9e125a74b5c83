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

    // Only the processor passes read the transport: others skip copying the play head's position.
    if (context.runsProcessorPasses && sharedData != nullptr)
    {
        if (const auto position = sharedData->playHead.getPosition())
        {
            context.tempo = position->getBpm().orFallback (120.0);

            if (const auto signature = position->getTimeSignature())
                context.beatsPerBar = signature->numerator;

            context.ppqPosition = position->getPpqPosition().orFallback (0.0);
            context.barLengthInQuarterNotes = CustomPlayHead::getBarLengthInQuarterNotes (*position);
        }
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
