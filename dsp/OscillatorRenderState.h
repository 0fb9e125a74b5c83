#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/dsp/SeededRandom.h"
#include "dsp/FramePairCache.h"
#include "dsp/OscillatorBlockParams.h"
#include "dsp/StepEventPlayer.h"
#include "dsp/WrappedFrameReader.h"
#include "dsp/WavetableGrid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The wavetable unison render: many detuned voices reading one wavetable, with drift, self phase
    modulation through a saturator, and hard sync of the wave to the oscillator's base cycle.

    With a tone ratio above 1 every unison voice restarts its wave when the master cycle ends.
    The restart happens at the exact fractional instant; its jump is smoothed by band-limited step
    and slope residuals added at that instant (or, where the residual would outlast the synced
    wave, by a short crossfade).

    The wave is read from the table's four neighbouring frames and levels: the two frames around
    the table position are blended at the lower and at the upper band-limit level, and those two
    by the voice's level fraction. The two level frames are cached as a pair (FramePairCache, with
    their wrap-around neighbours, for WrappedFrameReader) that every unison voice at those levels
    reads with its own level fraction. New taps get their pair at once (a position changing from
    block to block: blended once per block for all the voices, and only the spans of it that they
    read in that block); a pair stays cached for the following blocks while nothing it came from
    changes (a voice's taps, too, are worked out again only when its level or the position changes,
    and a block in which every voice hits the caches is replayed while its inputs stay the same).
    Without a pair (more distinct pairs than the cache holds, or RenderCaches off), a voice's frame
    is blended once per block (only the span the block will read, when that is short); a position
    that changes every sample reads the corners directly, sample by sample, which costs about three
    times as much. All give the same samples, bit for bit, and with RenderCaches off nothing is
    cached.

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

    /** Sizes the scratch for blocks of up to maxBlockSize samples, and the taps worked out and
        the pairs of level frames cached for up to maxVoices unison voices.
    */
    void prepare (int maxBlockSize, int maxVoices = 1);

    int getMaxBlockSize() const noexcept              { return (int) scratch.size(); }

    /** Reads its pairs of level frames from a cache that other oscillators share (prepared for
        their pairs), or from its own again with null. While it shares one it keeps no pairs of its
        own (they are freed, and made again when it stops sharing). Message thread, before audio
        (or while nothing renders; it may allocate); every oscillator that shares the cache renders
        on the same thread.
    */
    void shareFramePairs (std::shared_ptr<FramePairCache> shared);

    /** The pairs its own cache has room for: none while it reads a shared cache. */
    int getNumOwnPairSlots() const noexcept          { return ownPairCache.getNumSlots(); }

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

    /** Adds numSamples (at most getMaxBlockSize()) of the oscillator into output from startSample,
        or with params.replacesOutput writes them there (what it would add to zeros, whatever the
        range held: a replayed block writes its first voice instead of clearing first).
        states holds numVoices states; restart marks every voice as not started first. The
        per-sample buffers of params are read from index 0 for this range.
    */
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                 const OscillatorBlockParams& params, UnisonVoiceState* states, int numVoices, bool restart) noexcept
    {
        // A held note's block whose whole set-up is that of the block before, which replayed, is
        // the same runs again, at once: nothing else is looked at first, and no other block pays
        // for the look.
        if (heldBlock.valid && replayHeldBlock (output, startSample, numSamples, params, states, numVoices, restart))
            return;

        renderBlock (output, startSample, numSamples, params, states, numVoices, restart);
    }

    void reset() noexcept                            { events.clear(); numCorrections = 0; forgetBlendedFrames(); }

    //==============================================================================
    /** Distinct sync reset instants corrected in the last rendered block. */
    int getNumCorrectionsInLastBlock() const noexcept  { return numCorrections; }

    /** True when the last block gave every voice the runs of the block before again, at their new
        phases and steps, without working the voices out anew (a held note, nothing changing).
    */
    bool replayedLastBlock() const noexcept          { return replayed; }

    /** The blocks (since prepared) whose voices' runs were queued as the block before queued them,
        at a new table position: a position moving every block while nothing else moves.
    */
    int getNumMovingPositionBlocks() const noexcept  { return movingRuns.numQueuedBlocks; }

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

    //==============================================================================
    /** What a held block's pass over its voices reads and leaves (see takeHeldVoices): the block's
        voice settings and the remembered block's, each voice's step without drift, the voices'
        states, the runs their phases and steps go into, and where their drifts before the walk
        are kept (numVoices of each).
    */
    struct HeldVoices
    {
        const UnisonVoiceSettings* settings;
        const UnisonVoiceSettings* kept;
        const std::uint64_t* plainSteps;
        UnisonVoiceState* states;
        WrappedFrameReader::AddingRun* runs;
        float* driftsBefore;
        int numVoices;
    };

    /** A held block's pass over its voices on its own, its draws taken from generator and the
        generator left where they leave it (also when the pass fails): four voices at a time in
        vector lanes where the processor has them, or (wide false) one voice at a time. Both give
        the same drifts, phases, steps and generator, bit for bit: a held block takes whichever
        is cheaper here, and must play the same either way.
    */
    static bool walkHeldVoices (const HeldVoices&, float drift, int frameLength, bool compareSettings, SeededRandom& generator,
                                bool wide) noexcept;

    /** The generator's draws as the drift walks take them (defined with the render). */
    class DriftDraws;

private:
    //==============================================================================
    /** The four (frame, level) corners of the table around a position: the frames below and
        above it at the lower and the upper level, and the fractions between them.
    */
    struct FrameTaps : public FramePair
    {
        float levelFraction = 0.0f;

        /** The frame's sample at index: the two level frames blended by the level fraction. */
        float sampleAt (int index) const noexcept;
        const FramePair& frames() const noexcept    { return *this; }
        bool operator== (const FrameTaps&) const = default;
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

    /** What a voice's taps are worked out from (with the table, whose change forgets them all). */
    struct TapsInputs
    {
        float levelPosition = 0.0f, position = 0.0f;
        bool operator== (const TapsInputs&) const = default;
    };

    /** A voice's taps, and the inputs they were worked out from. */
    struct CachedTaps
    {
        TapsInputs inputs;
        VoiceTaps taps;
        bool valid = false;
        int pairSlot = -1;                  // the cached pair these taps read, while its generation stays
        std::uint64_t pairGeneration = 0;
    };

    /** The frames (and cached pair) that a position gives at a voice's two band-limit levels: the
        same for every voice at those levels, so a position moving every block works them out once
        per block and level, not once per voice. Kept while its inputs hold and its pair's slot
        keeps its generation.
    */
    struct LevelPair
    {
        struct Inputs
        {
            const WavetableGrid* table = nullptr;
            float position = 0.0f;
            int lowerLevel = 0, upperLevel = 0;
            bool operator== (const Inputs&) const = default;
        };

        Inputs inputs;
        FramePair frames;
        int slot = -1;
        std::uint64_t generation = 0;
    };

    static constexpr int numLevelPairs = 2;      // unison voices either side of a level

    /** What the voices of one block share as they queue runs from cached pairs: the level pair
        the voice before read (the block's position and table are every voice's), and the spans
        of each pair that the block's runs read, blended in one pass per pair before they are read.
    */
    struct BlockPairs
    {
        struct Blend
        {
            int slot = -1;
            std::uint64_t spans = 0;
        };

        static constexpr int maxBlends = 4;

        const LevelPair* lastPair = nullptr;
        std::array<Blend, maxBlends> blends {};
        int numBlends = 0;
    };

    /** What every voice's run of a block of plain runs from cached pairs was worked out from,
        but for the table position and the master increment. While it holds, each voice keeps its
        gain and weights, and the levels it reads: a position moving every block (an LFO) changes
        only the pairs that the voices' levels read, looked up once per level instead of once per
        voice; a pitch moving every block (a vibrato) changes each voice's step and level fraction,
        worked out for all the voices together, while every voice stays between its two levels.
    */
    struct MovingPositionInputs
    {
        const WavetableGrid* table = nullptr;
        const UnisonVoiceState* states = nullptr;
        int numVoices = 0, frameLength = 0;
        float levelOffset = 0.0f, overtoneLevel = 0.0f, spread = 0.0f;
        bool operator== (const MovingPositionInputs&) const = default;
    };

    /** The voices of a block of plain runs from cached pairs, kept for the blocks after it whose
        inputs (and voice settings) are the same but for the position. Their queued runs stand but
        for the pair, phase and step (as a replayed block's do): each voice's level fraction, gain
        and weights are those of the kept block.
    */
    struct MovingPositionRuns
    {
        struct Voice
        {
            std::uint64_t plainStep = 0;            // its step without drift, at the kept increment
            int level = 0;                          // which of the levels it reads
            float levelPosition = 0.0f;             // its level position and fraction at the kept increment
            float levelFraction = 0.0f;
        };

        bool valid = false;                         // voices, levels and settings are kept
        bool noted = false;                         // inputs are those of the last block, whose voices were all queued
        MovingPositionInputs inputs;
        std::uint64_t incrementBits = 0;            // the master increment the voices' steps and fractions are kept at
        std::vector<UnisonVoiceSettings> settings;  // sized when prepared
        std::vector<Voice> voices;
        std::array<LevelBlend, numLevelPairs> levels {};
        std::array<int, numLevelPairs> firstVoices {}, lastVoices {};     // the first and last voice at each level
        int numLevels = 0;
        int numQueuedBlocks = 0;

        void prepare (int maxVoices);
        void forget() noexcept                      { valid = noted = false; }
    };

    struct BlockSetup;

    LevelBlend levelBlendFor (float levelPosition) const noexcept;
    FrameTaps tapsFor (float position, const LevelBlend&) const noexcept;
    const VoiceTaps& tapsOf (int voice, float levelPosition, float position) noexcept;
    const VoiceTaps& workOutTaps (CachedTaps&, float levelPosition, float position) noexcept;
    float readCubic (const FrameTaps&, std::uint64_t phase) const noexcept;
    const float* blendForSegment (const FrameTaps&, const BlockSetup&, std::uint64_t phase, std::uint64_t step, int length) noexcept;
    void forgetBlendedFrames() noexcept;
    /** Forgets which cached pairs the voices read (the pairs themselves stay). */
    void forgetPairSlots() noexcept;
    FramePairCache& framePairs() noexcept             { return sharedPairCache != nullptr ? *sharedPairCache : ownPairCache; }
    const FramePairCache& framePairs() const noexcept { return sharedPairCache != nullptr ? *sharedPairCache : ownPairCache; }

    /** A voice's read step this block, and its increment without drift. */
    struct VoiceStep
    {
        std::uint64_t step;
        double increment;
    };

    void startVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;
    /** Starts the voice if it has not, moves its drift on and works out its step for the block. */
    inline VoiceStep stepVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;
    /** The octave of a voice's increment, as the oscillators sharing its pairs last found it. */
    float incrementOctaveOf (int index, double increment, const BlockSetup&) noexcept;
    /** Moves a voice's drift on and works out its step for the block (a started voice). */
    inline VoiceStep driftedStep (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&) noexcept;
    void renderVoice (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&, VoiceStep) noexcept;
    bool mayReadCachedPair (int index, const UnisonVoiceState&, const BlockSetup&) const noexcept;
    /** Queues the plain run of a voice from a cached pair: the pair its taps were found to read,
        while they hold and it stays cached, or the cached pair of its new taps (built now when the
        block shares new pairs); false (nothing queued) when there is none.
    */
    inline bool queuePairRun (int index, const UnisonVoiceSettings&, const UnisonVoiceState&, const BlockSetup&, std::uint64_t step,
                       BlockPairs&) noexcept;
    /** Every voice of a block of plain runs (with the caches on) in turn, as render() walks them:
        stepped, then its run queued from a cached pair, or (with the queued runs read first)
        rendered; true when every voice was queued.
    */
    bool queuePairRuns (UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;
    MovingPositionInputs movingPositionInputsOf (const UnisonVoiceState* states, const BlockSetup&, int numVoices) const noexcept;
    /** Queues every voice's run as the kept block did, from the pairs of this block's position
        and at the steps and level fractions of its increment, when its inputs are the kept block's
        but for the position and the increment; false (nothing queued) otherwise.
    */
    bool queueMovingPositionRuns (UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;
    /** Works out the kept voices' plain steps, octaves and level fractions at a new master
        increment, all the voices together; false (the kept block forgotten) when a voice has
        moved to other levels than the kept block's.
    */
    bool moveKeptPitch (UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;
    /** Notes what a block walked by queuePairRuns worked from, and keeps its voices' runs when the
        block before it worked from the same (and every voice of both was queued).
    */
    void noteMovingPositionRuns (const UnisonVoiceState* states, const BlockSetup&, int numVoices, bool allQueued) noexcept;
    /** Notes that a queued run reads these spans of a slot's pair (marked as used in this render). */
    inline void readsSpans (BlockPairs&, int slot, std::uint64_t spans) noexcept;
    /** Blends what the block's queued runs read of their pairs: before the runs are read. */
    void blendReadSpans (BlockPairs&) noexcept;
    /** The cached pair of the frames that a position gives at a level blend (taking a slot for
        them when new), or null when there is none; noted for the voices after it.
    */
    const LevelPair* levelPairFor (const LevelBlend&, float position, int frameLength) noexcept;
    /** Queues a cache hit's run; the queue is read by readQueuedRuns, in the voices' order. */
    inline void queueCachedRun (int index, const UnisonVoiceSettings&, const UnisonVoiceState&, const BlockSetup&, std::uint64_t step,
                         BlockPairs&) noexcept;
    void readQueuedRuns (UnisonVoiceState* states, const BlockSetup&, bool replacing = false) noexcept;
    /** readQueuedRuns of a replayed block (numVoices runs queued) whose voices all hold one master
        position: it is moved on once and given to each of them.
    */
    void readRunsSharingMaster (UnisonVoiceState* states, const BlockSetup&, bool replacing) noexcept;
    /** Clears the range of output the block covers, in every channel. */
    static void clearRange (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    /** Moves a voice's random drift on by one block (every voice but the first). */
    void walkDrift (int index, UnisonVoiceState&, float drift) noexcept;
    /** A voice's increment without drift, table samples per output sample. */
    static double voiceIncrementOf (const UnisonVoiceSettings&, const BlockSetup&) noexcept;

    /** What a block in which every voice hit the caches worked from. A block that finds the same gives
        every voice the pair, gain and weights of that block again: it queues the same runs at the
        voices' new phases and steps (drift changes a voice's step every block, not its pair)
        instead of working each voice out anew.
    */
    struct ReplayInputs
    {
        const WavetableGrid* table = nullptr;
        const UnisonVoiceState* states = nullptr;
        int numVoices = 0, frameLength = 0;
        double increment = 0.0;
        float levelOffset = 0.0f, overtoneLevel = 0.0f, position = 0.0f, spread = 0.0f;
        bool operator== (const ReplayInputs&) const = default;
    };

    struct BlockReplay
    {
        bool valid = false;
        ReplayInputs inputs;
        std::vector<UnisonVoiceSettings> settings;      // and each voice's settings; sized when prepared

        /** The cached pair each voice read, side by side: a replay checks them without the taps. */
        struct Pair
        {
            int slot = 0;
            std::uint64_t generation = 0;
            bool operator== (const Pair&) const = default;
        };

        std::vector<Pair> pairs;                        // sized when prepared

        // Worked out from the above when a block first replays it (sized when prepared):
        bool workedOut = false;
        std::vector<Pair> distinctPairs;                // each pair once (a unison mostly reads one or two)
        int numDistinctPairs = 0;
        std::vector<std::uint64_t> plainSteps;          // each voice's step without drift
        std::uint64_t wholeAtChange = notFound;         // the pair cache's changes when its pairs were all found whole
        static constexpr std::uint64_t notFound = ~std::uint64_t (0);
    };

    /** Whether the pairs a remembered block read are cached still: one has gone, some are not
        blended whole yet, or all are.
    */
    enum class ReplayedPairs { gone, inPart, whole };

    /** The parameters a held block is decided by, its numbers by their bits (-0 and 0 apart, a
        NaN the same as itself): what a replay checks (the increment, the level terms, the position
        and the spread) and what decides whether the voices run plainly (the per-sample buffers, the
        sync, the feedback and the phase modulation). Left out: where the voices' settings are
        (they are compared voice by voice, by their bits, as a replay takes its voices); the drift,
        the block's length and whether it writes over its output, read anew every block as a
        replay reads them; what only a voice that starts reads (the focus, the owner's phase and
        the master start: a replayed block starts none, every voice has started or it is not
        replayed); what only a synced or fed-back block reads; and the generator's states pointer,
        which the render never reads (it is handed its states apart, and compares those).
    */
    struct HeldParams
    {
        std::uint64_t increment = 0;
        const float* positionMod = nullptr;
        const float* levelMod = nullptr;
        const float* spreadMod = nullptr;
        const float* phaseMod = nullptr;
        const float* pitchMod = nullptr;
        std::uint32_t phaseModDepth = 0, levelOffset = 0, pitchRatio = 0, overtoneLevel = 0, position = 0, spread = 0,
                      feedbackAmount = 0;

        bool operator== (const HeldParams&) const = default;
    };

    static HeldParams heldParamsOf (const OscillatorBlockParams&) noexcept;

    /** The last block, when it replayed (into two channels, without a restart): what its whole
        set-up came from, beyond each voice's settings and the table (a new table forgets it), and
        the set-up worked out from it. A block that finds the same, right after a replayed block,
        replays at once with the set-up of that block (see replayHeldBlock).
    */
    struct HeldBlock
    {
        bool valid = false;
        const UnisonVoiceState* states = nullptr;
        int numVoices = 0;
        HeldParams params;
        double increment = 0.0;
        float voiceGain = 0.0f;
        // Whether every voice held one master position (its bits) when the block was noted: voices
        // started together. Only a render moves a voice's master position, and a replay moves all
        // of them to one value, so they keep sharing it from one held block to the next.
        bool mastersShared = false;
        std::uint64_t sharedMaster = 0;
        // The pass over its voices as takeHeldVoices sets it out, but for the voices' settings
        // (the block's own, set by each replay): the rest stays while the block does (what it
        // points into is sized only when prepared, which forgets the block).
        HeldVoices voices {};
    };
    /** Replays a block whose whole set-up is that of the block before, which replayed; false
        (nothing done) otherwise. Before anything else render() looks at: a held block asks nothing
        more of it.
    */
    [[gnu::noinline]] bool replayHeldBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples, const OscillatorBlockParams&,
                                            UnisonVoiceState* states, int numVoices, bool restart) noexcept;
    /** render() for every block that is not replayed at once. */
    [[gnu::noinline]] void renderBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                        const OscillatorBlockParams&, UnisonVoiceState* states, int numVoices, bool restart) noexcept;
    /** Notes what a block worked from when it replayed (and forgets the last one when it did not). */
    void noteHeldBlock (const juce::AudioBuffer<float>& output, const BlockSetup&, UnisonVoiceState* states, int numVoices) noexcept;

    ReplayInputs replayInputsOf (const UnisonVoiceState* states, const BlockSetup&, int numVoices) const noexcept;
    bool matchesBlockReplay (const UnisonVoiceState* states, const BlockSetup&, int numVoices) const noexcept;
    void rememberForReplay (const UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;
    /** The distinct pairs and plain steps of the remembered block, for its replays. */
    void workOutReplay (const BlockSetup&, int numVoices) noexcept;
    /** Queues every voice's run as the replayed block did, when it can; false (nothing done) otherwise. */
    bool queueReplay (UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;
    /** Queues every voice's run as the remembered block did, once the block is found to match it;
        false (nothing queued) when a pair it read has gone or a voice has not started.
    */
    bool queueReplayedRuns (UnisonVoiceState* states, const BlockSetup&, int numVoices) noexcept;

    /** One pass over a replayed block's voices: each voice's phase taken into its run and its drift
        walked (every voice but the first, drawing from draws) with its step worked out into its
        run, and with compareSettings its settings compared with the remembered block's by their
        bits; false when a voice has not started or (compared) its settings differ. The voices
        take their walked drifts at once, their drifts before kept in driftsBefore: a block that
        goes on to be worked out (false) has them put back, and walks them itself.
    */
    template <bool compareSettings>
    bool takeHeldVoices (const UnisonVoiceSettings* settings, UnisonVoiceState* states, int numVoices, float drift, int frameLength,
                         DriftDraws& draws) noexcept;
    /** The pass of takeHeldVoices over the voices, on the path chosen (see walkHeldVoices). */
    template <bool compareSettings>
    static bool walkHeldVoices (const HeldVoices&, float drift, int frameLength, DriftDraws&, bool wide) noexcept;
    /** Gives voices 1 to numVoices - 1 back the drifts that the walk moved them from. */
    static void putBackDrifts (const HeldVoices&, int numVoices) noexcept;
    /** Whether the pairs the remembered block read are cached still, and blended whole. */
    ReplayedPairs replayedPairsStand() noexcept;
    /** queueReplayedRuns once the voices are taken and their pairs found cached (pairs not gone). */
    void queueRunsAtTakenPhases (const BlockSetup&, int numVoices, ReplayedPairs pairs) noexcept;
    /** Leaves a voice as its run from a cached pair ended; the master moved on by advance (the
        block's samples times the master increment).
    */
    static void finishCachedRun (UnisonVoiceState&, int numSamples, double advance, double frameLength,
                                 const WrappedFrameReader::RunEnd&) noexcept;
    /** A plain run from a cached pair into the output, when the pair is cached for these taps
        already; false (nothing done) otherwise.
    */
    bool readCachedPair (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&,
                         std::uint64_t step, const FrameTaps&) noexcept;
    void readFromCachedPair (int index, const UnisonVoiceSettings&, UnisonVoiceState&, const BlockSetup&, std::uint64_t step) noexcept;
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
    FramePairCache ownPairCache;             // empty while it reads a shared cache
    int preparedVoices = 1;                  // the unison voices its own cache is prepared for
    std::shared_ptr<FramePairCache> sharedPairCache;      // read instead of its own when set
    std::vector<CachedTaps> voiceTaps;       // each voice's taps, cached while its level and the position stay
    std::array<LevelPair, numLevelPairs> levelPairs {};     // the last levels' frames, shared by the voices at them
    int nextLevelPair = 0;
    VoiceTaps uncachedTaps;                  // the taps of a voice beyond the prepared ones
    std::vector<WrappedFrameReader::AddingRun> queuedRuns;   // cache hits' runs queued in this block
    std::vector<int> queuedVoices;                           // and whose they are
    std::vector<float> driftsBefore;                         // a replayed block's voices' drifts before its walk
    MovingPositionRuns movingRuns;                           // kept for a position moving every block
    int numQueuedRuns = 0;
    BlockReplay blockReplay;
    HeldBlock heldBlock;
    bool replayed = false;
    std::array<Correction, maxCorrectionsPerBlock> corrections {};
    int numCorrections = 0;
    StepEventPlayer events { numStepEventSlots, maxResidualLength };
    int startedResidualLength = 0;
    SeededRandom random;
};
