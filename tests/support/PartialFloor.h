#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** What a steady stretch of a chord says about its cleanliness: the strongest partial, the
    broadband floor between the partials (in dB below the strongest), and the DC.

    The stretch (its first 2^order samples) is weighted by a Kaiser window whose side lobes lie
    below -150 dB, so a partial leaks nothing into bins more than a few bins away. Bins within
    guardHz of any harmonic of the given fundamentals are partials; every other bin between
    minHz and maxHz is "between the partials", and the floor is the level nine tenths of those
    bins stay below (a few discrete lines do not raise it; a nonlinearity's spread does). The DC is the window-weighted mean, which no
    partial above a few bins leaks into.
*/
struct PartialFloor
{
    double strongest = 0.0;         // magnitude of the strongest bin
    double floorDb = -300.0;        // 90th percentile of the bins between the partials, dB below the strongest
    double highestDb = -300.0;      // the loudest bin between the partials, dB below the strongest
    double dc = 0.0;

    static PartialFloor measure (const float* samples, int numSamples, double sampleRate,
                                 const std::vector<double>& fundamentals,
                                 double minHz = 40.0, double maxHz = 4000.0, int order = 17,
                                 double guardHz = 4.0)
    {
        const auto size = 1 << order;
        const auto n = std::min (numSamples, size);

        std::vector<double> window ((size_t) n);
        const auto beta = 20.0;
        const auto i0Beta = besselI0 (beta);
        auto windowSum = 0.0, weighted = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto r = 2.0 * i / (n - 1) - 1.0;
            window[(size_t) i] = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
            windowSum += window[(size_t) i];
            weighted += window[(size_t) i] * samples[i];
        }

        PartialFloor result;
        result.dc = weighted / windowSum;

        // The transform in single precision would bury the floor at about -140 dB; a plain
        // double DFT over the band is too slow, so the (double) DC is taken out first and the
        // window is applied in double before the float transform.
        std::vector<float> data ((size_t) size * 2, 0.0f);

        for (int i = 0; i < n; ++i)
            data[(size_t) i] = (float) (window[(size_t) i] * (samples[i] - result.dc));

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data(), true);

        const auto binHz = sampleRate / size;
        const auto first = std::max (1, (int) (minHz / binHz));
        const auto last = std::min (size / 2 - 1, (int) (maxHz / binHz));

        std::vector<bool> partial ((size_t) size / 2, false);

        for (const auto f0 : fundamentals)
        {
            for (auto f = f0; f < maxHz + guardHz; f += f0)
            {
                const auto low = std::max (0, (int) std::floor ((f - guardHz) / binHz));
                const auto high = std::min (size / 2 - 1, (int) std::ceil ((f + guardHz) / binHz));

                for (int k = low; k <= high; ++k)
                    partial[(size_t) k] = true;
            }
        }

        std::vector<double> betweenBins;

        for (int k = first; k <= last; ++k)
        {
            const auto m = (double) data[(size_t) k];
            result.strongest = std::max (result.strongest, m);

            if (! partial[(size_t) k])
                betweenBins.push_back (m);
        }

        if (result.strongest > 0.0 && ! betweenBins.empty())
        {
            result.highestDb = 20.0 * std::log10 (std::max (1.0e-300, *std::max_element (betweenBins.begin(), betweenBins.end()))
                                                  / result.strongest);

            const auto rank = (size_t) (0.9 * (double) (betweenBins.size() - 1));
            std::nth_element (betweenBins.begin(), betweenBins.begin() + (std::ptrdiff_t) rank, betweenBins.end());
            result.floorDb = 20.0 * std::log10 (std::max (1.0e-300, betweenBins[rank]) / result.strongest);
        }

        return result;
    }

    static double noteFrequency (int note)      { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

private:
    static double besselI0 (double x)
    {
        auto sum = 1.0, term = 1.0;

        for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }
};
