/*
 * Turns the level into a linear factor once per block and ramps from the previous block's factor,
 * so a change makes no step at the block boundary.
 */
#include "framework/processor/GainProcessor.h"

#include "framework/processor/ProcessorPanels.h"

#include <cmath>

GainProcessor::GainProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    auto* gain = params.add (new MidiParam ("Gain", juce::NormalisableRange<float> (-100.0f, 24.0f)));
    gain->setUnits ("dB");
    gain->setSkewForCentre (0.0);
    gain->setDefaultValue (100.0f / 124.0f, true);
    gain->setPlainValue (0.0f);
}

double GainProcessor::gainForDb (double dB) noexcept
{
    // Dividing by 20 is the 0.05: -20 dB gives 0.1. At -100 dB the formula would still leave
    // 0.00001, hence the exact zero.
    return dB > -100.0 ? std::pow (10.0, dB * 0.05) : 0.0;
}

void GainProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto g = gainForDb ((double) params[0]->getPlainValue());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGainRamp (c, 0, buffer.getNumSamples(), (float) lastGain, (float) g);

    // The next ramp starts here; from the initial 0, the first block fades in.
    lastGain = g;
}

juce::Component* GainProcessor::createProcessorUI()
{
    return createGainPanel (*this);
}
