#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** How far the magnitude response of an impulse response strays from flat between minHz and
    maxHz: the largest minus the smallest level, in dB (a comb of two equal taps gives deep
    notches; one tap gives 0). The response is zero-padded to 2^order samples.
*/
inline double magnitudeSpreadDb (const std::vector<float>& response, double sampleRate,
                                 double minHz = 50.0, double maxHz = 15000.0, int order = 14)
{
    const auto size = 1 << order;
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy_n (response.begin(), std::min (response.size(), (size_t) size), data.begin());

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const auto binHz = sampleRate / size;
    auto lowest = 1.0e300, highest = 0.0;

    for (auto k = (int) std::ceil (minHz / binHz); k <= (int) (maxHz / binHz); ++k)
    {
        lowest = std::min (lowest, (double) data[(size_t) k]);
        highest = std::max (highest, (double) data[(size_t) k]);
    }

    return 20.0 * std::log10 (std::max (highest, 1.0e-30) / std::max (lowest, 1.0e-30));
}

/** The index of the largest sample in magnitude. */
inline int strongestSampleIndex (const std::vector<float>& response)
{
    return (int) std::distance (response.begin(), std::max_element (response.begin(), response.end(),
                                [] (float a, float b) { return std::abs (a) < std::abs (b); }));
}
