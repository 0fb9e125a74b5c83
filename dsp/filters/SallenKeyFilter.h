#pragma once

#include "dsp/filters/FilterTopology.h"

//==============================================================================
/** "Harsh" (in the EQ: "Dark"): a resonant two-pole Sallen-Key section behind an input waveshaper,
    whose feedback rises with the level of the shaped input (an envelope follower) and is itself
    saturated, so loud passages bite and quiet ones stay smooth.

    Knobs: cutoff, resonance, drive (0..100 % = how much the envelope raises the feedback, and the
    shelf amount) and "Saturation" (the waveshaper's input gain 1..10). In the shelf and peak modes
    the knobs are read as their set says: boost in dB, shape (0..100 % = quality 0.707..10) and
    saturation. Mode 11 is a plain low-pass. Coefficients follow at once; the envelope outlives
    reset, so a restart keeps the level it has seen.

    Thread contract as FilterTopology: built and configured off the audio thread, then run by the
    audio thread alone.
*/
class SallenKeyFilter : public FilterTopology
{
public:
    SallenKeyFilter();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float resonance, float drive, float saturation) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    double getFeedback() const noexcept         { return feedback; }
    float getInputGain() const noexcept         { return inputGain; }
    double getEnvelope() const noexcept         { return envelope; }
    /** The factor (minus 1) by which the shelf and peak outputs are added to the input. */
    double getShelfAmount() const noexcept      { return shelfAmount; }

protected:
    void rateChanged() override;

private:
    void readKnobs() noexcept;
    void updateOutputWeights() noexcept;

    double state1 = 0.0, state2 = 0.0;
    double feedback = 0.0;
    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float driveGain = 1.0f;
    float inputGain = 1.0f;
    double envelope = 0.0;
    float g = 0.0f;

    float secondKnob = 0.707f, thirdKnob = 0.0f;     // raw knobs, read by the mode's set
    double shelfAmount = 0.0, leak = 1.0, gainCeiling = 3.0;
    double lowOut = 1.0, bandOut = 0.0, highOut = 0.0, directOut = 0.0;
};
