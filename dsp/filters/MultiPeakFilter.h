#pragma once

#include "dsp/filters/FilterTopology.h"

/** Four state-variable band voices tuned to the cutoff and to 1.25, 1.5 and 2 times it (a major
    chord's partials), behind a soft clipper.

    Normal modes: cutoff, resonance (0.1..20), drive (0..100 % = 0..+20 dB into the clipper, the
    same again after it) and slope (unused). Shelf and peak modes: cutoff, boost (dB, the peak
    mode's gain), shape (0..100 % = quality 0.707..10) and slope (unused); no drive. The peak mode
    adds the boosted band voices to the dry input; the other modes average the voices.
*/
class MultiPeakFilter : public FilterTopology
{
public:
    static constexpr int numVoices = 4;
    static constexpr std::array<float, numVoices> voiceRatios { 1.0f, 1.25f, 1.5f, 2.0f };

    MultiPeakFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float knob2, float knob3, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;

    /** The frequency voice i is tuned to, after the limit below Nyquist. */
    float getVoiceFrequency (int voice) const noexcept;

protected:
    void rateChanged() override;

private:
    static constexpr double stateLeak = 0.9999989867210388;

    void readKnobs() noexcept;
    void updateVoices() noexcept;

    std::array<double, numVoices> bandState1 {}, bandState2 {};
    std::array<float, numVoices> bandG {};
    std::array<float, numVoices> bandK { 0.707f };

    float cutoff = 1000.0f;
    float secondKnob = 0.707f, thirdKnob = 0.0f;    // raw knobs, read by the active set
    float resonance = 0.707f;
    float drive = 1.0f;
    float peakGain = 1.0f;
};
