#pragma once

#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopology.h"

//==============================================================================
/** A cascade of up to eight driven state-variable stages whose damping runs through a tanh, each
    stage solved implicitly per sample (four bracketed Newton steps): the resonance softens as the
    level rises, in the manner of classic analog multimode filters.

    Knobs (the standard sets): cutoff, resonance (0..10 = a total quality of 1..15.8, spread over the
    stages through the shared Q-root table), drive (0..100 % = input gain 1..10 into a soft clipper)
    and slope (12 dB per stage, a partial last stage blended with its input). In the shelf modes
    the second knob is also the boost in dB. Mode 7 mixes low-pass minus twice the band-pass plus
    high-pass of every stage. Every knob follows at once.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class OberheimFilter : public FilterTopology
{
public:
    OberheimFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float resonance, float drive, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    float getStageDamping (int stage) const noexcept    { return stageDamping[(size_t) juce::jlimit (0, maxStages - 1, stage)]; }
    float getStageAmount (int stage) const noexcept     { return stageAmount[(size_t) juce::jlimit (0, maxStages - 1, stage)]; }
    /** The Q-root table entry the stages' damping was taken from. */
    float getStageQ() const noexcept                    { return stageQ; }
    float getDriveGain() const noexcept                 { return driveGain; }

protected:
    void rateChanged() override;

private:
    static constexpr double stateLeak = 0.999999;
    // Newton converges quadratically: after a step this small the root is within about its
    // square (1e-12), far below the float output's resolution, so the search ends there.
    static constexpr double convergedStep = 1.0e-6;

    void updateDamping() noexcept;
    void updateOutputWeights (bool modeChanged) noexcept;
    double solveStage (size_t i, double in) const noexcept;

    const FilterTables& tables;

    std::array<double, maxStages> bandState {}, lowState {};

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float driveGain = 1.0f;
    float stageCount = 1.0f;
    float shelfGainDb = 0.0f;
    float g = 0.0f;
    std::array<float, maxStages> stageDamping { 0.707f };
    std::array<float, maxStages> stageAmount {};

    float stageQ = 0.707f;
    int runningStages = 1;                                  // stages with a blend above 0
    float dampedResonance = -1.0f, dampedCount = -1.0f;     // knobs the damping was computed for
    double gg = 0.0, linearNorm = 1.0;
    std::array<double, maxStages> newtonSlope {}, linearScale {};
    float weightedGainDb = 0.0f, weightedCount = 1.0f, weightedDrive = 1.0f;   // knobs the weights were computed for
    double lowOut = 1.0, bandOut = 0.0, highOut = 0.0, directOut = 0.0;   // weights with drive and boost
};
