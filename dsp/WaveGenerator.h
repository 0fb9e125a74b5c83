#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "dsp/OscillatorBlockParams.h"
#include "dsp/OscillatorRenderState.h"
#include "dsp/PhaseWrap.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

class WavetableManager;
struct WavetableGrid;

/** The oscillator of voices, LFOs and modulators: chooses and shapes a periodic wave and reads it
    from the shared band-limited wavetables.

    Wave types: 0 sine, 1 falling ramp, 2 rising ramp, 3 triangle, 4 square, 5 noise. The table of
    a type has 65 frames, each a phase-warped version of the shape (frame 32 is the plain shape),
    and 11 band-limited levels. skew (-1..1) picks the frame; blepOvertoneDepth (0..100) picks the
    level: 100 keeps every harmonic, 0 keeps few (the same mapping the voices use for their
    "Overtones" control, so pictures and sound agree).

    Voices render with renderUnisonBlock(); LFOs read single samples with readWavetable(); editors
    draw with getValueAt() and renderCycle() and listen for change messages.

    Threads: settings are atomics, written by the message thread (parameters, state loading) or the
    audio thread (the owning voice), read anywhere. Setters act only when the value changes. A
    change seen on the message thread sends a change message at once; one made on another thread
    is flagged and sent by a timer on the message thread, so the audio thread never posts messages.
    prepare() and renderCycle() allocate and belong to the message thread; readWavetable(),
    getWavetable() and renderUnisonBlock() are real-time safe.
*/
class WaveGenerator : public juce::ChangeBroadcaster,
                      private juce::Timer
{
public:
    static constexpr int numWaveTypes = 6;

    WaveGenerator();
    ~WaveGenerator() override;

    //==============================================================================
    /** Sizes the unison states and scratch for up to maxUnisonCount voices and blocks of up to
        maxBlockSize samples (longer blocks are rendered in pieces). Message thread; allocates.
    */
    void prepare (int maxBlockSize, int maxUnisonCount = 16);

    /** Stores the rate; the phase-angle smoother ramps over 50 ms and the frequency multiplier
        over 100 ms; both jump to their targets.
    */
    void setSampleRate (float newSampleRate);

    //==============================================================================
    void setWaveType (int newType);
    int getWaveType() const noexcept                     { return waveType.load(); }

    void setSkew (float newSkew);
    float getSkew() const noexcept                       { return skew.load(); }

    /** Overtone depth 0..100: stores it, asks for the table of the current type. */
    void setTableParameter (float depth);
    float getTableParameter() const noexcept             { return blepOvertoneDepth.load(); }

    /** Tone offset in semitones: pitchRatio = 2^(semitones / 12). */
    void setToneOffset (float semitones);
    float getToneOffset() const noexcept                 { return toneOffset.load(); }
    float getPitchRatio() const noexcept                 { return pitchRatio.load(); }

    /** Asks for the table of the current wave type and tells listeners when the type or skew
        changed since the last call. Cheap enough to call every block.
    */
    void updateWavetable();

    //==============================================================================
    /** Radians per sample; the scaled increment also applies the frequency multiplier. */
    void setPhaseIncrement (float radiansPerSample) noexcept
    {
        // Values for display, each on its own: no ordering needed between them. Inline: every
        // voice sets it for each oscillator at every block.
        phaseIncrement.store (radiansPerSample, std::memory_order_relaxed);
        scaledIncrement.store (radiansPerSample * frequencyMultiplierCurrent.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
    float getPhaseIncrement() const noexcept             { return phaseIncrement.load(); }
    float getScaledIncrement() const noexcept            { return scaledIncrement.load(); }

    /** A request for the frequency multiplier; the audio thread glides there in getNextFrequencyMultiplier(). */
    void setFrequencyMultiplier (float target) noexcept  { frequencyMultiplierTarget.store (target, std::memory_order_release); }
    float getNextFrequencyMultiplier() noexcept;

    /** The stored phase offset in radians; the audio thread glides there in getNextPhaseAngle(). */
    void setPhaseAngleTarget (float radians) noexcept    { phaseAngleTarget.store (radians, std::memory_order_release); }
    float getPhaseAngleTarget() const noexcept           { return phaseAngleTarget.load(); }
    float getNextPhaseAngle() noexcept;

    void setVolume (float v) noexcept                    { volume.store (v, std::memory_order_release); }
    float getVolume() const noexcept                     { return volume.load(); }
    void setPan (float p) noexcept                       { pan.store (p, std::memory_order_release); }
    float getPan() const noexcept                        { return pan.load(); }
    void setStereo (bool s) noexcept                     { stereo.store (s); }
    bool isStereo() const noexcept                       { return stereo.load(); }
    void setHardSync (bool s) noexcept                   { hardSync.store (s); }
    bool isHardSync() const noexcept                     { return hardSync.load(); }
    void setWaveMode (int mode) noexcept                 { waveMode.store ((juce::uint8) mode); }
    int getWaveMode() const noexcept                     { return waveMode.load(); }
    void setDisplayPhase (float radians) noexcept        { displayPhase.store (radians, std::memory_order_release); }
    float getDisplayPhase() const noexcept               { return displayPhase.load(); }

    /** True when the volume is exactly 0. */
    bool isIdle() const noexcept                         { return volume.load() == 0.0f; }

    //==============================================================================
    /** The table of the current wave type, or null while it is not rendered. Looks it up again
        only when the type changed or it was missing. Real-time safe.
    */
    const WavetableGrid* getWavetable() noexcept;

    /** One sample of the wave at a phase in radians (any value) for a tone ratio, from the table
        when it is ready, otherwise computed directly. Real-time safe.

        With a table, skew picks the pre-warped frame and the phase is read as it is; without one
        the phase is warped directly, the same shape. The level is the one of levelForDepth().
    */
    float readWavetable (const WavetableGrid* table, float phase, float ratio) const noexcept;

    /** The frame readWavetable() reads for a table and tone ratio at the current skew and depth, or
        null without a ready table. Lets a block of samples look the frame up once. Real-time safe.
    */
    const float* frameToRead (const WavetableGrid* table, float ratio) const noexcept;

    /** The frame frameToRead() gives for a table and tone ratio at this depth and skew (as
        getTableParameter() and getSkew() read them), or null without a ready table.
    */
    static const float* frameOf (const WavetableGrid* table, float depth, float skew, float ratio) noexcept;

    /** Whether frameOf() gives a frame of this table (a table ready, with samples). */
    static bool hasFrames (const WavetableGrid* table) noexcept
    {
        return table != nullptr && table->ready && table->hasSamples();
    }

    /** One sample of a frame from frameToRead() at a phase in radians (any value): the value
        readWavetable() returns for it.
    */
    static float readFrame (const float* frame, int samplesPerFrame, float phase) noexcept
    {
        // Inline: the LFOs call it for every sample of a block.
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        const auto spf = samplesPerFrame;
        const auto angle = std::isfinite (phase) ? (double) phase : 0.0;
        const auto position = wrapTwoPi (angle) / twoPi * spf;
        const auto floored = std::floor (position);
        const auto t = (float) (position - floored);

        if (juce::isPowerOfTwo (spf))
        {
            // The same indices as below, with a mask instead of four divisions.
            const auto mask = spf - 1;
            const auto i = (int) floored & mask;
            return frameCubic (frame[(i - 1) & mask], frame[i], frame[(i + 1) & mask], frame[(i + 2) & mask], t);
        }

        const auto i = (int) floored % spf;
        return frameCubic (frame[(i - 1 + spf) % spf], frame[i], frame[(i + 1) % spf], frame[(i + 2) % spf], t);
    }

    /** The four-point cubic the frames are read with. */
    static float frameCubic (float a, float b, float c, float d, float t) noexcept
    {
        return b + t * (c - a) * 0.5f
                 + t * t * (a - 2.5f * b + 2.0f * c - 0.5f * d)
                 + t * t * t * (1.5f * b - 0.5f * a - 1.5f * c + 0.5f * d);
    }

    /** readWavetable() with a fresh look-up of the current type's table. */
    float getValueAt (float phase, float ratio) const noexcept;

    /** Draws 1.5 cycles of the wave (starting at three quarters of a cycle) for pictures, synced
        at the pitch ratio. waveType -1 means the current one. Allocates when the buffer's size
        changes: message thread.
    */
    void renderCycle (juce::AudioBuffer<float>& buffer, int numSamples, int waveTypeToDraw = -1) const;

    /** Adds one block of the oscillator with its unison voices into output (which the caller
        clears), or writes it over what output holds with params.replacesOutput (the caller need
        not clear it: what it would add to zeros). Real-time safe once prepared: unison counts above the prepared maximum are
        clamped, longer blocks are rendered in pieces.

        The table of the current wave type is looked up at every block until it is installed, so
        a table that arrives while a note sounds is played from the next block; until then the
        table of the previous wave type plays on (nothing sounds before the first one arrives).
    */
    void renderUnisonBlock (juce::AudioBuffer<float>& output, const OscillatorBlockParams& params) noexcept
    {
        // A block that plays on as the block before did goes straight to the render. Inline: a
        // voice's held oscillator then pays a few comparisons here, not a call and the look-ups.
        const auto numSamples = output.getNumSamples();

        if (playsOn (params, numSamples))
        {
            renderState.render (output, 0, numSamples, params, unisonStates.data(), numUnisonVoices, params.ownerPhase == 0.0);
            return;
        }

        renderUnisonBlockAnew (output, params);
    }

    /** Whether renderUnisonBlock() sets the skew and tone offset to show the position and ratio
        it plays (on at first). An owner that hands the generator its skew and tone offset before
        every block, from the values it plays them at (a synthesiser voice), turns it off: the
        pictures show that block already. Message thread, before audio.
    */
    void setShowsPlayedShape (bool shouldShow) noexcept  { showsPlayedShape.store (shouldShow, std::memory_order_relaxed); }

    /** The band-limited level read for an overtone depth (0..100) and a tone ratio: 6 levels
        from full band (depth 100) to few harmonics (depth 0), one level fewer per octave of ratio.
    */
    static int levelForDepth (float depth, float ratio) noexcept;

    //==============================================================================
    /** Writes "waveType", "volume", "pan", "skew", "blepOvertoneDepth", "phaseAngleTarget",
        "stereo", "hardSync" and "toneOffset". Message thread.
    */
    void saveState (juce::ValueTree& tree) const;

    /** The settings an owner works out from its parameters and hands the generator in every block
        it plays (an LFO's level, skew, phase, sync and overtones); a field left empty is one the
        owner does not drive.
    */
    struct DrivenSettings
    {
        std::optional<float> volume, skew, phaseAngleTarget, toneOffset, tableParameter;
        std::optional<bool> stereo;
        bool hardSync = false;          // true turns the sync on; false leaves it as it is
    };

    /** Sets what the settings drive, through the setters above. Real-time safe. */
    void apply (const DrivenSettings& settings) noexcept;

    /** saveState(), with the driven settings written as apply() would leave them: a save then
        never depends on whether a block has handed them over since the parameters last moved or
        a state was loaded. Message or loading thread.
    */
    void saveState (juce::ValueTree& tree, const DrivenSettings& driven) const;

    /** Reads the properties of saveState(), each with its default when missing (volume and pan
        keep their values); hardSync always becomes true. Out-of-range values are clamped.
    */
    void loadState (const juce::ValueTree& tree);

    //==============================================================================
    /** Seeds the generator of random start offsets and drift (per generator, deterministic). */
    void setRandomSeed (juce::int64 seed) noexcept       { renderState.setRandomSeed (seed); }

    /** The unison voices in use (after the last render). */
    int getNumUnisonVoices() const noexcept              { return numUnisonVoices; }
    const UnisonVoiceState& getUnisonState (int index) const noexcept { return unisonStates[(size_t) index]; }
    const OscillatorRenderState& getRenderState() const noexcept      { return renderState; }

    /** Voices read their pairs of level frames from a cache shared with the other oscillators
        of the instrument, or from a cache of their own again with null (see
        OscillatorRenderState::shareFramePairs). Message thread, before audio.
    */
    void shareFramePairs (std::shared_ptr<FramePairCache> shared)    { renderState.shareFramePairs (std::move (shared)); }

    WavetableManager* getManager() const noexcept        { return manager.get(); }

private:
    //==============================================================================
    void notifyChanged();
    void timerCallback() override;
    void requestCurrentTable() noexcept;
    /** Sets the skew and tone offset to show a block played at position and ratio, unless they show it already. */
    void showPlayedShape (float position, float ratio) noexcept;
    /** True when renderUnisonBlockAnew() would find nothing to do before the render itself: the
        unison count that of the block before, no shape to show, the current wave type's table the
        one the render reads, and one piece of samples.
    */
    bool playsOn (const OscillatorBlockParams& params, int numSamples) const noexcept
    {
        return params.unisonCount == numUnisonVoices && numUnisonVoices > 0
            && ! showsPlayedShape.load (std::memory_order_relaxed)
            && currentTable != nullptr && currentTable == renderState.getTable()
            && waveType.load (std::memory_order_relaxed) == cachedWaveType
            && numSamples > 0 && numSamples <= renderState.getMaxBlockSize();
    }

    /** renderUnisonBlock() of a block that does not play on: the unison count, the shape shown
        and the table brought up to date first.
    */
    void renderUnisonBlockAnew (juce::AudioBuffer<float>& output, const OscillatorBlockParams& params) noexcept;
    /** renderUnisonBlock() of a block longer than the prepared size: pieces of that size. */
    void renderInPieces (juce::AudioBuffer<float>& output, const OscillatorBlockParams& params, int count, bool restart) noexcept;

    //==============================================================================
    std::shared_ptr<WavetableManager> manager;
    OscillatorRenderState renderState;
    std::vector<UnisonVoiceState> unisonStates;
    int numUnisonVoices = 0;
    const WavetableGrid* currentTable = nullptr;
    int cachedWaveType = -1;

    std::atomic<float> blepOvertoneDepth { 50.0f };
    std::atomic<float> skew { 0.0f };
    std::atomic<float> toneOffset { 0.0f };
    std::atomic<int> waveType { 0 };
    std::atomic<float> phaseIncrement { 0.0f };
    std::atomic<float> pitchRatio { 1.0f };
    std::atomic<float> displayPhase { 0.0f };
    std::atomic<juce::uint8> waveMode { 1 };
    std::atomic<float> scaledIncrement { 0.1f };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> pan { 0.5f };
    std::atomic<bool> stereo { false };
    std::atomic<bool> hardSync { true };
    std::atomic<bool> showsPlayedShape { true };

    std::atomic<float> frequencyMultiplierTarget { 1.0f };
    std::atomic<float> frequencyMultiplierCurrent { 1.0f };
    juce::SmoothedValue<float> frequencyMultiplier { 1.0f };
    std::atomic<float> phaseAngleTarget { 0.0f };
    juce::SmoothedValue<float> phaseAngle { 0.0f };

    std::atomic<int> notifiedWaveType { -1 };
    std::atomic<float> notifiedSkew { 0.0f };
    std::atomic<bool> changePending { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveGenerator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenerator)
};
