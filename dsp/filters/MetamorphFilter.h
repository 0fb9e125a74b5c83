#pragma once

#include "dsp/filters/MorphingCascade.h"

/** The morphing cascade whose morph position follows the cutoff: on the skewed mel scale the
    position is 0 up to about 150 Hz, 0.5 at 800 Hz and 1 from about 3.6 kHz, so one knob sweeps
    frequency and character together (low-pass to band-pass to high-pass in mode 9). The input
    can be saturated. Double-precision stages.

    Knobs: the standard sets. Normal modes: cutoff, resonance, drive 0..100 % (input saturation)
    and slope. Shelf modes: cutoff, boost (dB), shape 0..100 % (stage damping 0.707..0.307) and
    slope. A non-finite sample resets the circuit and gives 0.
*/
class MetamorphFilter : public MorphingCascade
{
public:
    MetamorphFilter();

    void reset() override;
    float processSample (float input) noexcept override;

    float getSaturationMix() const noexcept     { return saturationMix; }

protected:
    void readKnobs() noexcept override;
    void fadeStagesFrom (int firstSilentStage) noexcept override;
    void coefficientsChanged() noexcept override;
    StageWeights stageOutputWeights (int stage) const noexcept override;

private:
    static constexpr double stateLeak = 0.999999;

    std::array<double, maxStages> s1 {}, s2 {};
    double weightLow = 1.0, weightBand = 0.0, weightHigh = 0.0;
    float saturationMix = 0.0f;
    float saturationGain = 1.0f;
    float saturationNorm = 1.0f;
};
