#pragma once

#include "framework/modulation/AutoMod.h"
#include "framework/modulation/Curve.h"

#include <atomic>

/** The drawn-curve source (type 6): plays a Curve over "Length" measures.

    Looping ("Loop Mode" on) it repeats the curve, locked to the host position ("Sync" on) or
    free-running on each state's sample counter. One-shot, a state waits armed (stage 0) until its
    input level rises above triggerLevel (or a voice starts it), sweeps the curve once (stage 1)
    and holds the end value (stage 2) until the input falls to the threshold or below.
    "Range" bipolar maps the curve's 0..1 to -1..1.

    Threads: process runs on the audio thread and reads the curve through its published point set
    (Curve::Reader), never its editing lock. The curve and the parameters are edited on the
    editing threads.
*/
class CurveMod : public AutoMod,
                 public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CurveMod>;

    enum Stage { armedStage = 0, sweepingStage = 1, finishedStage = 2 };

    CurveMod();
    ~CurveMod() override;

    //==============================================================================
    void start (ModState* state, bool hardReset) override;
    void retrigger (bool hardReset) override;
    void process (ModState& state) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;

    //==============================================================================
    /** The position in the curve, 0..1, of a state (0 for none). */
    double getPhase (const ModState* state) const noexcept;
    float getCurrentPhase() const noexcept                     { return (float) getPhase (getCurrentState()); }

    /** One sweep (or cycle) in milliseconds at the current tempo. */
    double getSweepLengthMs() const noexcept;

    bool isLooping() const noexcept                            { return loopModeParam->getPlainValue() > 0.5f; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override    { sendChangeMessage(); }

    //==============================================================================
    Curve curve;
    MidiParam* length = nullptr;
    std::atomic<float> triggerLevel { 0.5f };
    std::atomic<float> lastInputLevel { 0.0f };

private:
    double cycleLengthInSamples() const noexcept;
    void renderLooping (ModState& state, const Curve::Reader& reader, bool bipolar) noexcept;
    void renderOneShot (ModState& state, const Curve::Reader& reader, bool bipolar) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveMod)
};
