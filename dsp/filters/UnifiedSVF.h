#pragma once

#include "dsp/filters/FilterTopology.h"

/** Up to eight identical state-variable sections in series with a global negative feedback from
    the last section's low-pass output to the input, solved without delay in closed form every
    sample. Double precision.

    Knobs (standard sets). Normal modes: cutoff, resonance 0.01..10, drive 0..100 % (the global
    feedback, 0.2 at 0 % rising to its cap of 0.995) and slope (12 dB per section, fractionally:
    the output blends the outputs after the two neighbouring whole counts). Shelf modes: cutoff,
    boost (dB, shared among the sections so the chain reaches it), shape 0..100 % (resonance
    0.707..10) and slope, without global feedback. One
    section runs without global feedback in every mode. Past a drive that depends on the slope and
    resonance the loop self-oscillates, held by the state limit. The stage gain is corrected so the cascade's corner stays at the cutoff.

    The section states are soft-limited: below stateKnee they pass unchanged, above it they bend
    smoothly towards twice the knee, so no setting can make the output run away.
*/
class UnifiedSVF : public FilterTopology
{
public:
    static constexpr double stateKnee = 24.0;

    UnifiedSVF();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float knob2, float knob3, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;

    //==============================================================================
    /** The soft limit applied to every state: identity up to the knee, then a smooth bend with
        unity slope at the knee towards twice the knee; a non-finite state becomes 0.
    */
    static double limitState (double state) noexcept;

    float getSections() const noexcept          { return sections; }
    /** How many sections run: the section count rounded up. */
    int getProcessedSections() const noexcept;
    float getFeedback() const noexcept          { return feedback; }
    float getFeedbackSetting() const noexcept   { return feedbackSetting; }
    float getG() const noexcept                 { return g; }
    float getDamping() const noexcept           { return k; }

protected:
    void rateChanged() override;

private:
    static constexpr double stateLeak = 0.999999;

    double mixOutput (double in, double hp, double bp, double lp) const noexcept;

    std::array<double, maxStages> s1 {}, s2 {};
    std::array<double, maxStages + 1> outputs {};

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float feedbackSetting = 1.0f;       // the shelf gain in the shelf modes
    float sections = 1.0f;
    float g = 0.0f;
    float k = 0.707f;
    float feedback = 0.0f;
    double lowShelfStep = 0.0;          // each section's share of the low shelf's gain minus 1
};
