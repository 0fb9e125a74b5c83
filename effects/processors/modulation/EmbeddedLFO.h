#pragma once

#include "dsp/LfoWave.h"
#include "framework/parameters/MidiParam.h"

#include <atomic>

/** The LFO that a modulation effect (vibrato, chorus, flanger, tremolo) or the ring modulator's
    carrier owns: seven parameters, which the owner shares into its own list (share), and the DSP
    piece LfoWave that renders the wave.

    "Freq" is a cycle length in measures (following the transport's tempo), or a rate in Hz,
    seconds, milliseconds or semitones. "Amp" scales the wave. "Tone" hard-syncs the wave to the
    rate at 2^((Tone + Pitch Offset) / 12) times the rate; "Tone Depth" lowers the overtones and
    the sync steps' brightness. At construction the generator is set to a sine in mode 1, with its
    stereo flag off.

    The owner prepares it with its own rate and largest block, and runs it once per block with
    the transport position it read for the block: run() works out the rate from "Freq" and the
    tempo, hands the DSP piece its settings and renders.

    Threads: construction, prepare, sharing, ranges and state on the owner's message or loading
    thread; parameter changes raise an atomic flag (the change callbacks run on the message
    thread), and run() applies them on the audio thread, where nothing allocates (the output is
    sized in prepare for the owner's largest block). Change messages go out on the message thread.
*/
class EmbeddedLFO : public juce::ChangeBroadcaster,
                    private juce::ChangeListener
{
    LfoWave wave;       // first: the references to its generator and queue below bind to it

public:
    enum ParamIndex { freqIndex = 0, ampIndex, warpIndex, phaseIndex, toneIndex, toneDepthIndex, pitchOffsetIndex, numParams };

    using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    EmbeddedLFO();
    ~EmbeddedLFO() override;

    /** The transport position an owner reads once per block for prepare() and run(): its own play
        head's, or the shared transport's when it has none.
    */
    static Position readTransport (juce::AudioPlayHead* ownHead, const juce::AudioPlayHead& shared);

    //==============================================================================
    /** Prepares the wave at the owner's rate and largest block, with the rate that "Freq" gives at
        the transport position the owner reads now.
    */
    void prepare (double sampleRate, int blockSize, const Position& position);

    /** Audio thread: runs the LFO over the next n samples (at most the prepared block size; longer
        requests are cut to it) at the transport position the owner read for its block, and
        returns its channel 0 (channel 1 is getChannel (1)).
    */
    const float* run (int numSamples, const Position& position) noexcept;
    int getBlockSize() const noexcept                          { return wave.getMaximumBlockSize(); }
    const float* getChannel (int channel) const noexcept      { return wave.getChannel (channel); }

    /** The generator's settings, in the "WaveGenProcessor" child of tree; a save writes the shape
        (skew, phase, sync, overtones) as the parameters give it.
    */
    void loadState (juce::ValueTree tree);
    void saveState (juce::ValueTree tree);

    /** A new parameter of the owner sharing the LFO's parameter index: identifier `identifier`,
        shown and named to the host as `displayName` (the LFO parameter's own display name when
        empty).
    */
    MidiParam* share (int index, const juce::String& identifier, const juce::String& displayName = {});

    /** Gives "Freq" a rate range in Hz (plain units) and a cycle range in measures (beat units),
        with the measures' skew centred on `centre`, its beat quantisation index and which units
        are active.
    */
    void setRateRanges (juce::NormalisableRange<float> hz, juce::NormalisableRange<float> measures,
                        float centre, int beatQIndex, bool inMeasures);

    /** Sets "Amp" to 100 %: the wave swings over -1..1 (owners whose depth is their own control
        call it at construction and after a state load). Message or loading thread.
    */
    void setFullAmplitude()                                     { amp->setPlainValue (100.0f); }

    /** The generator's wave mode (the ring modulator's carrier). */
    void setWaveMode (int mode);

    /** The rate in Hz that "Freq" gives at a transport position (before the 0.001..20000 Hz limit). */
    double getRate (const Position& position) const noexcept;

    /** The sync ratio 2^((Tone + Pitch Offset) / 12). */
    float getSyncRatio() const noexcept;

    /** Re-reads the units of "Freq" (Hz, measures, ...) after an owner has switched them. Message
        thread; a change message from "Freq" does the same later.
    */
    void refreshUnits();

    //==============================================================================
    juce::OwnedArray<MidiParam> params;
    MidiParam* freq = nullptr;
    MidiParam* amp = nullptr;
    MidiParam* warp = nullptr;
    MidiParam* phaseParam = nullptr;
    MidiParam* tone = nullptr;
    MidiParam* toneDepth = nullptr;
    MidiParam* pitchOffset = nullptr;

    /** The wave's generator (its type and shape, shown by the editors' graphs) and the display
        queue that a graph drains.
    */
    const std::shared_ptr<WaveGenerator>& generator;
    const LockFreeQueue::Ptr& displayQueue;

private:
    enum class FreqUnits { measures, hertz, seconds, milliseconds, semitones, other };

    /** What the wave's shape is worked out from: a host's change to any of them reaches the wave in
        the next block, without a turn of the message loop (an offline bounce has none).
    */
    struct ShapeInputs
    {
        float skew = 0.0f, phaseDegrees = 0.0f, syncSemitones = 0.0f;
        bool hardSync = false;
        float toneDepthPercent = 0.0f;

        bool operator== (const ShapeInputs&) const = default;
    };

    static FreqUnits unitsOf (const MidiParam& p);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    ShapeInputs readShape() const noexcept;
    void applyShape (const ShapeInputs&) noexcept;
    void applyLevels() noexcept;
    void followTransport (const Position& position) noexcept;

    //==============================================================================
    bool wasPlaying = false;
    ShapeInputs appliedShape;

    std::atomic<FreqUnits> freqUnits { FreqUnits::measures };
    std::atomic<bool> settingsChanged { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedLFO)
};
