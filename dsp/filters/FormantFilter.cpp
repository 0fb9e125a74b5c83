/*
 * Gives the input a vowel colour by running it through four band-pass filters in parallel and
 * summing them with alternating signs. A fractional vowel position selects two neighbouring table
 * rows, and their blend sets each band's frequency and amplitude. A parameter or rate change
 * recomputes the coefficients at once; the audio path then only reads them while it advances two
 * state values per band. The response curve reuses the blended values but works out the tuning
 * again for the rate it is given.
 */
#include "dsp/filters/FormantFilter.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

namespace
{
    // One row per vowel, one column per formant in Hz. The vowel limit of 4 in updateCoefficients
    // and in the knob is the last row's index, so a new row means changing both.
    constexpr float vowelFrequencies[FormantFilter::numVowels][FormantFilter::numFormants] = {
        { 700.0f, 1200.0f, 2600.0f, 3800.0f },
        { 270.0f, 2300.0f, 3000.0f, 3800.0f },
        { 400.0f, 2000.0f, 2600.0f, 3800.0f },
        { 450.0f,  800.0f, 2600.0f, 3800.0f },
        { 300.0f,  870.0f, 2600.0f, 3800.0f }
    };

    constexpr float vowelAmplitudes[FormantFilter::numVowels][FormantFilter::numFormants] = {
        { 1.0f, 0.8f, 0.6f, 0.4f },
        { 1.0f, 0.9f, 0.5f, 0.3f },
        { 1.0f, 0.8f, 0.6f, 0.4f },
        { 1.0f, 0.7f, 0.5f, 0.3f },
        { 1.0f, 0.7f, 0.5f, 0.3f }
    };

    /** The formants alternate in sign, so neighbouring bands cancel between their peaks. */
    constexpr float formantSign (size_t n) noexcept     { return (n & 1) == 0 ? 1.0f : -1.0f; }
}

FormantFilter::FormantFilter()
{
    knobs = {{
        { "Shift", 100.0f, 4000.0f, 1000.0f, 1000.0f, "Hz",
          "Formant Shift\nMoves all four formants together. At 1000 Hz they sit where the vowel puts them." },
        { "Sharpness", 0.5f, 20.0f, 4.0f, 5.0f, "",
          "Sharpness\nNarrows the formant peaks. Higher values give a more pronounced, nasal vowel." },
        { "Level", 0.0f, 1.0f, 0.4f, -1.0f, "",
          "Level\nOutput level of the formant filter." },
        { "Vowel", 0.0f, 4.0f, 0.0f, -1.0f, "",
          "Vowel\nMoves through five vowel shapes; values between them blend neighbouring vowels." }
    }};

    shelfKnobs = knobs;
    // The weights start at zero, so without this call the filter would stay silent until the first
    // parameter or rate change.
    updateCoefficients();
}

void FormantFilter::rateChanged()
{
    updateCoefficients();
    reset();
}

void FormantFilter::reset()
{
    formantState1.fill (0.0);
    formantState2.fill (0.0);
}

void FormantFilter::setParameters (float newShift, float newSharpness, float newLevel, float newVowel) noexcept
{
    shift = newShift;
    sharpness = newSharpness;
    level = newLevel;
    vowel = newVowel;
    updateCoefficients();
}

void FormantFilter::updateCoefficients() noexcept
{
    // The integer part picks the lower vowel and the rest blends towards the next: 1.5 gives rows
    // 1 and 2 at half each, so the first formant is (270 + 400) / 2 = 335 Hz. At 4 both indices
    // are 4 and the blend is 0.
    const auto v = juce::jlimit (0.0f, 4.0f, vowel);
    const auto i = (size_t) v;
    const auto j = juce::jmin (i + 1, (size_t) numVowels - 1);
    const auto t = v - (float) i;
    const auto s = juce::jlimit (0.1f, 4.0f, shift / 1000.0f);
    // Damping is the reciprocal of sharpness, so 4 gives 0.25; the fallback of 100 avoids a
    // division by zero.
    const auto k = sharpness > 0.01f ? juce::jmax (1.0f / sharpness, 0.01f) : 100.0f;
    outputGain = juce::jlimit (0.0f, 10.0f, level * 10.0f);

    for (size_t n = 0; n < (size_t) numFormants; ++n)
    {
        formantFrequency[n] = ((1.0f - t) * vowelFrequencies[i][n] + t * vowelFrequencies[j][n]) * s;
        formantAmplitude[n] = (1.0f - t) * vowelAmplitudes[i][n] + t * vowelAmplitudes[j][n];

        const auto f = juce::jlimit (20.0f, 0.48f * (float) sampleRate, formantFrequency[n]);
        formantG[n] = juce::jmin (FilterMath::warp (f / (float) sampleRate), 0.97f);
        formantK[n] = k;
        // A band-pass peaks at 1/k, so the factor k brings each peak to its amplitude. The default
        // level 0.4 gives a gain of 4, which the 0.25 turns into 1.
        formantWeight[n] = k * formantAmplitude[n] * formantSign (n) * outputGain * 0.25f;
    }
}

//==============================================================================
float FormantFilter::processSample (float x) noexcept
{
    const auto input = (double) x;
    float y = 0.0f;

    for (size_t n = 0; n < (size_t) numFormants; ++n)
    {
        const auto g = (double) formantG[n], k = (double) formantK[n];
        auto& s1 = formantState1[n];
        auto& s2 = formantState2[n];

        // Solves the band-pass output directly from the two states, so the feedback has no
        // one-sample delay.
        const auto bp = (input - s2 - (g + k) * s1) / ((g + k) * g + 1.0) * g + s1;
        s1 = 2.0 * bp - s1;
        s2 = ((bp * g + s2) * 2.0 - s2) * stateLeak;

        // A non-finite state would feed itself forever; clearing it here lets the band recover at
        // the next sample.
        if (! std::isfinite (s1))  s1 = 0.0;
        if (! std::isfinite (s2))  s2 = 0.0;

        y += formantWeight[n] * (float) bp;
    }

    return std::isfinite (y) ? y : 0.0f;
}

float FormantFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto pi = juce::MathConstants<double>::pi;
    const auto probe = std::tan (pi * juce::jlimit (0.0, 0.4999, (double) frequency / rate));
    std::complex<double> sum;

    for (size_t n = 0; n < (size_t) numFormants; ++n)
    {
        // The formant's coefficient as the audio path computes it for this rate.
        const auto f = juce::jlimit (20.0f, 0.48f * rate, formantFrequency[n]);
        const auto t = (double) juce::jmin (FilterMath::warp (f / rate), 0.97f);

        if (t < 0.001)
            continue;

        // The band-pass k w j / (1 - w^2 + k w j), as the audio path sums it with alternating signs.
        const auto w = probe / t;
        const auto k = (double) formantK[n];
        const std::complex<double> denominator (1.0 - w * w, k * w);

        if (std::abs (denominator) < 1e-10)
            continue;

        // Summed as complex numbers because neighbouring bands differ in phase and sign; adding
        // magnitudes would hide their cancellation.
        sum += (double) formantSign (n) * (double) formantAmplitude[n] * std::complex<double> (0.0, k * w) / denominator;
    }

    return (float) std::abs (sum * (double) outputGain * 0.25);
}
