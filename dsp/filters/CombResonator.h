#pragma once

#include "dsp/filters/CombDelayLoop.h"
#include "dsp/filters/FilterTopology.h"

/** A feedback comb tuned by the cutoff knob: one delay whose loop holds a one-pole damping
    low-pass ("Brightness") and a DC blocker, behind a soft clipper. It sounds the same in every
    mode. Its pitch follows setTargetPitch, which setParameters calls with the first knob.

    Knobs: pitch (Hz), resonance 0.1..20 (feedback 0..0.999), drive 0..100 % (input gain x0.1..x10,
    unity at 50 %) and brightness 0..100 % (damping corner 20 Hz..20 kHz on a logarithmic scale).
    The shelf set offers the same knobs, "Shape" in the place of "Drive".
*/
class CombResonator : public FilterTopology
{
public:
    CombResonator();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float pitchHz, float resonance, float drive, float brightness) noexcept override;
    void updateCoefficients() noexcept override {}
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setTargetPitch (float frequencyHz) noexcept override;

    //==============================================================================
    float getPitch() const noexcept             { return loop.getPitch(); }
    float getDelaySamples() const noexcept      { return loop.getDelaySamples(); }
    float getFeedback() const noexcept          { return feedback; }
    float getInputGain() const noexcept         { return inputGain; }
    float getDampingCutoff() const noexcept     { return dampingCutoff; }

protected:
    void rateChanged() override;

private:
    void updateDelayCompensation() noexcept;

    CombDelayLoop loop;
    float inputGain = 1.0f;
    float feedback = 0.5f;
    float dampingCutoff = 20000.0f;
    float dampingCoefficient = 1.0f;
    float delayCompensation = 0.0f;
    float dampingState = 0.0f;
    float pitchKnob = 440.0f, resonanceKnob = 1.0f, driveKnob = -1.0f, brightnessKnob = -1.0f;    // as last given
};
