#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

/** Small signal helpers shared by the delay-reader tests. */
namespace dsptest
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** A sine of the given frequency in cycles per sample. */
    inline std::vector<float> sine (int length, double cyclesPerSample, float amplitude = 1.0f)
    {
        std::vector<float> result ((size_t) length);

        for (int i = 0; i < length; ++i)
            result[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * cyclesPerSample * i);

        return result;
    }

    /** Uniform noise in -1 .. 1. */
    inline std::vector<float> noise (int length, int seed)
    {
        juce::Random random (seed);
        std::vector<float> result ((size_t) length);

        for (auto& v : result)
            v = random.nextFloat() * 2.0f - 1.0f;

        return result;
    }

    /** The amplitude of the component at the given frequency, over samples [start, start + count). */
    inline double amplitudeAt (const float* signal, int start, int count, double cyclesPerSample)
    {
        std::complex<double> sum;

        for (int i = 0; i < count; ++i)
            sum += (double) signal[start + i] * std::polar (1.0, -2.0 * pi * cyclesPerSample * (start + i));

        return 2.0 * std::abs (sum) / count;
    }

    /** Magnitude of a bilinear Butterworth low-pass of the given order (1 or 2) at frequency f,
        both in cycles per sample.
    */
    inline double butterworthGain (double f, double cutoff, int order)
    {
        const auto w = std::tan (pi * f) / std::tan (pi * cutoff);
        return 1.0 / std::sqrt (1.0 + std::pow (w, 2 * order));
    }

    /** A table with guard samples either side; reads outside it pick up the guard value. */
    struct GuardedTable
    {
        static constexpr int guard = 256;
        static constexpr float guardValue = 42.0f;

        explicit GuardedTable (const std::vector<float>& values)
            : storage (values.size() + 2 * guard, guardValue)
        {
            std::copy (values.begin(), values.end(), storage.begin() + guard);
        }

        float* data()          { return storage.data() + guard; }
        int size() const       { return (int) storage.size() - 2 * guard; }

        std::vector<float> storage;
    };
}
