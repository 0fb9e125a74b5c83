#pragma once

#include "dsp/filters/CascadeLayout.h"

//==============================================================================
/** "Analog": a cascade of up to eight state-variable sections whose high-pass node is driven
    through a tanh inside the feedback loop (solved per sample by Newton's method), with
    soft-limited integrator states and a fixed random cutoff tolerance of up to +-1.5 % per
    section, so no two instances sound quite alike.

    Knobs: cutoff, resonance (the total quality 0.1..20, shared as an n-th root among n sections),
    drive (0..100 % = drive gain 1..11) and slope (12 dB per section); in the shelf modes the
    second knob is the boost in dB. Modes 9 to 11 run as low-pass. The section structure and the
    resonance follow at a control rate of one update per 64 setParameters calls; cutoff and drive
    at once.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class SaturatedSVF : public FilterTopology
{
public:
    /** Draws the section tolerances from a randomly seeded generator. */
    SaturatedSVF();

    /** Draws the section tolerances from a generator with this seed (reproducible). */
    explicit SaturatedSVF (juce::int64 toleranceSeed);

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float resonance, float drive, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    void updateSecondaryCoefficients() noexcept override;
    void restartControlCounter() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    float getTolerance (int section) const noexcept     { return tolerance[(size_t) juce::jlimit (0, maxStages - 1, section)]; }
    /** The quality a section runs with (resonance share, boost and peak quality included). */
    float getStageQ (int section) const noexcept;
    int getActiveStages() const noexcept                { return layout.activeStages; }
    double getDriveGain() const noexcept                { return driveGain; }

protected:
    void rateChanged() override;

private:
    static constexpr int controlInterval = 64;
    static constexpr double stateLeak = 0.999999;
    // Newton converges quadratically: after a step this small the root is within about its
    // square (1e-12), far below the float output's resolution, so the search ends there.
    static constexpr double convergedStep = 1.0e-6;

    void drawTolerances (juce::int64 seed) noexcept;
    void updateSectionWeights() noexcept;
    double processSection (size_t i, double v) noexcept;

    const FilterTables& tables;
    CascadeLayout layout;

    std::array<double, maxStages> s1 {}, s2 {};
    std::array<float, maxStages> tolerance {};
    std::array<float, maxStages> stageQ { 0.707f };
    std::array<double, maxStages> stageK {}, stageGOverDrive {}, stageKG {}, stageLinearNorm {};
    std::array<double, maxStages> lowWeight {}, bandWeight {}, scaledBandWeight {}, highWeight {};

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float slopeKnob = 12.0f;
    double driveGain = 1.0, invDrive = 1.0;
    float boostedPeakQ = 0.707f;
    int controlCounter = 0;
};
