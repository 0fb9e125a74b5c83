#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The frequency of the strongest partial of a stretch of audio, between minHz and maxHz: a
    Hann-windowed FFT of the first 2^order samples (zero-padded when fewer), refined by a parabola
    through the peak bin and its neighbours. 0 when the stretch is silent.
*/
inline double strongestFrequency (const float* samples, int numSamples, double sampleRate,
                                  double minHz = 40.0, double maxHz = 8000.0, int order = 15)
{
    const auto size = 1 << order;
    std::vector<float> data ((size_t) size * 2, 0.0f);
    const auto n = juce::jmin (numSamples, size);

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = samples[i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (n - 1)));

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const auto binHz = sampleRate / size;
    const auto first = juce::jmax (1, (int) (minHz / binHz));
    const auto last = juce::jmin (size / 2 - 2, (int) (maxHz / binHz));
    auto peak = first;

    for (int k = first; k <= last; ++k)
        if (data[(size_t) k] > data[(size_t) peak])
            peak = k;

    if (data[(size_t) peak] <= 0.0f)
        return 0.0;

    const auto a = std::log (juce::jmax (1.0e-20f, data[(size_t) peak - 1]));
    const auto b = std::log (juce::jmax (1.0e-20f, data[(size_t) peak]));
    const auto c = std::log (juce::jmax (1.0e-20f, data[(size_t) peak + 1]));
    const auto denominator = a - 2.0f * b + c;
    const auto offset = denominator != 0.0f ? 0.5f * (a - c) / denominator : 0.0f;
    return (peak + offset) * binHz;
}
