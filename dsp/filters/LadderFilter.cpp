#include "dsp/filters/LadderFilter.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

namespace
{
    double clip (double x) noexcept      { return (double) FilterMath::softClip ((float) x); }

    /** The soft clipper as numerator and (always positive) denominator, so that a Newton step can
        fold its quotient into one divide.
    */
    struct ClipFraction
    {
        explicit ClipFraction (double a) noexcept
        {
            const auto a2 = a * a;
            numerator = a * (a2 + 27.0);
            denominator = a2 * a2 + 9.0 * a2 + 27.0;
        }

        double numerator, denominator;
    };
}

LadderFilter::LadderFilter() : LadderFilter (Variant { 9.0f, 3.75, 2147483648.0, false, false }) {}

LadderFilter::LadderFilter (const Variant& v)
    : variant (v)
{
    knobs[3] = { "Slope", 12.0f, 48.0f, 12.0f, -1.0f, "dB",
                 "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." };
    shelfKnobs[2] = { "Drive", 0.0f, 100.0f, 50.0f, -1.0f, "%",
                      "Drive\nSaturates the ladder filter stages. Higher values add analog-style warmth and compression." };
    shelfKnobs[3] = { "Shape", 0.0f, 100.0f, 50.0f, -1.0f, "%",
                      "Shape\nAdjusts the shelving response curve. Higher values create a steeper transition around the cutoff." };

    setFilterMode (filterMode);
    updateCoefficients();
}

void LadderFilter::rateChanged()
{
    updateCoefficients();      // the knobs stay; their coefficients follow the new rate
    reset();
}

void LadderFilter::reset()
{
    state.fill (0.0);      // the noise generator runs on
}

void LadderFilter::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyStandardModeTable (mode);
}

//==============================================================================
void LadderFilter::setParameters (float newCutoff, float knob2, float knob3, float knob4) noexcept
{
    cutoff = newCutoff;

    if (FilterModes::isShelfMode (filterMode))
    {
        boost = std::pow (10.0f, knob2 / 20.0f);
        poles = 1.0f + 3.0f * knob4 / 100.0f;
        resonance = 0.707f;
    }
    else
    {
        poles = knob4 / 12.0f;
        resonance = knob2;
    }

    driveGain = 1.0f + variant.driveRange * knob3 / 100.0f;
    updateCoefficients();
}

void LadderFilter::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    feedbackResonance = resonance;
    g = FilterMath::warp (juce::jlimit (20.0f, 0.48f * rate, cutoff) / rate);

    const auto r = (double) feedbackResonance * 0.1;
    feedbackGain = variant.feedbackScale * r * r;
    onePoleNorm = 1.0 / (1.0 + (double) g);
    const auto G = (double) g * onePoleNorm;
    loopGain = G * G * G * G;
    makeup = variant.outputMakeup ? 1.0 + feedbackGain : 1.0;

    // Between adjacent pole counts; below one pole the one-pole tap, above four the four-pole mix.
    tapIndex = juce::jlimit (1, 3, (int) poles);
    tapFraction = juce::jlimit (0.0, 1.0, (double) poles - (double) tapIndex);
    shelfBlend = ((double) poles - 1.0) / 3.0;
}

//==============================================================================
double LadderFilter::nextNoise() noexcept
{
    noiseSeed = noiseSeed * 1103515245u + 12345u;
    return (double) (noiseSeed & 0x7fffffffu) / variant.noiseDivisor;
}

double LadderFilter::solveLoop (double in, double sigma) const noexcept
{
    // y4 + H S(k y4) = H in + sigma, bracketed in [sigma - 2, sigma + 2].
    const auto k = feedbackGain, H = loopGain;
    auto lower = sigma - 2.0, upper = sigma + 2.0;
    auto y = sigma;
    const auto steps = variant.convergingSolver ? 16 : 4;

    for (int step = 0; step < steps; ++step)
    {
        // With S = N / Q (Q > 0): F = (y - H in - sigma) + H N / Q and the derivative
        // 1 + k H (1 - S^2) = D / Q^2, so the step F / derivative is (F Q) Q / D: one divide.
        const ClipFraction a (juce::jlimit (-20.0, 20.0, k * y));
        const auto q = a.denominator;
        const auto scaledF = (y - H * in - sigma) * q + H * a.numerator;

        // An exact root ends the search too: moving a bracket onto it would throw y to the midpoint.
        if (scaledF == 0.0 || (variant.convergingSolver && std::abs (scaledF) < 1e-7 * q))
            break;

        if (scaledF > 0.0)
            upper = y;
        else
            lower = y;

        // The clipper never exceeds 0.84, so the derivative stays above 1.
        const auto derivative = (q * q - a.numerator * a.numerator) * k * H + q * q;
        const auto change = juce::jlimit (-0.25, 0.25, scaledF * q / derivative);
        y -= change;

        // Only a step that leaves the bracket is bisected instead: one that ends on its edge
        // (a step below the rounding of y) stays, or y would jump by up to half the bracket.
        // Newton converges quadratically: after a step below 1e-6 the root is within about its
        // square, far below the float output's resolution, so the search ends there.
        if (y < lower || y > upper)
            y = 0.5 * (lower + upper);
        else if (std::abs (change) < 1e-6)
            break;

        if (variant.convergingSolver && upper - lower < 1e-10)
            break;
    }

    return std::isfinite (y) ? y : sigma;
}

double LadderFilter::blendTaps (double tap1, double tap2, double tap3, double tap4) const noexcept
{
    const double taps[] { tap1, tap2, tap3, tap4 };
    const auto low = taps[tapIndex - 1], high = taps[tapIndex];
    return (1.0 - tapFraction) * low + tapFraction * high;
}

float LadderFilter::processSample (float input) noexcept
{
    const auto x = (double) input;
    const auto gd = (double) g, n = onePoleNorm, k = feedbackGain;
    auto& s = state;

    auto in = 0.75 * (double) FilterMath::softClip (driveGain * input);
    in += (std::abs (in) * 0.00001 * (1.0 + 0.2 * (double) driveGain) + k * 0.000001) * (nextNoise() - 0.5);

    const auto sigma = (((s[0] * n * gd + s[1]) * n * gd + s[2]) * n * gd + s[3]) * n;
    const auto y4Solved = solveLoop (in, sigma);
    const auto u0 = in - clip (k * y4Solved);

    const auto y1 = (gd * u0 + s[0]) * n;
    const auto y2 = (gd * y1 + s[1]) * n;
    const auto y3 = (gd * y2 + s[2]) * n;
    const auto y4 = (gd * y3 + s[3]) * n;
    s[0] = (2.0 * y1 - s[0]) * stateLeak;
    s[1] = (2.0 * y2 - s[1]) * stateLeak;
    s[2] = (2.0 * y3 - s[2]) * stateLeak;
    s[3] = (2.0 * y4 - s[3]) * stateLeak;

    const auto bp4 = 4.0 * y2 - 8.0 * y3 + 4.0 * y4;
    const auto hp4 = u0 - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4;
    const auto bp2 = 2.0 * (y1 - y2);
    const auto boosted = (double) boost - 1.0;
    const auto& w = mixWeights;
    double out;

    if (FilterModes::isShelfMode (filterMode))
    {
        const auto v = shelfBlend;
        out = x + boosted * (w[lowShelfWeight] * (v * y4 + (1.0 - v) * y1)
                             + w[highShelfWeight] * (v * hp4 + (1.0 - v) * (x - y1))
                             + w[peakWeight] * (v * bp4 + (1.0 - v) * bp2));
    }
    else
    {
        const auto mix4 = (w[lowPassWeight] + boosted * w[lowShelfWeight]) * y4 + w[directWeight] * x
                        + (w[bandPassWeight] + boosted * w[peakWeight]) * bp4
                        + (w[highPassWeight] + boosted * w[highShelfWeight]) * hp4;

        if (filterMode == FilterModes::highPass)
            out = blendTaps (u0 - y1, u0 - 2.0 * y1 + y2, u0 - 3.0 * y1 + 3.0 * y2 - y3, mix4);
        else if (filterMode == FilterModes::bandPass)
            out = blendTaps (bp2, bp2, 4.0 * (y2 - y3), mix4);
        else
            out = blendTaps (y1, y2, y3, mix4);
    }

    // Checked after the conversion: a value beyond the float range is not finite either.
    const auto result = (float) (out * makeup);

    if (std::isfinite (result) && std::isfinite (s[0] + s[1] + s[2] + s[3]))
        return result;

    // A non-finite value in the stages would stay there: start again from rest.
    reset();
    return 0.0f;
}

//==============================================================================
float LadderFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    using Complex = std::complex<double>;
    const auto pi = juce::MathConstants<double>::pi;
    const auto fc = (double) juce::jlimit (20.0f, 0.48f * rate, cutoff);
    const auto d = std::tan (pi * (double) frequency / (double) rate) / std::tan (pi * fc / (double) rate);
    const auto r = (double) feedbackResonance * 0.1;
    const auto k = variant.feedbackScale * r * r;

    const Complex onePlus (1.0, d);
    const auto p = 1.0 / onePlus;
    const auto p4 = p * p * p * p;
    const auto loopDenominator = 1.0 + k * p4;
    const auto degenerate = std::pow (std::abs (onePlus), 8.0) < 1e-10 || std::norm (loopDenominator) < 1e-10;
    const auto L = degenerate ? Complex (1.0) : 1.0 / loopDenominator;

    const auto u0 = L, y1 = L * p, y2 = y1 * p, y3 = y2 * p, y4 = y3 * p;
    const Complex x (1.0);
    const auto bp4 = 4.0 * y2 - 8.0 * y3 + 4.0 * y4;
    const auto hp4 = u0 - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4;
    const auto bp2 = 2.0 * (y1 - y2);
    const auto boosted = (double) boost - 1.0;
    const auto& w = mixWeights;
    const auto outputMakeup = variant.outputMakeup ? 1.0 + k : 1.0;

    if (FilterModes::isShelfMode (filterMode))
    {
        const auto v = shelfBlend;
        const auto y = x + boosted * (w[lowShelfWeight] * (v * y4 + (1.0 - v) * y1)
                                      + w[highShelfWeight] * (v * hp4 + (1.0 - v) * (x - y1))
                                      + w[peakWeight] * (v * bp4 + (1.0 - v) * bp2));

        if (! std::isfinite (y.real()))
            return variant.outputMakeup ? 0.0f : 1.0f;

        const auto m = std::abs (y) * outputMakeup;
        return (float) (variant.outputMakeup ? juce::jmin (m, 16.0) : m);
    }

    const auto mix4 = (w[lowPassWeight] + boosted * w[lowShelfWeight]) * y4 + w[directWeight] * x
                    + (w[bandPassWeight] + boosted * w[peakWeight]) * bp4
                    + (w[highPassWeight] + boosted * w[highShelfWeight]) * hp4;

    const auto onlyHighPass = w[highPassWeight] != 0.0 && w[lowPassWeight] == 0.0 && w[bandPassWeight] == 0.0 && w[directWeight] == 0.0;
    const auto onlyBandPass = w[bandPassWeight] != 0.0 && w[lowPassWeight] == 0.0 && w[highPassWeight] == 0.0 && w[directWeight] == 0.0;

    Complex taps[4];

    if (onlyHighPass)
        taps[0] = u0 - y1, taps[1] = u0 - 2.0 * y1 + y2, taps[2] = u0 - 3.0 * y1 + 3.0 * y2 - y3;
    else if (onlyBandPass)
        taps[0] = bp2, taps[1] = bp2, taps[2] = 4.0 * (y2 - y3);
    else
        taps[0] = y1, taps[1] = y2, taps[2] = y3;

    taps[3] = mix4;

    const auto blended = (1.0 - tapFraction) * taps[tapIndex - 1] + tapFraction * taps[tapIndex];
    const auto m = std::abs (blended) * outputMakeup;
    return std::isfinite (m) ? (float) m : 0.0f;
}
