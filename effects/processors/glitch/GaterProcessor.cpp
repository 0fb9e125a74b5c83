/*
 * Lets stereo audio through or shuts it off by chance, following the transport in sixteenth-note
 * steps. Each block reads the position, and when its step differs from the previous block's, a
 * roll against that step's probability starts or releases the envelope. The envelope then advances
 * by the block's length and its value becomes the volume of the strip that processes the block.
 * Preparation comes first, as it gives envelope and strip their sample rate.
 */
#include "effects/processors/glitch/GaterProcessor.h"

#include "framework/state/MySharedData.h"

#include <cmath>

//==============================================================================
GaterProcessor::GaterProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    mixParam.setNormalisedValue (1.0f, false, 0.0f);

    // The order must match ParameterIndex: attack 0, release 1.
    for (const auto* name : { "Attack", "Release" })
        params.add (new MidiParam (name, envelope->getParam (name)));

    envelope->hasDecay = false;
    envelope->sendChangeMessage();

    registerParameters();
}

GaterProcessor::~GaterProcessor() = default;

//==============================================================================
void GaterProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    envelope->setSampleRate ((int) sampleRate);
    gateNode.prepare (sampleRate);
}

int GaterProcessor::stepAt (double ppq) noexcept
{
    // For example, 4.75 quarters make 19 sixteenths, which is step 3, while -0.5 gives step -2.
    if (! std::isfinite (ppq))
        return 0;

    // The remainder of the truncated sixteenth count, in double: no int overflows on long sessions.
    return (int) std::fmod (std::trunc (ppq * stepsPerQuarter), (double) ChanceSequence::numSteps);
}

double GaterProcessor::readPosition() const
{
    const auto position = sharedData->playHead.getPosition();

    if (! position.hasValue())
        return 0.0;

    const auto ppq = position->getPpqPosition().orFallback (0.0);
    return std::isfinite (ppq) ? ppq : 0.0;
}

void GaterProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The gate is the whole effect: always fully wet.
    if (mixParam.getNormalisedValue() != 1.0f)
        mixParam.setNormalisedValue (1.0f, false, 0.0f);

    const auto ppq = readPosition();
    const auto step = stepAt (ppq);

    if (step != stepAt (lastPpq))
        decide (step);

    lastPpq = ppq;

    envelope->updateStageTimes();
    // One value serves the whole block.
    const auto v = envelope->advance (buffer.getNumSamples());
    gateNode.volume.setNormalisedValue (v, false, 0.0f);
    gateNode.process (buffer);
}

void GaterProcessor::decide (int step) noexcept
{
    const auto k = step % ChanceSequence::numSteps;
    const auto probability = sequence.getStep (k);

    // nextFloat lies in 0 up to but excluding 1, so probability 1 always wins and 0 never does. A
    // negative step reads as 0 and therefore loses, which keeps negative indices out of
    // currentStep. A loss leaves currentStep unchanged.
    if (probability > sequence.random.nextFloat())
    {
        sequence.currentStep = k;
        envelope->noteOn (true);
    }
    else
    {
        envelope->noteOff (true);
    }
}

//==============================================================================
void GaterProcessor::saveExtraState (juce::ValueTree state)
{
    sequence.saveTo (state);
}

void GaterProcessor::loadExtraState (juce::ValueTree state)
{
    sequence.loadFrom (state);
}
