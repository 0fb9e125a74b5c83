#pragma once

#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopology.h"

/** The common body of the circuits with morph modes: a cascade of up to eight trapezoidal
    state-variable stages with Butterworth stage qualities, a fractional stage count, and output
    weights that glide by a morph position between low-, band- and high-pass (mode 9), low-pass,
    notch and high-pass (mode 10) or low shelf, peak and high shelf (mode 11). Modes 1 to 7 work
    as in the other circuits.

    The cutoff and resonance follow every setParameters call; the stage structure (count,
    qualities, blends, boost) follows at a control rate of one update per 64 calls. A mode change
    rebuilds everything at once. Stages that drop out have their states halved at each update, so
    they fade rather than cut.

    Subclasses read the knobs (readKnobs), own the stage states and process the samples.
*/
class MorphingCascade : public FilterTopology
{
public:
    static constexpr int controlInterval = 64;

    void setParameters (float cutoff, float second, float third, float fourth) noexcept override;
    void updateCoefficients() noexcept override;
    void updateSecondaryCoefficients() noexcept override;
    void restartControlCounter() noexcept override     { controlCounter = 0; }
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;
    bool hasMorphModes() const noexcept override        { return true; }

    //==============================================================================
    /** The output weights of a mode at a morph position (clamped to 0..1), in mixWeights order. */
    static std::array<double, numMixWeights> morphWeights (int mode, float position) noexcept;

    float getMorphPosition() const noexcept             { return morphPosition; }
    int getActiveStages() const noexcept                { return activeStages; }
    float getStageAmount (int stage) const noexcept     { return stageAmount[(size_t) juce::jlimit (0, maxStages - 1, stage)]; }
    float getStageQ (int stage) const noexcept          { return stageQ[(size_t) juce::jlimit (0, maxStages - 1, stage)]; }
    float getStageDamping (int stage) const noexcept    { return stageR[(size_t) juce::jlimit (0, maxStages - 1, stage)]; }

protected:
    void rateChanged() override;

    MorphingCascade();

    /** Turns the stored knobs into cutoff, resonance, shelfGainDb, stages and morphPosition (and
        whatever else the circuit reads from them), for the current mode.
    */
    virtual void readKnobs() noexcept = 0;

    /** Halves the states of the stages from the given one to the last. */
    virtual void fadeStagesFrom (int firstSilentStage) noexcept = 0;

    /** Called after the stage structure, then after the coefficients, were recomputed. */
    virtual void structureChanged() noexcept {}
    virtual void coefficientsChanged() noexcept {}

    /** What one stage's outputs are multiplied by before they are summed with the direct input. */
    struct StageWeights { double low, band, high; };

    /** The weights a stage runs with, as the audio path applies them to lp, bp and hp. */
    virtual StageWeights stageOutputWeights (int stage) const noexcept = 0;

    /** The mode's weights with the boost folded in: low-pass, band-pass and high-pass. */
    double lowWeight() const noexcept;
    double bandWeight() const noexcept;
    double highWeight() const noexcept;

    const FilterTables& tables;
    std::array<float, 4> knob { 1000.0f, 0.707f, 0.0f, 12.0f };

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float shelfGainDb = 0.0f;
    float stages = 1.0f;
    float morphPosition = 0.0f;

    int controlCounter = 0;
    float invStages = 1.0f;
    int activeStages = 1;
    std::array<float, maxStages> stageQ { 0.707f };
    std::array<float, maxStages> stageAmount {};
    std::array<float, maxStages> stageK {};
    std::array<float, maxStages> stageNorm {};

private:
    float resonanceGain() noexcept;

    float appliedResonance = -1.0f, appliedInvStages = -1.0f, appliedGain = 1.0f;
};
