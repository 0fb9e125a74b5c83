#pragma once

#include "dsp/filters/CombDelayLoop.h"
#include "dsp/filters/FilterTopology.h"

/** A comb tuned in semitone steps whose loop holds a state-variable filter: the mode picks the
    filter's outputs that circulate, so the ringing is low-passed, band-passed, notched or
    shelved at the cutoff. Only the ringing comes out, not the dry input.

    Knobs: cutoff of the loop filter (Hz), tone 0..100 % (feedback, cubic), shape 0.01..10 (the
    loop filter's quality) and tuning 0..10 (MIDI notes 24..108). In the shelf modes the third knob
    is the boost in dB; the loop filter then keeps the damping of the default shape. The feedback
    is lowered so that the loop filter's peak gain can never make the loop grow.
*/
class AdvancedComb : public FilterTopology
{
public:
    AdvancedComb();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float tone, float shapeOrBoost, float tuning) noexcept override;
    void updateCoefficients() noexcept override {}
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setTargetPitch (float frequencyHz) noexcept override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    /** The pitch the tuning knob gives: MIDI note 24 + 8.4 x tuning. */
    static float pitchForTuning (float tuning) noexcept;

    float getPitch() const noexcept                 { return loop.getPitch(); }
    float getDelaySamples() const noexcept          { return loop.getDelaySamples(); }
    float getFeedback() const noexcept              { return feedback; }
    float getEffectiveFeedback() const noexcept     { return effectiveFeedback; }
    float getLoopDamping() const noexcept           { return svfK; }

protected:
    void rateChanged() override;

private:
    static constexpr double stateLeak = 0.9999;
    static constexpr double stateLimit = 10.0;
    static constexpr float defaultShape = 1.0f;

    void clearLoopFilter() noexcept;

    CombDelayLoop loop;
    float inputGain = 1.0f;
    float feedback = 0.5f;
    float effectiveFeedback = 0.5f;
    double svfState1 = 0.0, svfState2 = 0.0;
    float svfG = 0.0f;
    float svfK = 0.707f;
    float delayCompensation = 0.0f;
    std::array<float, 4> lastKnobs { 1000.0f, 66.0f, 1.0f, 1.0f };
};
