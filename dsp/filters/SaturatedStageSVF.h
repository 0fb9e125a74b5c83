#pragma once

#include "dsp/filters/CascadeLayout.h"

//==============================================================================
/** "Warm": a cascade of up to eight linear state-variable sections, each followed by a biased soft
    saturator and a DC blocker. The saturator is driven by the per-section drive gain around a
    fixed bias of 0.5, which makes it asymmetric (even harmonics); the bias's own level is
    subtracted, so silence stays silence, and the saturator is held flat beyond its maximum, so
    a hard drive clips instead of folding back. The drive is shared among the sections, and the
    output is scaled back by the per-section drive gain.

    Knobs: cutoff, resonance (0..24 dB of peak, shared among the sections), drive (0..100 %) and
    slope (12 dB per section); in the shelf modes the second knob is the boost in dB. The section
    structure follows at a control rate of one update per 64 setParameters calls; cutoff,
    resonance and drive at once.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class SaturatedStageSVF : public FilterTopology
{
public:
    SaturatedStageSVF();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float resonance, float drive, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    void updateSecondaryCoefficients() noexcept override;
    void restartControlCounter() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    /** The drive gain each section applies before its saturator. */
    double getDriveGain() const noexcept        { return driveGain; }
    int getActiveStages() const noexcept        { return layout.activeStages; }

protected:
    void rateChanged() override;

private:
    static constexpr int controlInterval = 64;
    static constexpr double dcCoefficient = 0.9995;

    void updateDrive() noexcept;
    void updateSectionWeights() noexcept;

    const FilterTables& tables;
    CascadeLayout layout;

    float invSampleRate = 1.0f / (float) defaultSampleRate;
    float maxCutoff = 0.49f * (float) defaultSampleRate;
    std::array<double, maxStages> s1 {}, s2 {}, dcState {};
    std::array<double, maxStages> stageK {}, stageNorm {};
    std::array<double, maxStages> lowWeight {}, bandWeight {}, scaledBandWeight {}, highWeight {};
    std::array<float, maxStages> stageDamping { 0.707f };

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float driveKnob = 0.0f, slopeKnob = 12.0f;
    double driveGain = 1.0, invDrive = 1.0;
    static constexpr double bias = 0.5;
    double biasLevel = 0.0;              // the saturator's output at the bias, exactly as the audio path computes it
    float sectionBoost = 1.0f, boostedPeakQ = 0.707f;
    float appliedResonance = -1.0f, appliedInvStages = -1.0f, resonanceScale = 1.0f;
    int controlCounter = 0;
};
