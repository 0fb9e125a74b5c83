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

juce::dsp::AudioBlock<float> FrameOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& in) noexcept
{
    const auto channels = in.getNumChannels();
    const auto numUpSamples = in.getNumSamples() * (size_t) factor;

    if (upStagesAtRest)
    {
        upStagesAtRest = holdsOnlyPositiveZeros (in);

        // What the stages would give: +0 everywhere, and they stay at rest.
        if (upStagesAtRest && channels <= numUpChannels && RenderCaches::areEnabled())
        {
            for (size_t c = 0; c < channels; ++c)
                juce::FloatVectorOperations::clear (upChannels[c], (int) numUpSamples);

            // Every channel of the buffer, as the stages hand it (those beyond the input's as they were).
            ++silentBlocksPassedOver;
            return juce::dsp::AudioBlock<float> (upChannels.data(), numUpChannels, numUpSamples);
        }
    }

    auto up = oversampling.processSamplesUp (in);

    // The last stage's buffer (every channel it has, whatever the input's) stays where its
    // preparation put it: its channels are kept for the blocks passed over.
    if (up.getNumChannels() > numUpChannels)
    {
        numUpChannels = juce::jmin (up.getNumChannels(), upChannels.size());

        for (size_t c = 0; c < numUpChannels; ++c)
            upChannels[c] = up.getChannelPointer (c);
    }

    return up;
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
