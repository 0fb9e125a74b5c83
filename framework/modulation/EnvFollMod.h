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
    /** Editing thread: the level range in dB; a range narrower than minRangeDb is widened
        downwards from maxDb.
    */
    void setRange (float minDb, float maxDb);
    float getRangeMin() const noexcept                         { return envRangeMin.load(); }
    float getRangeMax() const noexcept                         { return envRangeMax.load(); }

    MidiParam* attack = nullptr;
    MidiParam* release = nullptr;
    MidiParam* attackSlope = nullptr;
    MidiParam* releaseSlope = nullptr;
    MidiParam* hold = nullptr;

private:
    std::atomic<float> envRangeMin { -60.0f }, envRangeMax { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollMod)
};
