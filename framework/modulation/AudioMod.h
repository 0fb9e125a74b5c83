#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "framework/modulation/AutoMod.h"

#include <array>
#include <atomic>
#include <vector>

/** The audio follower source (type 8): follows an audio signal sample by sample (the processor's
    input, its sidechain, or a voice's oscillator) and adds it, scaled by "Depth" and each link's
    depth, straight into its targets' audio-rate modulation buffers.

    Per sample: optional log scale ("Log Mode"), rectification ("Range" unipolar), a power curve
    ("Skew"), a sample-and-hold of "Step" beats, and smoothing over "Speed" ms, faster or slower
    on the way down by "Shape".

    Threads: processAudio runs on the audio thread (the processor's audio-rate pass, or a voice
    with its own Follower) and never allocates or locks: the source list is published as a whole
    by setAudioSources on the editing thread. Display values are atomics.
*/
class AudioMod : public AutoMod
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioMod>;

    /** One signal the follower can read. */
    struct SourceEntry
    {
        int firstChannel = 0;                                   // 0 the input, 2 the sidechain
        bool isVoiceSource = false;                             // a synthesiser oscillator
        const juce::AudioBuffer<float>* sourceBuffer = nullptr; // a separate buffer, or null
    };

    /** A follower's running values and its output block. */
    struct Follower
    {
        float value = 0.0f, holdCounter = 0.0f, heldValue = 0.0f;
        std::array<float, (size_t) maxBlockSize> output {};
    };

    AudioMod();

    //==============================================================================
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;
    bool rendersFromVoiceSource() const override               { return voiceSourceSelected.load(); }

    /** The processor's audio-rate pass: follows the selected source with the source's own follower. */
    void processAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, double tempo,
                       ModState* state, const ResolvedLink* links, int numLinks) override;

    /** Renders one block (at most maxBlockSize samples) into follower.output and adds it to the
        links' targets. values: a voice oscillator's samples to follow instead of the buffer.
    */
    void render (const juce::AudioBuffer<float>& buffer, double sampleRate, double tempo,
                 const float* values, Follower& follower, const ResolvedLink* links, int numLinks) noexcept;

    //==============================================================================
    /** Editing thread: the processor's audio sources; the index is kept inside the list. */
    void setAudioSources (const std::vector<SourceEntry>& entries);
    /** Editing thread: selects a source (limited to the list; 0 with fewer than two entries). */
    void setSourceIndex (int index);
    int getSourceIndex() const noexcept                        { return sourceIndex.load(); }
    /** Editing thread: a copy of the audio sources the follower chooses from. */
    std::vector<SourceEntry> getAudioSources() const           { return audioSources.getCurrent(); }

    /** The processor-level follower (its output is the last block rendered by processAudio). */
    const Follower& getFollower() const noexcept               { return ownFollower; }

    /** Audio thread: the display values of a block that rendered nothing. */
    void resetDisplay() noexcept                               { peakLevel = 0.0f; displayMin = 0.0f; displayMax = 0.0f; }

    /** Display: largest |input| after the log scale, and the block's output range x depth. */
    std::atomic<float> peakLevel { 0.0f }, displayMin { 0.0f }, displayMax { 0.0f };

    MidiParam* depth = nullptr;
    MidiParam* skew = nullptr;
    MidiParam* shape = nullptr;
    MidiParam* speed = nullptr;
    MidiParam* step = nullptr;
    MidiParam* logMode = nullptr;

private:
    using SourceList = std::vector<SourceEntry>;

    std::atomic<int> sourceIndex { 0 };
    std::atomic<bool> voiceSourceSelected { false };
    PublishedSnapshot<SourceList> audioSources;
    Follower ownFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioMod)
};
