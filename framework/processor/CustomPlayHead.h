#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "core/realtime/SeqLockValue.h"

#include <atomic>

/** The product's own transport: one per process, shared by every processor.

    In the standalone program it runs freely at its own tempo (advance); in the plug-ins the master
    processor copies the host's transport into it every block (syncFromHost). Tempo-synced sources,
    effects and displays read it through getPosition.

    It starts at 120 BPM in 4/4, 30 frames per second, at position 0, playing.

    Threads: advance and syncFromHost run on an audio thread; should two audio threads step it at
    the same moment, the second step of that moment is skipped. setBpm may be called from any thread:
    the new tempo is a request that the next step applies, and getPosition shows it at once.
    getPosition may be called from any thread and always returns one complete step's position.
*/
class CustomPlayHead final : public juce::AudioPlayHead,
                             public juce::ChangeBroadcaster
{
public:
    CustomPlayHead();

    //==============================================================================
    juce::Optional<PositionInfo> getPosition() const override;

    /** The few numbers of the position that a block's modulation reads, as getPosition gives
        them (a pending tempo included), read without copying the whole position.
    */
    struct Timing
    {
        double bpm = 0.0;                       // when hasBpm
        double barLengthInQuarterNotes = 4.0;   // getBarLengthInQuarterNotes of the position
        double ppqPosition = 0.0;               // 0 when the position has none
        int numerator = 4;                      // the time signature's, when hasTimeSignature
        bool hasBpm = false, hasTimeSignature = false;
    };

    /** The timing of the position getPosition would give now. Any thread. */
    Timing getTiming() const noexcept;

    /** Sets the tempo in beats per minute. */
    void setBpm (float bpm);

    /** Runs the transport freely for numSamples samples at sampleRate. The last bar start moves
        to the start of the bar that holds the position once the bar is passed (bars counted from
        position 0, as getBeatInBar counts them).
    */
    void advance (int numSamples, float sampleRate);

    /** Copies the host's position; does nothing for a null host or a host without a position.
        A host tempo of 0 or below counts as 120 BPM.
    */
    void syncFromHost (juce::AudioPlayHead* host);

    //==============================================================================
    /** The time signature's numerator, 4 when none is known. */
    static int getTimeSignatureNumerator (const CustomPlayHead&);

    /** The 1-based beat within the current bar, counted in the time signature's beat unit. */
    static int getBeatInBar (const CustomPlayHead&);

    /** The length of one bar in quarter notes: numerator x 4 / denominator. */
    static double getBarLengthInQuarterNotes (const PositionInfo&);

    /** Cycles per second of a cycle of `measures` bars: bpm / (bar length in seconds x 60) / measures.
        bpm 0 counts as 120 and a bar length of 0 as 4 quarter notes; measures below 1/256 count as 1/256.
    */
    static double measuresToHz (double measures, double bpm, double barLengthInQuarterNotes) noexcept;

private:
    /** Applies one step to the last published position (with any requested tempo) and publishes it. */
    template <typename Change>
    void step (Change&& change);

    /** A step's position, led by its timing, so that getTiming loads only the timing's words. */
    struct Published
    {
        Timing timing;
        PositionInfo position;
    };

    static Published publicationOf (const PositionInfo&) noexcept;

    SeqLockValue<Published> published;

    std::atomic<double> requestedBpm { 0.0 };   // 0 when no tempo change is pending

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
