/*
 * Builds a vibrato around an embedded LFO and runs it block by block. The LFO renders its wave
 * first, the delay then reads the input back at positions moved by that wave, and the result goes
 * through a work buffer before it replaces the input. The LFO is held at full amplitude, so the
 * width of the sweep comes from the depth worked out for the block. Preparation must come first,
 * because it sizes the work buffer, the delay and the LFO.
 */
#include "effects/processors/modulation/VibratoProcessor.h"

#include "framework/parameters/ParameterExactValues.h"
#include "framework/state/MySharedData.h"

VibratoProcessor::VibratoProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // A quarter bar, set exactly once the grid and the skew are the effect's: through the
    // proportion it stood for, a new vibrato played 0.249999985 of a bar and saved 0.25.
    lfo.setRateRanges ({ 0.1f, 10.0f }, { 0.015625f, 2.0f }, 0.25f, 5, true);
    ParameterExactValues::setPlainValueExactly (*lfo.freq, 0.25f);
    lfo.setFullAmplitude();

    // The order of these additions must match ParameterIndex, because processInternal finds
    // "Delay" and "Depth" by index.
    params.add (new MidiParam ("Mix", &mixParam));

    auto* delayMs = params.add (new MidiParam ("Delay", { 10.0f, 40.0f }));
    delayMs->setUnits ("ms");
    delayMs->setDefaultValue (0.5f, true);
    delayMs->setNormalisedValue (0.5f, false, 0.0f);

    auto* depth = params.add (new MidiParam ("Depth", { 0.0f, 100.0f }));
    depth->setUnits ("%");
    depth->setDefaultValue (0.5f, true);
    depth->setPlainValue (50.0f);

    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));
    params.add (lfo.share (EmbeddedLFO::warpIndex, "Warp", "Skew"));
}

VibratoProcessor::~VibratoProcessor() = default;

//==============================================================================
void VibratoProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    setPlayConfigDetails (2, 2, newSampleRate, maximumBlockSize);
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    workBuffer.clear();
    delay.prepare ((int) (2.0 * newSampleRate), maximumBlockSize, false);
    lfo.prepare (newSampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void VibratoProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getPlainValue() == 0.0f)
        return;

    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto delaySamples = (float) (params[delayIndex]->getPlainValue() * sampleRate / 1000.0);
    // The depth is a share of the delay, so it cannot exceed it. At 48 kHz the starting 25 ms are
    // 1200 samples, and a depth of 50 % makes 600 of them.
    const auto depth = juce::jlimit (0.0f, 1.0f, params[depthIndex]->getNormalisedValue()) * delaySamples;

    const auto* wave = lfo.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
    juce::AudioBuffer<float> wet (workBuffer.getArrayOfWritePointers(), channels, n);
    delay.process (buffer, wet, wave, depth, false);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, wet, c, 0, n);
}

//==============================================================================
void VibratoProcessor::loadExtraState (juce::ValueTree tree)
{
    lfo.loadState (tree);
    // No parameter here shows the LFO's amplitude, so whatever the state brought is overridden;
    // otherwise it would scale the sweep a second time beside "Depth".
    lfo.setFullAmplitude();
}

void VibratoProcessor::saveExtraState (juce::ValueTree tree)
{
    lfo.saveState (tree);
}
