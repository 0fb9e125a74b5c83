#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "dsp/StepEventPlayer.h"
#include "dsp/WaveGenerator.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

/** A low-frequency wave for the modulation effects: the generator's wave read at a rate the owner
    sets, the same on both channels, scaled by a level. A sync ratio above 1 hard-syncs the wave to
    the rate at that many times the rate, the jumps smoothed by band-limited step events whose
    brightness the tone depth lowers.

    It has no parameters and reads no transport: its owner works out the rate (from its own
    controls and the tempo it read for the block) and hands it over with the other settings before
    each process call. The rate, the phase offset and the level glide to a new setting over 50 ms;
    after reset() the wave fades in from its last output over 50 ms.

    Threads: prepare (allocates) before processing; the setters and process on the audio thread,
    where nothing allocates, locks or waits. displayQueue is filled on the audio thread (negated
    left samples, one per millisecond) and drained by a display; the generator is shared with the
    editors' wave graphs.
*/
class LfoWave
{
public:
    static constexpr int displayQueueSize = 1024;
    static constexpr int maxEventResidual = 4096;

    LfoWave();

    //==============================================================================
    /** Sizes the output for the largest block announced and sets the rate; then reset(). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Restarts the wave at phase 0 with every setting at its target, and starts the fade-in. */
    void reset() noexcept;

    //==============================================================================
    /** The generator's shape: skew -1..1, phase offset in degrees, the sync's tone offset in
        semitones (hardSync turns the generator's sync on), and the tone depth in percent.
        Updates the generator's table.
    */
    void setShape (float skew, float phaseDegrees, float syncSemitones, bool hardSync, float toneDepthPercent) noexcept;

    /** What setShape hands the generator for a shape: its owner's save writes the same. */
    static WaveGenerator::DrivenSettings generatorSettingsFor (float skew, float phaseDegrees, float syncSemitones,
                                                               bool hardSync, float toneDepthPercent) noexcept;

    /** Cycles per second (kept within 0.001..20000 Hz; a value that is not finite is ignored). */
    void setRate (double hz) noexcept;

    /** The wave's level (0..1), phase offset (degrees), sync ratio and tone depth (percent): read
        at the start of the next process.
    */
    void setLevel (float newLevel) noexcept                    { level = juce::jlimit (0.0f, 1.0f, newLevel); }
    void setPhaseOffset (float degrees) noexcept               { phaseOffsetTarget = degrees / 180.0f * juce::MathConstants<float>::pi; }
    void setSyncRatio (float ratio) noexcept                   { syncRatio = ratio; }
    void setToneDepth (float percent) noexcept                 { toneDepth = percent; }

    /** Moves both phases to where the wave would be after `seconds` at the current rate (the
        transport starting in measures).
    */
    void jumpToTime (double seconds) noexcept;

    //==============================================================================
    /** Renders the next n samples (at most the prepared block size; longer requests are cut). */
    void process (int numSamples) noexcept;

    const float* getChannel (int channel) const noexcept      { return output.getReadPointer (juce::jlimit (0, 1, channel)); }
    int getMaximumBlockSize() const noexcept                   { return maximumBlockSize; }

    //==============================================================================
    const std::shared_ptr<WaveGenerator> generator;
    const LockFreeQueue::Ptr displayQueue;

private:
    void applyRate() noexcept;
    void render (int numSamples) noexcept;
    void fadeIn (int numSamples, bool fromLastOutput) noexcept;

    //==============================================================================
    double sampleRate = 44100.0, rateHz = 2.0;
    int maximumBlockSize = 1;
    float level = 1.0f, phaseOffsetTarget = 0.0f, syncRatio = 1.0f, toneDepth = 0.0f;

    double phase = 0.0, slavePhase = 0.0;
    juce::SmoothedValue<float> rateIncrement { 0.0f }, phaseOffset { 0.0f };
    juce::SmoothedValue<float> channelGain[2];
    StepEventPlayer syncEvents { 2, maxEventResidual };
    float lastLeft = 0.0f;
    double eventSpeed = 1.0;
    int displayDecimation = 32;

    // The fade-in after a reset, in dB from -100 to 0, from the last output towards the new one.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeLevelDb;
    juce::AudioBuffer<float> output { 2, 1 }, fadeFrom { 2, 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoWave)
};
