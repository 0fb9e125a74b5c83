#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "core/realtime/SpscQueue.h"
#include "framework/modulation/AutoMod.h"

#include <atomic>
#include <vector>

/** The step sequencer source (type 4): a drawn sequence of steps played once per cycle of
    "Length" measures, locked to the host position ("Sync" on) or free-running on each state's
    sample counter.

    The sequence is kept as points (128 per cycle unless a stored state gives another count, at
    least 2): the user sets the value at each step start, and renderSteps recomputes the points in
    between as a glide chosen by "Dest", "Amt", "Shape" and "Skew". Output is -1..1 with "Range"
    bipolar, 0..1 with it unipolar.

    While a record target is set and the user holds it (a gesture), every block writes the
    target's movement into the step under the play position.

    Threads:
    - The points are edited on the message thread or the load thread under pointsLock; every edit
      publishes an immutable copy (PublishedSnapshot) that process reads without locking.
    - process runs on the audio thread. Recorded steps leave it through an SPSC queue and are
      written into the points by a message-thread timer (applyRecordedSteps), so the audio thread
      never waits for an editor. The record target is a weak reference.
*/
class SeqMod : public AutoMod,
               public juce::ChangeListener,
               private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SeqMod>;

    enum Shape { linearShape = 1, bezierShape = 2, quadShape = 3, expShape = 4 };
    enum Dest { nextDest = 1, prevDest = 2, maxDest = 3, minDest = 4, zeroDest = 5 };

    static constexpr int defaultNumPoints = 128;
    /** Stored sequences are limited to this many points; fewer than 2 are replaced by zeros. */
    static constexpr int minNumPoints = 2, maxNumPoints = 4096;

    SeqMod();
    ~SeqMod() override;

    //==============================================================================
    void process (ModState& state) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;

    //==============================================================================
    /** The clock's position in the cycle, 0..1, for a state (0 for none). */
    double getPhase (const ModState* state) const noexcept;
    float getCurrentPhase() const noexcept                     { return (float) getPhase (getCurrentState()); }

    /** Number of samples of one free-running cycle at the current tempo and sample rate (0 when
        the sample rate is unknown).
    */
    double getCycleLengthInSamples() const noexcept;

    //==============================================================================
    /** Editing thread: the point index where the step holding x (0..1) starts. */
    int getStepStart (float x) const;
    /** Editing thread: the sequence at x (0..1), interpolated, -1..1. */
    float getValueAt (float x) const;
    /** Editing thread: sets the step holding x; while dragging, the steps passed since the last
        call are filled in between. Then renderSteps.
    */
    void setStepValue (float x, float value);
    /** Editing thread: every point = value (no re-render). */
    void fillSteps (float value);
    void setEditMode (bool isDragging);
    void setStepEditFlag (bool flag)                           { stepEditFlag = flag; }
    bool getStepEditFlag() const noexcept                      { return stepEditFlag; }

    /** Message thread: starts recording into the steps from p (null stops recording). */
    void setRecordTarget (MidiParam* p);
    bool isRecording() const noexcept                          { return recording.load(); }

    /** Message thread: writes the steps the audio thread recorded since the last call. */
    void applyRecordedSteps();

    /** Editing thread: recomputes the points between step starts and publishes them. */
    void renderSteps();

    /** Editing thread: a copy of the points. */
    std::vector<float> getPoints() const;
    /** Editing thread: the points copied into copy under one short lock (no allocation once it
        holds as many).
    */
    void copyPoints (std::vector<float>& copy) const;
    /** A sequence's value at x (0..1) as getValueAt reads it, from a copy of the points. */
    static float valueAt (const std::vector<float>& points, float x) noexcept;
    int getNumPoints() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override    { renderSteps(); }

    //==============================================================================
    /** The current state's position in the cycle (0..1), left by the audio thread for editors. */
    std::atomic<float> displayPosition { 0.0f };

    MidiParam* steps = nullptr;
    MidiParam* shape = nullptr;
    MidiParam* skew = nullptr;
    MidiParam* dest = nullptr;
    MidiParam* amount = nullptr;
    MidiParam* length = nullptr;

private:
    struct RecordedStep
    {
        float time = 0.0f, value = 0.0f;
        bool twoSteps = false;
    };

    using PointSet = std::vector<float>;

    void timerCallback() override                              { applyRecordedSteps(); }
    void record (const ModState& state) noexcept;
    void setStepValueLocked (float x, float value);
    void renderStepsLocked();
    void publishPoints();
    int stepStartFor (double x, int numPoints) const noexcept;
    void loadPoints (const juce::var& data);

    std::vector<float> points;                  // the editing copy, under pointsLock
    juce::CriticalSection pointsLock;
    PublishedSnapshot<PointSet> published;

    std::atomic<bool> recording { false };
    bool stepEditFlag = false;
    bool dragging = false;
    int lastEditedPoint = -1;
    juce::WeakReference<MidiParam> recordTarget;
    std::atomic<float> recordBaseValue { -1.0f };
    SpscQueue<RecordedStep> recordedSteps { 1024 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqMod)
};
