#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "dsp/StepEventPlayer.h"
#include "dsp/WaveGenerator.h"
#include "framework/processor/InternalPlugin.h"

#include <atomic>
#include <memory>

/** The LFO processor ("LFO", type 9): renders a low-frequency wave as audio, the same wave on both
    channels scaled by "Amp". Chorus, flanger, ring modulator, tremolo and vibrato each own one and
    read its output as their modulation or carrier signal.

    "Freq" is a cycle length in measures (following the shared transport's tempo), or a rate in
    Hz, seconds, milliseconds or semitones. "Tone" hard-syncs the wave to the rate at
    2^((Tone + Pitch Offset) / 12) times the rate, the jumps smoothed by band-limited step events;
    "Tone Depth" lowers the overtones and the events' brightness.

    Embedding: construct it, prepareToPlay (or prepareToProcess) it, then either run it as an inner
    processor through processBlock or call render (n) and read getOutput(). Beat-unit rates convert
    with CustomPlayHead::measuresToHz, as every LFO's do.

    Threads: parameters change on the message thread, whose callbacks only raise an atomic flag;
    the audio thread computes the rate (every block, from the parameters' atomic values, the tempo
    and the prepared rate) and applies the generator settings itself. displayQueue is filled on the
    audio thread (negated left samples, one per millisecond) and drained by a display.
*/
class WaveGenProcessor : public InternalPlugin
{
public:
    static constexpr int typeId = 9;
    static constexpr int displayQueueSize = 1024;
    static constexpr int maxEventResidual = 4096;

    enum ParamIndex { freqIndex = 0, ampIndex, warpIndex, phaseIndex, toneIndex, toneDepthIndex, pitchOffsetIndex, numParams };

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    //==============================================================================
    const juce::String getName() const override              { return "LFO"; }
    void prepareToProcess (double processingRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override            { return nullptr; }
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** Audio thread: renders n samples (at most the prepared block size; longer requests are
        rendered in pieces into the same output, so only the last piece remains) into getOutput().
    */
    void render (int numSamples) noexcept;
    const juce::AudioBuffer<float>& getOutput() const noexcept { return output; }

    /** The generator's wave mode (the ring modulator's carrier). */
    void setWaveMode (int mode);

    /** The rate in Hz that "Freq" gives now (before the 0.001..20000 Hz limit). */
    double getRate() const noexcept;

    /** Cycles per second of a cycle of `measures` bars (CustomPlayHead::measuresToHz). */
    static double measuresToHz (double measures, double bpm, double barLengthInQuarterNotes) noexcept;

    /** The sync ratio 2^((Tone + Pitch Offset) / 12). */
    float getSyncRatio() const noexcept;

    /** Re-reads the units of "Freq" (Hz, measures, ...) after an owner has switched them. Message
        thread; a change message from "Freq" does the same later.
    */
    void refreshUnits();

    //==============================================================================
    std::shared_ptr<WaveGenerator> generator;
    LockFreeQueue::Ptr displayQueue;

    MidiParam* freq = nullptr;
    MidiParam* amp = nullptr;
    MidiParam* warp = nullptr;
    MidiParam* phaseParam = nullptr;
    MidiParam* tone = nullptr;
    MidiParam* toneDepth = nullptr;
    MidiParam* pitchOffset = nullptr;

private:
    enum class FreqUnits { measures, hertz, seconds, milliseconds, semitones, other };

    static FreqUnits unitsOf (const MidiParam& p);
    void computeRate() noexcept;
    void applyGeneratorSettings() noexcept;
    void followTransport() noexcept;
    void renderPiece (int numSamples) noexcept;

    //==============================================================================
    double processingRate = 44100.0;
    int preparedBlockSize = 0;
    double lastTempo = 0.0;
    float lastGain = 0.0f;
    bool wasPlaying = false;
    double phase = 0.0, slavePhase = 0.0;
    juce::SmoothedValue<float> rateIncrement { 0.0f }, phaseOffset { 0.0f };
    juce::SmoothedValue<float> channelGain[2];
    StepEventPlayer syncEvents { 2, maxEventResidual };
    float lastLeft = 0.0f, lastRight = 0.0f;
    double eventSpeed = 1.0;
    int displayDecimation = 32;
    juce::AudioBuffer<float> output { 2, 1024 };

    std::atomic<FreqUnits> freqUnits { FreqUnits::measures };
    std::atomic<bool> settingsChanged { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
