#pragma once

#include "dsp/filters/FilterMath.h"
#include "dsp/filters/MorphingCascade.h"

/** The morphing cascade with a morph knob of its own: in mode 9 it glides from low-pass through
    band-pass to high-pass, in mode 10 from high-pass through a notch to low-pass, in mode 11 from
    low shelf through peak to high shelf. Single-precision stages with a band-pass normalised to
    unit peak.

    Knobs: cutoff, resonance (in the shelf set: boost in dB), morph 0..100 % and slope. In the
    shelf modes the morph knob also moves the stage damping from 0.707 to 0.307. The per-stage
    weights follow the morph knob at the control rate and a mode change at once. A non-finite
    sample resets the circuit and gives 0.
*/
class MorphFilter : public MorphingCascade
{
public:
    MorphFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void processBlock (float* samples, int numSamples) noexcept override;

protected:
    void readKnobs() noexcept override;
    void fadeStagesFrom (int firstSilentStage) noexcept override;
    void structureChanged() noexcept override;
    void coefficientsChanged() noexcept override;
    StageWeights stageOutputWeights (int stage) const noexcept override;

private:
    static constexpr float stateLeak = 0.999999f;

    FilterMath::Section section (size_t stage) const noexcept;

    std::array<float, maxStages> s1 {}, s2 {};
    std::array<float, maxStages> stageLowWeight {}, stageBandWeight {}, stageHighWeight {};
    std::array<float, maxStages> stageScaledBandWeight {};
};
