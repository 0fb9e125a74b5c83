#pragma once

#include "dsp/filters/FilterTopology.h"

//==============================================================================
/** "Vintage Ladder": a four-pole transistor ladder, four trapezoidal one-pole stages with a
    saturated global feedback loop solved implicitly per sample (bracketed Newton iteration), a
    trace of level-dependent noise at the input, and a blend between one and four poles. The
    high-pass, band-pass and shelf outputs are built from the pole taps.

    Knobs: cutoff, resonance (0..10 = loop gain 0..3.75), drive (input gain 1..10) and slope
    (12..48 dB = one to four poles); in the shelf modes boost (dB), drive and shape (the blend
    from the one-pole to the four-pole shelf). Coefficients follow at once. A non-finite value
    clears the stages, so the circuit recovers at the next sample.

    ModernLadderFilter is the same circuit with a wider drive range, a lighter feedback scale, a
    converging solver and output makeup.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class LadderFilter : public FilterTopology
{
public:
    LadderFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float knob2, float knob3, float knob4) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    /** The loop gain k of the feedback path. */
    double getFeedbackGain() const noexcept     { return feedbackGain; }
    float getPoles() const noexcept             { return poles; }
    float getDriveGain() const noexcept         { return driveGain; }

protected:
    void rateChanged() override;

    /** What sets the two ladders apart. */
    struct Variant
    {
        float driveRange;          ///< drive gain = 1 + driveRange x drive / 100
        double feedbackScale;      ///< k = feedbackScale x (resonance / 10)^2
        double noiseDivisor;       ///< the noise generator's 31 bits are divided by this
        bool convergingSolver;     ///< up to 16 steps with tolerances, else exactly 4
        bool outputMakeup;         ///< output x (1 + k), the shelf response limited to 16
    };

    explicit LadderFilter (const Variant& variant);

private:
    static constexpr double stateLeak = 0.999999;

    double nextNoise() noexcept;
    double solveLoop (double in, double sigma) const noexcept;
    double blendTaps (double tap1, double tap2, double tap3, double tap4) const noexcept;

    const Variant variant;

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float driveGain = 1.0f;
    float poles = 1.0f;
    float boost = 1.0f;
    std::array<double, 4> state {};
    float g = 0.0f;
    float feedbackResonance = 0.707f;
    juce::uint32 noiseSeed = 987654321u;

    double feedbackGain = 0.0, onePoleNorm = 1.0, loopGain = 0.0, makeup = 1.0;
    int tapIndex = 1;
    double tapFraction = 0.0, shelfBlend = 0.0;
};
