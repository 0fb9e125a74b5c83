#include "core/dsp/BandLimitedTable.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double pi = juce::MathConstants<double>::pi;

    using Signal = std::vector<double>;

    struct Spectrum
    {
        Signal re, im;
    };

    //==============================================================================
    // Plain transforms of the step's own (odd) length; the step is built once, so O(N^2) is fine.
    // They run in double precision: the window's stopband lies near 1e-7, where single-precision
    // rounding noise would otherwise dominate the log spectrum and leave a ragged tail.
    double angle (size_t k, size_t i, size_t n) noexcept
    {
        return twoPi * (double) ((k * i) % n) / (double) n;
    }

    Spectrum dft (const Signal& x, const Signal& y)
    {
        const auto n = x.size();
        Spectrum result { Signal (n), Signal (n) };

        for (size_t k = 0; k < n; ++k)
        {
            auto re = 0.0, im = 0.0;

            for (size_t i = 0; i < n; ++i)
            {
                const auto theta = angle (k, i, n);
                const auto c = std::cos (theta), s = std::sin (theta);
                re += x[i] * c + y[i] * s;
                im += y[i] * c - x[i] * s;
            }

            result.re[k] = re;
            result.im[k] = im;
        }

        return result;
    }

    /** The real part of the inverse transform. */
    Signal inverseDftReal (const Spectrum& spectrum)
    {
        const auto n = spectrum.re.size();
        Signal result (n);

        for (size_t i = 0; i < n; ++i)
        {
            auto sum = 0.0;

            for (size_t k = 0; k < n; ++k)
            {
                const auto theta = angle (k, i, n);
                sum += spectrum.re[k] * std::cos (theta) - spectrum.im[k] * std::sin (theta);
            }

            result[i] = sum / (double) n;
        }

        return result;
    }

    //==============================================================================
    Signal windowedSinc (int n)
    {
        constexpr auto z = (double) BandLimitedTable::zeroCrossings;
        Signal s ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            const auto t = -0.9 * z + ((double) i / (double) (n - 1)) * 1.8 * z;
            const auto sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const auto a = (double) i * twoPi / (double) (n - 1);
            s[(size_t) i] = sinc * (0.42 - 0.5 * std::cos (a) + 0.08 * std::cos (2.0 * a));
        }

        return s;
    }

    Signal realCepstrum (const Signal& signal)
    {
        auto spectrum = dft (signal, Signal (signal.size()));

        for (size_t k = 0; k < signal.size(); ++k)
        {
            // An exact zero in the spectrum would give -inf; the floor keeps the cepstrum finite.
            const auto magnitude = std::sqrt (spectrum.re[k] * spectrum.re[k] + spectrum.im[k] * spectrum.im[k]);
            spectrum.re[k] = std::log (juce::jmax (magnitude, 1.0e-30));
            spectrum.im[k] = 0.0;
        }

        return inverseDftReal (spectrum);
    }

    Signal minimumPhase (const Signal& cepstrum)
    {
        // Fold the (even) cepstrum onto its causal half: each pair q[i], q[n - i] becomes 2 q[i].
        // For an odd length the pairs run up to and including (n - 1) / 2; for an even length
        // the middle value has no partner and is kept once.
        const auto n = cepstrum.size();
        const auto half = n / 2;
        const auto lastPair = n % 2 == 0 ? half - 1 : half;
        Signal folded (n, 0.0);

        folded[0] = cepstrum[0];

        for (size_t i = 1; i <= lastPair; ++i)
            folded[i] = 2.0 * cepstrum[i];

        if (n % 2 == 0)
            folded[half] = cepstrum[half];

        auto spectrum = dft (folded, Signal (n));

        for (size_t k = 0; k < n; ++k)
        {
            const auto magnitude = std::exp (spectrum.re[k]);
            const auto phase = spectrum.im[k];
            spectrum.re[k] = magnitude * std::cos (phase);
            spectrum.im[k] = magnitude * std::sin (phase);
        }

        return inverseDftReal (spectrum);
    }
}

//==============================================================================
juce::Array<float> BandLimitedTable::computeStep()
{
    constexpr auto n = BandLimitedTable::stepLength;
    const auto impulse = minimumPhase (realCepstrum (windowedSinc (n)));

    Signal runningSum ((size_t) n);
    auto sum = 0.0;

    for (size_t i = 0; i < (size_t) n; ++i)
        runningSum[i] = (sum += impulse[i]);

    const auto scale = 1.0 / runningSum.back();

    for (auto& value : runningSum)
        value *= scale;

    juce::Array<float> step;
    step.resize (n);

    // One minus the step, shifted so that it starts at 1 and ends at the step's first value.
    for (int i = 0; i < n; ++i)
        step.set (i, (float) (1.0 + runningSum[0] - runningSum[(size_t) i]));

    return step;
}

//==============================================================================
const juce::Array<float>& BandLimitedTable::getSharedStep()
{
    // Initialised exactly once; a second thread arriving meanwhile waits for the first.
    static const juce::Array<float> sharedStep = computeStep();
    return sharedStep;
}

BandLimitedTable::BandLimitedTable()
{
    const auto& step = getSharedStep();
    table.setSize (1, step.size());
    table.copyFrom (0, 0, step.begin(), step.size());
}

//==============================================================================
void BandLimitedTable::setOversamplingFactor (float factor) noexcept
{
    oversamplingFactor = std::isfinite (factor) ? juce::jlimit (1.0f, 64.0f, factor) : stepOversampling;
}

void BandLimitedTable::setCutoff (float newCutoff)
{
    if (! (newCutoff >= 0.001f))        // also catches NaN
        cutoff = 0.001f;
    else if (newCutoff > 1.0f)
        cutoff = 1.0f;
    else
        cutoff = newCutoff;

    resample();
}

void BandLimitedTable::resample()
{
    const auto& step = getSharedStep();
    const auto n = step.size();
    const auto length = juce::jmax (1, (int) ((float) n / (cutoff * 0.5f * oversamplingFactor)));

    table.setSize (1, length, false, true, false);
    auto* samples = table.getWritePointer (0);

    for (int i = 0; i < length; ++i)
    {
        const auto position = (float) i * (float) n / (float) length;
        const auto k = juce::jmin (n - 1, (int) position);
        const auto fraction = position - (float) k;
        samples[i] = (1.0f - fraction) * step.getUnchecked (k)
                   + fraction * step.getUnchecked (juce::jmin (n - 1, k + 1));
    }
}
