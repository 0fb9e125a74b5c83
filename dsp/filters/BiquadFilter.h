#pragma once

#include "dsp/filters/FilterTopology.h"

/** A cascade of up to eight identical second-order sections from the textbook designs.

    Knobs: frequency, Q, makeup gain (dB) and slope in the pass and notch modes; frequency, boost
    (dB), Q and slope in the shelf and peak modes. The slope value is the number of sections,
    clamped to 1..8, so the whole 12..96 range of the knob means eight sections; a fractional
    count runs the next whole number of sections. In the low- and high-pass modes the makeup gain
    is limited so that resonance and makeup together stay within +24 dB. Processing is in double
    precision; coefficients are designed only when a knob or the mode changed.
*/
class BiquadFilter : public FilterTopology
{
public:
    BiquadFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void processBlock (float* samples, int numSamples) noexcept override;
    void setParameters (float frequency, float knob2, float knob3, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;

    /** The fractional section count that the slope knob gave. */
    float getStageCount() const noexcept            { return stageCount; }
    /** How many sections run (the next whole number above the count). */
    int getNumActiveSections() const noexcept;

protected:
    void rateChanged() override;

private:
    /** b0, b1, b2, a1, a2 (a0 = 1) of one section, makeup gain included. */
    using SectionCoefficients = std::array<double, 5>;

    SectionCoefficients design (double rate) const noexcept;

    SectionCoefficients coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
    std::array<std::array<double, 2>, maxStages> state {};   // transposed direct form II

    float cutoff = 1000.0f;
    float secondKnob = 0.707f;      // Q, or the boost in dB in the shelf modes
    float thirdKnob = 0.0f;         // makeup gain in dB, or Q in the shelf modes
    float stageCount = 1.0f;
    bool coefficientsDirty = true;
};
