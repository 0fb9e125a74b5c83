#pragma once

#include "dsp/filters/FilterTopology.h"

//==============================================================================
/** A two-pole low-pass in the manner of the Korg-35 circuit: two trapezoidal one-pole stages with
    a negative feedback loop around them, whose sum with the driven input runs through a soft
    clipper. It is a low-pass in every mode.

    Knobs (the standard sets): cutoff, resonance (feedback 0..1.98), drive (0..100 % = input gain
    0.5..20, with the output scaled back by the same gain) and slope (unused). Coefficients follow
    at once. The states are cleared whenever either is non-finite or above 50, so the circuit
    recovers by itself.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class Korg35Filter : public FilterTopology
{
public:
    Korg35Filter() = default;

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float resonance, float drive, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;

    //==============================================================================
    float getDriveGain() const noexcept     { return driveGain; }
    double getFeedback() const noexcept     { return feedback; }

    /** The soft clipper of the loop (FilterMath::boundedSoftClip): flat beyond its maximum, so a
        hard-driven input saturates instead of folding back towards silence.
    */
    static float clip (float x) noexcept;

protected:
    void rateChanged() override;

private:
    double state1 = 0.0, state2 = 0.0;
    double feedback = 0.0;
    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float driveGain = 1.0f;
    double driveNorm = 37.0 / 28.0;
    float g = 0.0f;
    double onePoleNorm = 1.0, feedbackNorm = 1.0;
};
