#include "framework/processor/FrameOversampler.h"

#include "core/dsp/RenderCaches.h"

#include <bit>
#include <cmath>
#include <cstdint>

FrameOversampler::FrameOversampler (int channels, int oversamplingFactor, int maxHostBlock)
    : oversampling ((size_t) channels, (size_t) std::log2 (oversamplingFactor),
                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
      numChannels (channels),
      factor (oversamplingFactor),
      upChannels ((size_t) juce::jmax (0, channels), nullptr)
{
    // Resets the stages: they start at rest.
    oversampling.initProcessing ((size_t) maxHostBlock);
}

void FrameOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& in, juce::AudioBuffer<float>& view) noexcept
{
    const auto channels = juce::jmin (in.getNumChannels(), upChannels.size());
    const auto numUpSamples = in.getNumSamples() * (size_t) factor;

    if (upStagesAtRest)
    {
        upStagesAtRest = holdsOnlyPositiveZeros (in);

        // What the stages would give: +0 everywhere, and they stay at rest. Cleared through the
        // view, the block counts as cleared for what reads it (an instrument that would clear it
        // before adding its voices), until something writes to it.
        if (upStagesAtRest && channels <= numUpChannels && RenderCaches::areEnabled())
        {
            view.setDataToReferTo (upChannels.data(), (int) channels, (int) numUpSamples);
            view.clear();
            ++silentBlocksPassedOver;
            return;
        }
    }

    const auto up = oversampling.processSamplesUp (in);

    // The last stage's buffer (every channel it has, whatever the input's): kept for the blocks
    // passed over.
    numUpChannels = juce::jmin (up.getNumChannels(), upChannels.size());

    for (size_t c = 0; c < numUpChannels; ++c)
        upChannels[c] = up.getChannelPointer (c);

    view.setDataToReferTo (upChannels.data(), (int) juce::jmin (channels, numUpChannels), (int) up.getNumSamples());
}

void FrameOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& out) noexcept
{
    oversampling.processSamplesDown (out);
}

bool FrameOversampler::holdsOnlyPositiveZeros (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    std::uint32_t bits = 0;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < numSamples; ++i)
            bits |= std::bit_cast<std::uint32_t> (samples[i]);
    }

    return bits == 0;
}
