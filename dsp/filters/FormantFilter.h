#pragma once

#include "dsp/filters/FilterTopology.h"

/** Four parallel band-pass voices tuned to the formants of a vowel: five stored vowels, blended
    by a fractional vowel position and shifted together. It sounds the same in every mode.

    Knobs (the same in the shelf set): shift 100..4000 Hz (1000 Hz leaves the formants where the
    vowel puts them), sharpness 0.5..20 (the formants' quality), level 0..1 (output gain x0..x10)
    and vowel 0..4.
*/
class FormantFilter : public FilterTopology
{
public:
    static constexpr int numFormants = 4;
    static constexpr int numVowels = 5;

    FormantFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float shift, float sharpness, float level, float vowel) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;

    //==============================================================================
    float getFormantFrequency (int formant) const noexcept   { return formantFrequency[(size_t) juce::jlimit (0, numFormants - 1, formant)]; }
    float getFormantAmplitude (int formant) const noexcept   { return formantAmplitude[(size_t) juce::jlimit (0, numFormants - 1, formant)]; }
    float getFormantDamping (int formant) const noexcept     { return formantK[(size_t) juce::jlimit (0, numFormants - 1, formant)]; }
    float getOutputGain() const noexcept                     { return outputGain; }

protected:
    void rateChanged() override;

private:
    static constexpr double stateLeak = 0.999999;

    std::array<double, numFormants> formantState1 {}, formantState2 {};
    std::array<float, numFormants> formantG {};
    std::array<float, numFormants> formantK { 0.707f };
    std::array<float, numFormants> formantFrequency { 700.0f, 1200.0f, 2600.0f, 3800.0f };
    std::array<float, numFormants> formantAmplitude { 1.0f, 0.8f, 0.6f, 0.4f };
    std::array<float, numFormants> formantWeight {};      // k x amplitude x sign x gain x 0.25

    float shift = 1000.0f;
    float sharpness = 4.0f;
    float level = 0.4f;
    float vowel = 0.0f;
    float outputGain = 4.0f;
};
