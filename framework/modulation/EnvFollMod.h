#pragma once

#include "framework/modulation/AutoMod.h"

#include <atomic>

/** The envelope follower source (type 2): turns a state's input level into a smoothed 0..1
    envelope on a decibel scale (envRangeMin dB gives 0, envRangeMax dB gives 1), with attack,
    release and a hold before a falling level is followed.

    The state keeps the envelope in `phase`, the last target in `followerTarget` and the hold
    countdown in `followerHold`. The two slopes are stored and saved only.

    Threads: process runs on the audio thread and reads the parameters' and the range's atomics.
    The range is set on the editing threads and always spans at least minRangeDb.
*/
class EnvFollMod : public AutoMod
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EnvFollMod>;

    /** The narrowest level range in dB: narrower ranges (from stored states) are widened. */
    static constexpr float minRangeDb = 1.0f;

    EnvFollMod();

    //==============================================================================
    void process (ModState& state) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;

    //==============================================================================
    /** The level range in dB: both bounds travel as one value, so a reader never sees the
        minimum of one range with the maximum of another.
    */
    struct LevelRange
    {
        float minDb = -60.0f, maxDb = 0.0f;
    };

    /** Editing thread: the level range in dB; a range narrower than minRangeDb is widened
        downwards from maxDb. Both bounds are stored at once.
    */
    void setRange (float minDb, float maxDb);
    LevelRange getRange() const noexcept                       { return envRange.load(); }
    float getRangeMin() const noexcept                         { return getRange().minDb; }
    float getRangeMax() const noexcept                         { return getRange().maxDb; }

    /** The current state's last input sample (absolute), its range-mapped level (0..1) and the
        follower's output (0..1), left by the audio thread for editors.
    */
    std::atomic<float> displayInput { 0.0f }, displayLevel { 0.0f }, displayOutput { 0.0f };

    MidiParam* attack = nullptr;
    MidiParam* release = nullptr;
    MidiParam* attackSlope = nullptr;
    MidiParam* releaseSlope = nullptr;
    MidiParam* hold = nullptr;

private:
    std::atomic<LevelRange> envRange { LevelRange {} };
    static_assert (std::atomic<LevelRange>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollMod)
};
