/*
 * Multiplies the input by a gain that swings between 1 and 1 minus the depth, following an LFO.
 * "Depth" is the LFO's own amplitude, so the wave arrives already scaled and processInternal adds
 * just the matching floor. prepareToProcess must run first, as it gives the LFO the block size
 * that sets the loop's step.
 */
#include "effects/processors/modulation/TremoloProcessor.h"

#include "framework/state/MySharedData.h"

TremoloProcessor::TremoloProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    lfo.setRateRanges ({ 0.1f, 10.0f }, { 0.00390625f, 0.5f }, 0.25f, 5, true);
    lfo.freq->setPlainValue (0.1f);

    params.add (new MidiParam ("Mix", &mixParam));

    auto* depth = params.add (lfo.share (EmbeddedLFO::ampIndex, "Amp", "Depth"));
    depth->setPlainValue (8.0f);

    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));
    params.add (lfo.share (EmbeddedLFO::warpIndex, "Warp", "Skew"));
}

TremoloProcessor::~TremoloProcessor() = default;

//==============================================================================
void TremoloProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    lfo.prepare (sampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void TremoloProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // At the starting depth of 8 %, d is 0.08 and the floor 0.96; a wave between -0.08 and 0.08
    // then moves the gain from 0.92 to 1.
    const auto d = juce::jlimit (0.0f, 1.0f, params[depthIndex]->getPlainValue() / 100.0f);

    // gain = 1 - d (1 - w) / 2 = (1 - d / 2) + lfo / 2, the LFO being d x w.
    const auto floorGain = 1.0f - 0.5f * d;
    const auto position = EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead);

    // Long buffers are covered in pieces the LFO can hold: with a block size of 512, 1200 samples
    // run as 512, 512 and 176.
    for (int start = 0; start < n; start += lfo.getBlockSize())
    {
        const auto k = juce::jmin (lfo.getBlockSize(), n - start);
        lfo.run (k, position);

        for (int c = 0; c < channels; ++c)
        {
            const auto* lfoChannel = lfo.getChannel (c);
            auto* samples = buffer.getWritePointer (c, start);

            for (int i = 0; i < k; ++i)
                samples[i] *= floorGain + 0.5f * lfoChannel[i];
        }
    }
}
