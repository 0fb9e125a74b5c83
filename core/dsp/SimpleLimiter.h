#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** The sample-by-sample peak limiter at the end of a processor's signal path.

    All channels share one gain, decided by the loudest channel at each sample. There is no
    look-ahead and no latency: a new peak is caught by ramping the gain down over the attack time
    (the very first peak a fresh limiter sees is cut at once), a detected peak is held for half the
    attack time, and the gain recovers over the release time.

    Threads: process runs on the audio thread. The setters, restoreState and the enabled flag may
    be written from the message thread or a state-loading thread at any time; the audio thread
    picks them up at its next block. restoreState announces itself with a change message so an
    open editor can refresh its controls.
*/
class SimpleLimiter : public juce::ChangeBroadcaster
{
public:
    SimpleLimiter();
    ~SimpleLimiter() override = default;

    //==============================================================================
    /** Sets the ceiling in dB relative to full scale, kept within -60 .. 0 dB. */
    void setThreshold (float dB) noexcept;

    /** Sets the attack time in samples; the peak hold becomes half of it. */
    void setAttack (float samples) noexcept;

    /** Sets the release time in samples. */
    void setRelease (float samples) noexcept;

    float getThreshold() const noexcept        { return thresholdDb.load (std::memory_order_relaxed); }
    float getAttack() const noexcept           { return attackSamples.load (std::memory_order_relaxed); }
    float getRelease() const noexcept          { return releaseSamples.load (std::memory_order_relaxed); }
    int getHoldLength() const noexcept         { return holdLength.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Limits every channel of the buffer in place. Does nothing while disabled. Real-time safe. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The gain applied to the last processed sample. */
    float getGain() const noexcept             { return gain; }

    /** The gain at the end of the last block, for displays on other threads. */
    float getDisplayGain() const noexcept      { return displayGain.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Reads "useLimiter", "limThreshold", "limAtt" and "limRel" from the tree's properties.

        A missing or non-finite value takes its default (on, -6 dB, 250 and 10000 samples); the
        threshold is kept within -60 .. 0 dB and the times are never negative. The peak-hold length
        is left as it was. Sends a change message.
    */
    void restoreState (const juce::ValueTree& tree);

    /** Writes the four settings as properties of the tree. */
    void saveState (juce::ValueTree tree) const;

    //==============================================================================
    /** On/off switch, written directly by the editor's button. */
    std::atomic<bool> enabled { true };

private:
    std::atomic<float> displayGain { 1.0f };

private:
    //==============================================================================
    float targetGainFor (float peak, float thresholdGain, float threshold) const noexcept;
    bool isAtRest (float thresholdGain) const noexcept;
    static float peakOf (const float* const* channels, int numChannels, int start, int length) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother;
    std::atomic<float> attackSamples { 100.0f };
    std::atomic<float> releaseSamples { 10000.0f };
    std::atomic<float> thresholdDb { -6.0f };

    float gain = 1.0f;
    bool attacking = true;

    // The hold runs on linear peaks (with silence at the -100 dB floor), so quiet passages need no
    // logarithm; cachedTarget is the gain for the held peak at cachedTargetThreshold, worked out again
    // only when either changes.
    float heldPeak;
    float cachedTarget = 1.0f;
    float cachedTargetThreshold = 0.0f;
    int holdCounter = 0;
    std::atomic<int> holdLength { 50 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleLimiter)
};
