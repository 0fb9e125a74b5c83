#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/OscillatorBlockParams.h"
#include "dsp/StepEventPlayer.h"
#include "dsp/WrappedFrameReader.h"
#include "dsp/WavetableGrid.h"

#include <array>
#include <vector>

/** The wavetable unison render: many detuned voices reading one wavetable, with drift, self phase
    modulation through a saturator, and hard sync of the wave to the oscillator's base cycle.

    With a tone ratio above 1 every unison voice restarts its wave when the master cycle ends.
    The restart happens at the exact fractional instant; its jump is smoothed by band-limited step
    and slope residuals added at that instant (or, where the residual would outlast the synced
    wave, by a short crossfade).

    The wave is read from the table's four neighbouring frames and levels with precomputed blend
    weights. With a fixed position whose corners and weights hold from one block to the next (a
    held note's voices), a voice's corners are blended into one whole frame, kept (with its
    wrap-around neighbours, for WrappedFrameReader) for the following blocks while they stay the
    same, and the samples are read from it (the voice's taps, too, are worked out again only when
    its level or the position moves); otherwise, and without room for that, the corners are
    blended once per block (only the span the block will read, when that is short); a
    position that moves every sample reads the corners directly, sample by sample, which costs
    about three times as much. All give the same samples, bit for bit.

    Threads: prepare() allocates (message thread, before audio). render() runs on the audio thread,
    never allocates and never locks.
*/
class OscillatorRenderState
{
public:
    static constexpr int maxCorrectionsPerBlock = 64;
    static constexpr int numStepEventSlots = 128;
    static constexpr int maxResidualLength = 16384;

    OscillatorRenderState();

    /** Sizes the scratch for blocks of up to maxBlockSize samples, and the blended frames kept
        for up to maxVoices unison voices.
    */
    void prepare (int maxBlockSize, int maxVoices = 1);

    int getMaxBlockSize() const noexcept              { return (int) scratch.size(); }

    /** The table to read; null or not ready renders nothing. The table must outlive its use. */
    void setTable (const WavetableGrid* newTable) noexcept
    {
        if (newTable != table)
            forgetBlendedFrames();

        table = newTable;
    }
    const WavetableGrid* getTable() const noexcept    { return table; }

    /** Seeds the generator of the random start offsets and drift; nearby seeds give unrelated
        sequences.
    */
    void setRandomSeed (juce::int64 seed) noexcept;

    /** Adds numSamples (at most getMaxBlockSize()) of the oscillator into output from startSample.
        states holds numVoices states; restart marks every voice as not started first. The
        per-sample buffers of params are read from index 0 for this range.
    */
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                 const OscillatorBlockParams& params, UnisonVoiceState* states, int numVoices, bool restart) noexcept;

    void reset() noexcept                            { events.clear(); numCorrections = 0; forgetBlendedFrames(); }

    //==============================================================================
    /** Distinct sync reset instants corrected in the last rendered block. */
    int getNumCorrectionsInLastBlock() const noexcept  { return numCorrections; }

    /** Step events pending or playing. */
    int getNumActiveStepEvents() const noexcept      { return events.getNumActive(); }

    /** The residual length of the step table chosen by a fractional level (0 when none). */
    static int residualLengthForLevel (float level) noexcept;

    /** The saturator of the self phase modulation: y (y^2 + 27) / (y^4 + 9 y^2 + 27). */
    static float saturate (float y) noexcept
    {
        const auto y2 = y * y;
        return y * (y2 + 27.0f) / (y2 * y2 + 9.0f * y2 + 27.0f);
    }

private:
    //==============================================================================
    /** Up to four (frame, level) corners of the table and their blend weights. */
    struct FrameTaps
    {
        const float* corner[4] {};
        float weight[4] {};
        int count = 0;

        float sampleAt (int index) const noexcept;
        bool operator== (const FrameTaps&) const noexcept;
    };

    struct LevelBlend
    {
        int lower = 0, upper = 0;
        float fraction = 0.0f;
    };

    struct Correction
    {
        double time = 0.0;
        float level = 0.0f;
        float oldLeft = 0, newLeft = 0, oldRight = 0, newRight = 0;
        float oldSlopeLeft = 0, newSlopeLeft = 0, oldSlopeRight = 0, newSlopeRight = 0;
    };

    /** A voice's level blend and the taps of the table position at it. */
    struct VoiceTaps
    {
        LevelBlend level;
        FrameTaps taps;
    };

    /** A voice's taps, and the level and position they were worked out for. */
    struct CachedTaps
    {
        float levelPosition = 0.0f, position = 0.0f;
        VoiceTaps taps;
        bool valid = false;
        bool frameKept = false;      // the voice's kept frame is blended from these taps
    };

    struct BlockSetup;

    LevelBlend levelBlendFor (float levelPosition) const noexcept;
    FrameTaps tapsFor (float position, const LevelBlend&) const noexcept;
    const VoiceTaps& tapsOf (int voice, float levelPosition, float position) noexcept;
    const VoiceTaps& workOutTaps (CachedTaps&, float levelPosition, float position) noexcept;
    float readCubic (const FrameTaps&, std::uint64_t phase) const noexcept;
    const float* blendForSegment (const FrameTaps&, const BlockSetup&, std::uint64_t phase, std::uint64_t step, int length) noexcept;
    const float* keptFrameOf (int voice, const FrameTaps&) noexcept;
    void forgetBlendedFrames() noexcept;

    /** A voice's read step this block, and its increment without drift. */
    struct VoiceStep
    {
        std::uint64_t step;
        double increment;
    };

    void startVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;
    /** Starts the voice if it has not, moves its drift on and works out its step for the block. */
    VoiceStep stepVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;
    void renderVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&, VoiceStep) noexcept;
    bool mayReadKeptFrame (int index, const UnisonVoiceState&, const BlockSetup&) const noexcept;
    /** True when the voice can run plainly from its kept frame without looking at its taps: they
        are the cached ones, and its kept frame was blended from them.
    */
    bool isHeld (int index, const UnisonVoiceState&, const BlockSetup&) const noexcept;
    /** Queues a held voice's run; the queue is read by readHeldRuns, in the voices' order. */
    void queueHeldRun (int index, const UnisonVoiceSettings&, const UnisonVoiceState&, const BlockSetup&, std::uint64_t step) noexcept;
    void readHeldRuns (UnisonVoiceState* states, const BlockSetup&) noexcept;
    static void finishKeptRun (UnisonVoiceState&, const BlockSetup&, const WrappedFrameReader::RunEnd&) noexcept;
    /** A plain run from the voice's kept frame into the output, when the frame is kept for these
        taps already; false (nothing done) otherwise.
    */
    bool readKeptFrame (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&,
                        std::uint64_t step, const FrameTaps&) noexcept;
    void readFromKeptFrame (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&, std::uint64_t step) noexcept;
    static void keepTail (UnisonVoiceState&, int numSamples, const float* tail) noexcept;
    /** Renders one segment of a voice into the scratch; or, given directTail, straight into the
        output when it can (returning true and the last two mixed samples in directTail).
    */
    bool renderSegment (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&,
                        int start, int length, std::uint64_t step, const FrameTaps&, const LevelBlend&,
                        float* directTail) noexcept;
    void resetVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&,
                     int firstNewSample, double delta, std::uint64_t step, double voiceIncrement, const LevelBlend&) noexcept;
    void addCorrection (double time, float level, float gain, float leftWeight, double slopeScale,
                        float oldValue, float oldPrevious, float newValue, float newPrevious) noexcept;
    void queueStepEvents() noexcept;
    void mixVoice (const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;

    //==============================================================================
    const WavetableGrid* table = nullptr;
    std::vector<float> scratch;
    std::vector<float> blendedFrame;     // one voice's corners blended for the current segment
    static constexpr int keptFrameLength = WavetableGrid::defaultSamplesPerFrame + 4;     // WrappedFrameReader::storedLength
    std::vector<float> voiceFrames;      // each unison voice's whole blended frame, wrapped, kept while its taps hold
    std::vector<FrameTaps> voiceFrameTaps;   // the taps each of them was blended from (count 0: none)
    std::vector<FrameTaps> voiceLastTaps;    // the taps each voice read with last, not kept yet
    std::vector<CachedTaps> voiceTaps;       // each voice's taps, kept while its level and the position hold
    VoiceTaps uncachedTaps;                  // the taps of a voice beyond the prepared ones
    std::vector<WrappedFrameReader::AddingRun> heldRuns;   // held voices' runs queued in this block
    std::vector<int> heldVoices;                           // and whose they are
    int numHeldRuns = 0;
    std::array<Correction, maxCorrectionsPerBlock> corrections {};
    int numCorrections = 0;
    StepEventPlayer events { numStepEventSlots, maxResidualLength };
    int startedResidualLength = 0;
    juce::Random random;
};
