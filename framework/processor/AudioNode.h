#pragma once

#include "core/dsp/LastResult.h"
#include "core/dsp/LockFreeQueue.h"
#include "framework/parameters/MidiParam.h"
#include "framework/processor/LevelDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <tuple>

class MySharedData;

/** The product's channel strip: volume, pan, mute and solo, a per-channel gain curve that never
    jumps, level meters and sample queues for displays. Every processor has one at its input and
    one at its output; effect slots and some effects hold their own.

    Only the first two channels of a buffer are processed; further channels pass untouched.
    "Solo" is stored, learnable and shown, but the strip's gain does not depend on it (soloing is
    the editor's business).

    Threads: prepare on the thread that prepares the processor; process and processMidi on the
    audio thread; getRms, getPeak and getMeterQueue on the message thread (they read atomics and
    never touch the detectors' rings).
*/
class AudioNode
{
public:
    explicit AudioNode (const juce::String& name);
    ~AudioNode();

    //==============================================================================
    /** Sizes the meters for the processing rate and sets the meter-queue interval to 2 ms worth
        of samples. Call before the first block at a new rate.
    */
    void prepare (double processingRate);

    /** Applies the strip to channels 0 and 1 of the buffer. Real-time safe. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Gives the block's MIDI to the four parameters for learn and mapped control. */
    void processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out);

    void loadState (juce::ValueTree tree);
    void saveState (juce::ValueTree tree);

    //==============================================================================
    /** RMS of channel 0 or 1, the mean of both for -1, 0 otherwise. Switches the meters on. */
    float getRms (int channel);

    /** Window peak of channel 0 or 1, the mean of both for -1, 0 otherwise. Switches the meters on. */
    float getPeak (int channel);

    /** The channel's display queue (256 values), created on the first request. Message thread. */
    LockFreeQueue::Ptr getMeterQueue (int channel);

    void setQueueInterval (int samples) noexcept          { queueInterval.store (juce::jmax (1, samples)); }
    int getQueueInterval() const noexcept                 { return queueInterval.load(); }

    const juce::String& getName() const noexcept          { return name; }

    /** The gain curve of a channel for a pan position p (normalised 0..1). */
    static float panFactor (int channel, float p) noexcept;

    /** Maximum samples one pass of the gain curve covers; longer buffers are processed in pieces. */
    static constexpr int curveLength = 8192;

    //==============================================================================
    MidiParam volume, pan, mute, solo;

private:
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, double rate) noexcept;

    /** Whether the whole buffer (stereo, at most curveLength samples) passes as it is: settled at
        unity, unmodulated, with no meter or queue to feed. Leaves the strip as processPiece would.
    */
    bool restsAtUnity (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** The pan knob's proportion (0..1) of its scale range, converted again only when its value,
        its range set or its value object changed since the last block.
    */
    float panProportion() noexcept;
    /** Fills the curve for a channel and returns -1, or returns the gain when the curve is
        constant (settled and unmodulated) without filling it.
    */
    float computeChannelGain (int channel, float panPosition, bool muted, int numSamples, int modOffset, double rate) noexcept;
    void feedQueue (int channel, const float* data, int numSamples) noexcept;

    std::shared_ptr<MySharedData> sharedData;
    juce::String name;

    std::array<LevelDetector, 2> detectors;
    std::array<LockFreeQueue::Ptr, 2> queues;          // owned here, created on the message thread
    std::array<std::atomic<LockFreeQueue*>, 2> liveQueues { nullptr, nullptr };
    int queueCounter = 0;
    std::atomic<int> queueInterval { 1024 };

    std::array<float, 2> staticGain { 1.0f, 1.0f };
    std::array<float, 2> slewState { 1.0f, 1.0f };
    float volumeDb = 0.0f, volumeGain = 1.0f;     // the last volume and its gain, computed once

    // (pan value, its range set's count, the count of replaced value objects) -> its proportion
    LastResult<std::tuple<float, std::uint64_t, std::uint64_t>, float> lastPan;
    double detectorRate = 0.0;                    // the rate the meter windows were sized for
    std::unique_ptr<float[]> curve;

    std::atomic<bool> metersActive { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNode)
};
