#include "dsp/OscillatorRenderState.h"

#include "core/dsp/RenderCaches.h"
#include "dsp/BandLimitedSteps.h"
#include "dsp/CubicFrameReader.h"
#include "dsp/PhaseWrap.h"
#include "dsp/WrappedFrameReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if (defined (__GNUC__) || defined (__clang__)) && defined (__x86_64__)
 #include <immintrin.h>
 #include "core/dsp/ProcessorFeatures.h"
 #define MORVEL_HELD_WALK_AVX2 1
 // AVX2 only, never FMA: a fused multiply-add would give other bits than the walk of one voice.
 #define MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_HELD_WALK_AVX2 0
#endif

// The steps of a voice's queued run, taken into the loop over the block's voices; what a voice
// needs only now and then kept out of it.
#if defined (__GNUC__) || defined (__clang__)
 #define MORVEL_VOICE_STEP_INLINE __attribute__ ((always_inline))
 #define MORVEL_VOICE_STEP_OUT_OF_LINE __attribute__ ((noinline))
#else
 #define MORVEL_VOICE_STEP_INLINE
 #define MORVEL_VOICE_STEP_OUT_OF_LINE
#endif

namespace
{
    constexpr double fixedOne = 4294967296.0;                 // 2^32: one table sample in 32.32
    constexpr int minVoicesInLanes = 3;                       // a held walk's fewest voices in vector lanes

    std::uint64_t toFixed (double samples) noexcept
    {
        return (std::uint64_t) (std::int64_t) (samples * fixedOne);
    }

    float finiteOr (float value, float fallback) noexcept    { return std::isfinite (value) ? value : fallback; }

    /** Asks for the cache lines of count items from first (a hint: nothing is read). */
    template <typename Item>
    void prefetchRenderStateLines (const Item* first, std::size_t count) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        constexpr std::uintptr_t lineBytes = 64;
        const auto start = reinterpret_cast<std::uintptr_t> (first);
        const auto end = start + count * sizeof (Item);

        // Two lines a step: a hint for the line past the end is harmless (a prefetch never faults).
        for (auto line = start; line < end; line += 2 * lineBytes)
        {
            __builtin_prefetch (reinterpret_cast<const void*> (line));
            __builtin_prefetch (reinterpret_cast<const void*> (line + lineBytes));
        }
       #else
        (void) first;
        (void) count;
       #endif
    }

    /** A unison voice's share of the left channel at a stereo spread (the right gets the rest). */
    float leftWeightOf (float spread, float pan) noexcept    { return (1.0f - spread * pan) * 0.5f; }

    /** The four read indices around a 32.32 phase and its fraction. */
    struct CubicIndices
    {
        int i0, i1, i2, i3;
        float t;
    };

    inline CubicIndices cubicIndicesAt (std::uint64_t phase, int mask) noexcept
    {
        const auto i = (int) ((phase >> 32) & (std::uint64_t) mask);
        return { (i - 1) & mask, i, (i + 1) & mask, (i + 2) & mask, CubicFrameReader::fractionOf (phase) };
    }

    /** A cubic read of one frame. */
    inline float readFrame (const float* frame, std::uint64_t phase, int mask) noexcept
    {
        const auto k = cubicIndicesAt (phase, mask);
        return CubicFrameReader::cubic (frame[k.i0], frame[k.i1], frame[k.i2], frame[k.i3], k.t);
    }

    /** A frame's sample between two corners by a fraction. */
    inline float frameLerp (float from, float to, float fraction) noexcept
    {
        return from + (to - from) * fraction;
    }

    /** The corners of a table position that changes every sample, at one voice's level blend: the
        same blend, in the same order of operations, as the block's fixed taps.
    */
    struct MovingPositionReader
    {
        const float* lowerLevel;       // frame 0 of the lower and the upper level
        const float* upperLevel;
        std::size_t frameLength;
        int frameCount;
        int mask;
        float levelFraction;

        float read (float position, std::uint64_t phase) const noexcept
        {
            const auto x = position >= 0.0f ? std::min (position, 1.0f) : 0.0f;     // NaN reads frame 0
            const auto f = (float) (frameCount - 1) * x;
            const auto lowerFrame = std::min ((int) f, frameCount - 1);
            const auto upperFrame = std::min (lowerFrame + 1, frameCount - 1);
            const auto df = f - (float) lowerFrame;
            const auto dl = levelFraction;

            const auto* a = lowerLevel + (std::size_t) lowerFrame * frameLength;
            const auto* b = upperLevel + (std::size_t) lowerFrame * frameLength;
            const auto* c = lowerLevel + (std::size_t) upperFrame * frameLength;
            const auto* d = upperLevel + (std::size_t) upperFrame * frameLength;

            const auto k = cubicIndicesAt (phase, mask);

            const auto at = [&] (int index)
            {
                const auto lower = frameLerp (a[index], c[index], df);
                return WrappedFrameReader::blendedPoint (lower, frameLerp (b[index], d[index], df) - lower, dl);
            };

            return CubicFrameReader::cubic (at (k.i0), at (k.i1), at (k.i2), at (k.i3), k.t);
        }
    };

    /** The bound of a unison voice's drift. */
    float driftLimitOf (float drift) noexcept                { return 0.001f * std::abs (drift); }

    /** A voice's drift moved on by one block, by a draw of [0, 1) from the generator. */
    float walkedDrift (float driftValue, float drift, float limit, double draw) noexcept
    {
        return juce::jlimit (-limit, limit, driftValue + (float) ((draw - 0.5) * 1.0e-4) * drift);
    }

    /** walkedDrift's clamp written as the comparisons that give it (a single maximum and minimum):
        the same value for every input, NaN included. The draw comes as OscillatorRenderState::DriftDraws
        gives it.
    */
    inline float clampedDriftWalk (float driftValue, float drift, float limit, double drawStep) noexcept
    {
        const auto walked = driftValue + (float) drawStep * drift;
        const auto low = -limit;
        const auto aboveLow = walked < low ? low : walked;
        return limit < aboveLow ? limit : aboveLow;
    }

    /** What a drifting voice adds to its step: its drift (radians a sample) in table samples,
        32.32, toFixed (frameLength * driftValue / 2 pi), from the frame's length in 32.32
        (frameLength * 2^32). A scale by a power of two changes no rounding on the way (nothing
        here comes near the ends of a double's range), so the scale by 2^32 is taken into the
        length instead of costing each voice a multiply of its own.
    */
    std::uint64_t driftStepOf (double fixedFrameLength, float driftValue) noexcept
    {
        return (std::uint64_t) (std::int64_t) (fixedFrameLength * driftValue / juce::MathConstants<double>::twoPi);
    }

    /** The bits in which 16-byte lanes differ from the kept ones, gathered lane by lane: memcmp's
        answer for a few dozen bytes, without a library call.
    */
    class DifferingBits
    {
    public:
        void addLane (const void* lane, const void* kept) noexcept
        {
           #if MORVEL_CUBIC_READER_SSE2
            differing = _mm_or_si128 (differing, _mm_xor_si128 (_mm_loadu_si128 (static_cast<const __m128i*> (lane)),
                                                                _mm_loadu_si128 (static_cast<const __m128i*> (kept))));
           #else
            std::uint64_t a[2], b[2];
            std::memcpy (a, lane, sizeof (a));
            std::memcpy (b, kept, sizeof (b));
            differing |= (a[0] ^ b[0]) | (a[1] ^ b[1]);
           #endif
        }

        /** A voice's settings are one lane. */
        void add (const UnisonVoiceSettings& settings, const UnisonVoiceSettings& kept) noexcept
        {
            static_assert (std::is_trivially_copyable_v<UnisonVoiceSettings> && sizeof (UnisonVoiceSettings) == 2 * sizeof (std::uint64_t));
            addLane (&settings, &kept);
        }

        bool none() const noexcept
        {
           #if MORVEL_CUBIC_READER_SSE2
            return _mm_movemask_epi8 (_mm_cmpeq_epi8 (differing, _mm_setzero_si128())) == 0xffff;
           #else
            return differing == 0;
           #endif
        }

    private:
       #if MORVEL_CUBIC_READER_SSE2
        __m128i differing = _mm_setzero_si128();
       #else
        std::uint64_t differing = 0;
       #endif
    };

    std::uint32_t bitsOf (float value) noexcept          { return std::bit_cast<std::uint32_t> (value); }

    /** The step-table level of sync corrections for a master increment. */
    float correctionLevel (const OscillatorBlockParams& p, double increment) noexcept
    {
        const auto level = p.overtoneLevel - std::log2 (std::max (increment, 1.0e-6)) - 3.25 + p.levelOffset;
        return (float) juce::jlimit (0.0, 9.0, std::isfinite (level) ? level : 0.0);
    }
}

//==============================================================================
/** SeededRandom's draws as the drift walks take them, (draw - 0.5) * 1e-4, for the many voices of
    held blocks: the generator's 48 bits are held at the top of a word, its top bit flipped. A step
    of the generator is then one multiply and one add (the wrap at 2^48 is the word's own, and the
    flipped bit stays flipped, the multiplier being odd), and the word's top 32 bits, read as a
    signed number, are the draw less a half in units of 2^-32, exactly.

    Many steps at once are one multiply and one add as well (jumpOf): a walk of many voices works
    out each voice's word straight from the word before the walk.
*/
class OscillatorRenderState::DriftDraws
{
public:
    explicit DriftDraws (const SeededRandom& generator) noexcept
        : word (((std::uint64_t) generator.getSeed() << 16) ^ topBit) {}

    /** (nextDouble() - 0.5) * 1e-4, the same bits: the scale by 2^-32 is exact either way. */
    double next() noexcept
    {
        word = word * multiplier + addend;
        return drawOf (word);
    }

    /** The draw a word gives. */
    static double drawOf (std::uint64_t drawnWord) noexcept   { return (double) ((std::int64_t) drawnWord >> 32) * scale; }

    /** Leaves the generator where these draws left it. */
    void leave (SeededRandom& generator) const noexcept     { generator.setSeed ((juce::int64) ((word ^ topBit) >> 16)); }

    /** The word after the draws so far, for walks that work out many draws at once. */
    std::uint64_t getWord() const noexcept                  { return word; }
    void setWord (std::uint64_t newWord) noexcept           { word = newWord; }

    /** What numDraws steps do to a word: word * multiplier + addend (mod 2^64). */
    struct Jump
    {
        std::uint64_t multiplier, addend;
    };

    static constexpr Jump jumpOf (int numDraws) noexcept
    {
        Jump jump { 1, 0 };

        for (int i = 0; i < numDraws; ++i)
            jump = { jump.multiplier * multiplier, jump.addend * multiplier + addend };

        return jump;
    }

    static constexpr double scale = 1.0e-4 / 4294967296.0;

private:
    static constexpr std::uint64_t topBit = std::uint64_t (1) << 63;
    static constexpr std::uint64_t multiplier = SeededRandom::multiplier, addend = SeededRandom::addend << 16;
    std::uint64_t word;
};

struct OscillatorRenderState::BlockSetup
{
    const OscillatorBlockParams& params;
    float* left;
    float* right;                // null for a one-channel output
    int numSamples;
    int frameLength;
    int frameCount;
    bool sync;
    double increment;            // master increment, table samples per output sample
    double ratioSync;
    float voiceGain;
    float feedbackScale;
    bool saturator;
    bool restart;
    bool plainRuns;              // one segment into a stereo output, nothing to do per sample
    bool caches;                 // RenderCaches: cached pairs and taps, and block replays, may be used
};

OscillatorRenderState::OscillatorRenderState()
{
    getBandLimitedSteps();      // built here, never first on the audio thread
    prepare (512);
}

void OscillatorRenderState::prepare (int maxBlockSize, int maxVoices)
{
    scratch.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
    blendedFrame.assign (2 * (size_t) WavetableGrid::defaultSamplesPerFrame, 0.0f);
    preparedVoices = std::max (1, maxVoices);

    // Its own pairs only while it reads no shared cache: unread, they would only hold memory.
    if (sharedPairCache != nullptr)
        ownPairCache.release();
    else
        ownPairCache.prepare (preparedVoices);

    voiceTaps.assign ((size_t) std::max (1, maxVoices), CachedTaps {});
    queuedRuns.assign ((size_t) std::max (1, maxVoices), WrappedFrameReader::AddingRun {});
    queuedVoices.assign ((size_t) std::max (1, maxVoices), 0);
    numQueuedRuns = 0;
    blockReplay.settings.assign ((size_t) std::max (1, maxVoices), UnisonVoiceSettings {});
    blockReplay.pairs.assign ((size_t) std::max (1, maxVoices), BlockReplay::Pair {});
    blockReplay.distinctPairs.assign ((size_t) std::max (1, maxVoices), BlockReplay::Pair {});
    blockReplay.numDistinctPairs = 0;
    blockReplay.plainSteps.assign ((size_t) std::max (1, maxVoices), 0);
    driftsBefore.assign ((size_t) std::max (1, maxVoices), 0.0f);
    blockReplay.valid = false;
    heldBlock.valid = false;
    movingRuns.prepare (std::max (1, maxVoices));
}

void OscillatorRenderState::shareFramePairs (std::shared_ptr<FramePairCache> shared)
{
    sharedPairCache = std::move (shared);

    if (sharedPairCache != nullptr)
        ownPairCache.release();
    else if (ownPairCache.getNumSlots() == 0)
        ownPairCache.prepare (preparedVoices);

    forgetPairSlots();
}

void OscillatorRenderState::forgetBlendedFrames() noexcept
{
    // Pairs are known by the addresses of their frames: with another table, none is kept.
    framePairs().forget();

    for (auto& cached : voiceTaps)
        cached.valid = false;

    forgetPairSlots();
}

void OscillatorRenderState::forgetPairSlots() noexcept
{
    for (auto& cached : voiceTaps)
        cached.pairSlot = -1;

    levelPairs.fill ({});
    blockReplay.valid = false;
    heldBlock.valid = false;
}

void OscillatorRenderState::setRandomSeed (juce::int64 seed) noexcept
{
    // splitmix64 finaliser: the random generator's first values follow small seeds too closely.
    auto z = (std::uint64_t) seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    random.setSeed ((juce::int64) (z ^ (z >> 31)));
}

int OscillatorRenderState::residualLengthForLevel (float level) noexcept
{
    if (! (level >= 0.0f))
        return getBandLimitedSteps()[0].length;

    return getBandLimitedSteps()[(size_t) std::min (9, (int) level)].length;
}

//==============================================================================
float OscillatorRenderState::FrameTaps::sampleAt (int index) const noexcept
{
    const auto lower = lowerAt (index);
    return WrappedFrameReader::blendedPoint (lower, upperAt (index) - lower, levelFraction);
}

OscillatorRenderState::LevelBlend OscillatorRenderState::levelBlendFor (float levelPosition) const noexcept
{
    const auto lambda = std::max (finiteOr (levelPosition, 0.0f), 0.0f);
    const auto lower = juce::jlimit (0, WavetableGrid::numLevels - 1, (int) lambda);
    const auto upper = std::min (lower + 1, WavetableGrid::numLevels - 1);
    return { lower, upper, juce::jlimit (0.0f, 1.0f, lambda - (float) lower) };
}

OscillatorRenderState::FrameTaps OscillatorRenderState::tapsFor (float position, const LevelBlend& level) const noexcept
{
    const auto x = position >= 0.0f ? std::min (position, 1.0f) : 0.0f;     // NaN reads frame 0
    const auto f = (float) (table->frameCount - 1) * x;
    const auto lowerFrame = std::min ((int) f, table->frameCount - 1);
    const auto upperFrame = std::min (lowerFrame + 1, table->frameCount - 1);

    FrameTaps taps;
    taps.lowerLevel[0] = table->getFrame (level.lower, lowerFrame);
    taps.lowerLevel[1] = table->getFrame (level.lower, upperFrame);
    taps.upperLevel[0] = table->getFrame (level.upper, lowerFrame);
    taps.upperLevel[1] = table->getFrame (level.upper, upperFrame);
    taps.frameFraction = f - (float) lowerFrame;
    taps.levelFraction = level.fraction;
    return taps;
}

const OscillatorRenderState::VoiceTaps& OscillatorRenderState::tapsOf (int voice, float levelPosition, float position) noexcept
{
    // A held note's voice reads from the same taps block after block: they are worked out again
    // only when its level or the position changes.
    if (voice < (int) voiceTaps.size() && RenderCaches::areEnabled())
    {
        auto& cached = voiceTaps[(size_t) voice];

        if (cached.valid && cached.inputs == TapsInputs { levelPosition, position })
            return cached.taps;

        return workOutTaps (cached, levelPosition, position);
    }

    uncachedTaps.level = levelBlendFor (levelPosition);
    uncachedTaps.taps = tapsFor (position, uncachedTaps.level);
    return uncachedTaps;
}

const OscillatorRenderState::VoiceTaps& OscillatorRenderState::workOutTaps (CachedTaps& cached, float levelPosition,
                                                                            float position) noexcept
{
    cached.taps.level = levelBlendFor (levelPosition);
    cached.taps.taps = tapsFor (position, cached.taps.level);
    cached.inputs = { levelPosition, position };
    cached.valid = true;
    cached.pairSlot = -1;
    return cached.taps;
}

float OscillatorRenderState::readCubic (const FrameTaps& taps, std::uint64_t phase) const noexcept
{
    const auto k = cubicIndicesAt (phase, table->samplesPerFrame - 1);
    return CubicFrameReader::cubic (taps.sampleAt (k.i0), taps.sampleAt (k.i1), taps.sampleAt (k.i2), taps.sampleAt (k.i3), k.t);
}

const float* OscillatorRenderState::blendForSegment (const FrameTaps& taps, const BlockSetup& setup, std::uint64_t phase,
                                                     std::uint64_t step, int length) noexcept
{
    const auto frameLength = setup.frameLength;

    if (! taps.isSet() || frameLength > (int) blendedFrame.size())
        return nullptr;

    // Offsets (phase modulation, feedback) and pitch curves may read anywhere in the frame; otherwise only the
    // samples between the segment's first and last read are needed.
    const auto& p = setup.params;
    const auto offsets = setup.feedbackScale != 0.0f || (p.phaseMod != nullptr && p.phaseModDepth != 0.0f)
                      || p.pitchMod != nullptr;
    const auto first = phase >> 32;
    const auto last = (phase + (std::uint64_t) (length - 1) * step) >> 32;
    const auto span = offsets || last < first ? (std::uint64_t) frameLength
                                              : std::min ((std::uint64_t) frameLength, last - first + 4);

    // Blending costs one pass over the span; reading the corners directly costs four per sample.
    if (span > (std::uint64_t) length * 16)
        return nullptr;

    const auto mask = frameLength - 1;
    auto* out = blendedFrame.data();

    const auto blendRun = [&] (int from, int count)
    {
        for (int n = from; n < from + count; ++n)
            out[n] = taps.sampleAt (n);
    };

    const auto start = (int) ((first - 1) & (std::uint64_t) mask);
    const auto total = (int) span;
    const auto firstRun = std::min (total, frameLength - start);
    blendRun (start, firstRun);

    if (firstRun < total)
        blendRun (0, total - firstRun);

    return out;
}

//==============================================================================
void OscillatorRenderState::renderBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                         const OscillatorBlockParams& p, UnisonVoiceState* states, int numVoices, bool restart) noexcept
{
    numCorrections = 0;
    replayed = false;
    framePairs().startRender();

    if (table == nullptr || ! table->ready || ! table->hasSamples() || output.getNumChannels() == 0
        || states == nullptr || p.voiceSettings == nullptr || numSamples <= 0
        || ! juce::isPowerOfTwo (table->samplesPerFrame))
    {
        heldBlock.valid = false;

        if (p.replacesOutput)
            clearRange (output, startSample, numSamples);

        return;
    }

    numSamples = std::min ({ numSamples, getMaxBlockSize(), output.getNumSamples() - startSample });
    numVoices = std::max (1, numVoices);

    // Channels past the two it writes hold nothing of the block.
    if (p.replacesOutput)
        for (int c = 2; c < output.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (output.getWritePointer (c, startSample), numSamples);

    {
        // Between two blocks of this oscillator the other voices' wave data pass through the
        // caches: what every voice's step reads is asked for at once, so the misses overlap
        // instead of coming one after the other as the voices are walked. These are what every
        // block here reads (a held block replays before it comes here); the voices' taps are
        // asked for only when the block is not a replay.
        const auto voices = (std::size_t) numVoices;
        prefetchRenderStateLines (states, voices);
        prefetchRenderStateLines (p.voiceSettings, voices);
        prefetchRenderStateLines (queuedRuns.data(), std::min (voices, queuedRuns.size()));
    }

    auto increment = std::isfinite (p.increment) ? juce::jlimit (0.0, (double) table->samplesPerFrame * 0.5, p.increment) : 0.0;
    const auto sync = p.pitchRatio > 1.001f && increment > 0.0;
    const auto feedback = finiteOr (p.feedbackAmount, 0.0f);

    // Every voice may run plainly into a stereo output: one segment, nothing to do per sample.
    const auto plainRuns = ! sync && output.getNumChannels() > 1 && p.spreadMod == nullptr && p.positionMod == nullptr
                           && feedback == 0.0f && ! (p.phaseMod != nullptr && p.phaseModDepth != 0.0f) && p.pitchMod == nullptr;

    const auto caches = RenderCaches::areEnabled();

    const BlockSetup setup { p,
                             output.getWritePointer (0, startSample),
                             output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr,
                             numSamples,
                             table->samplesPerFrame,
                             table->frameCount,
                             sync,
                             increment,
                             sync ? std::max ((double) p.pitchRatio, 1.0) : 1.0,
                             0.5f / std::sqrt ((float) numVoices),
                             (float) table->samplesPerFrame / 1200.0f * feedback,
                             feedback != 0.0f,
                             restart,
                             plainRuns,
                             caches };

    startedResidualLength = 0;

    // Runs from cached pairs are queued and read together; the queue is read before any other
    // voice adds itself, so every voice adds into the output in its turn.
    numQueuedRuns = 0;

    replayed = queueReplay (states, setup, numVoices);

    // A position or a pitch moving every block while nothing else does: the kept block's runs at
    // the new pairs and steps, every voice queued before any is read.
    const auto queuesRuns = ! replayed && plainRuns && caches;     // every voice walked by queuePairRuns

    if (queuesRuns)
        prefetchRenderStateLines (voiceTaps.data(), std::min ((std::size_t) numVoices, voiceTaps.size()));

    const auto keptRuns = queuesRuns && queueMovingPositionRuns (states, setup, numVoices);

    // A replayed block's first queued run writes its samples, and so does a block of kept runs;
    // any other block adds every voice to the range, cleared first.
    const auto replacing = p.replacesOutput && (replayed || keptRuns);

    if (p.replacesOutput && ! replacing)
        clearRange (output, startSample, numSamples);

    if (! replayed)
    {
        auto allQueued = plainRuns;

        if (queuesRuns && ! keptRuns)
            allQueued = queuePairRuns (states, setup, numVoices);

        for (int j = queuesRuns ? numVoices : 0; j < numVoices; ++j)
        {
            const auto& settings = p.voiceSettings[j];
            auto& state = states[j];
            const auto voiceStep = stepVoice (j, settings, state, setup);

            allQueued = false;
            readQueuedRuns (states, setup);
            renderVoice (j, settings, state, setup, voiceStep);
        }

        if (allQueued)
        {
            rememberForReplay (states, setup, numVoices);
        }
        else
        {
            blockReplay.valid = false;
            movingRuns.forget();         // its voices rendered otherwise: a kept block no longer stands for them
        }
    }

    readQueuedRuns (states, setup, replacing);
    noteHeldBlock (output, setup, states, numVoices);

    queueStepEvents();

    if (sync || events.getNumActive() > 0)
        events.play (setup.left, setup.right, numSamples);
}

//==============================================================================
void OscillatorRenderState::startVoice (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup) noexcept
{
    const auto& p = setup.params;
    const auto frameLength = (double) setup.frameLength;
    const auto focus = (double) juce::jlimit (0.0f, 1.0f, finiteOr (p.focus, 0.0f));
    const auto base = s.startPhase != 0.0f ? (double) s.startPhase / 360.0 : index * 0.137 + 0.267;

    // A random tenth of a cycle on top of the restart point keeps unison voices from locking.
    v.startFraction = (1.0 - focus) * (base + 0.1 * random.nextDouble());

    const auto startPosition = (double) s.ratio * p.masterStart + frameLength * (1.0 - focus) * base;
    v.phase = toFixed (std::isfinite (startPosition) ? wrapInto (startPosition, frameLength) : 0.0);
    v.detuneOffset = 0.0;
    v.driftValue = index > 0 ? (float) ((random.nextDouble() - 0.5) * 1.0e-4) : 0.0f;
    v.lastOutput = v.feedbackState = 0.0f;
    v.crossfadeOnSync = false;
    v.fadePosition = 1.0f;
    v.previousOutputs[0] = v.previousOutputs[1] = 0.0f;

    if (setup.sync)
    {
        const auto level = p.overtoneLevel - std::log2 (std::max ((double) p.baseIncrement, 1.0e-6)) - 3.25 + p.levelOffset;
        auto residual = residualLengthForLevel ((float) level);

        if (residual <= 0)
            residual = 400;

        const auto syncedCycle = frameLength / (std::max ((double) p.pitchRatio, 1.0) * (double) p.baseIncrement * (double) s.ratio);
        v.crossfadeOnSync = residual / syncedCycle >= 1.5;   // the residual would outlast 1.5 synced cycles
        startedResidualLength = residual;
    }

    v.masterPosition = std::isfinite (p.masterStart) ? wrapInto (p.masterStart, frameLength) : 0.0;
}

MORVEL_VOICE_STEP_INLINE OscillatorRenderState::VoiceStep OscillatorRenderState::stepVoice (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v,
                                                                    const BlockSetup& setup) noexcept
{
    if (setup.restart)
        v.phase = UnisonVoiceState::notStarted;

    if (! v.hasStarted())
        startVoice (index, s, v, setup);

    const auto voiceStep = driftedStep (index, s, v, setup);

    // A held note keeps its increment from block to block: its octave is worked out once.
    if (voiceStep.increment != v.octaveIncrement || ! setup.caches)
    {
        v.octaveIncrement = voiceStep.increment;
        v.incrementOctave = incrementOctaveOf (index, voiceStep.increment, setup);
    }

    return voiceStep;
}

MORVEL_VOICE_STEP_OUT_OF_LINE float OscillatorRenderState::incrementOctaveOf (int index, double increment, const BlockSetup& setup) noexcept
{
    // The oscillators sharing the pairs mostly step their voices alike: the first one's octaves.
    return setup.caches ? framePairs().incrementOctaves().octaveFor (index, increment) : IncrementOctaves::octaveOf (increment);
}

MORVEL_VOICE_STEP_INLINE OscillatorRenderState::VoiceStep OscillatorRenderState::driftedStep (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v,
                                                                     const BlockSetup& setup) noexcept
{
    const auto drift = finiteOr (setup.params.drift, 0.0f);
    walkDrift (index, v, drift);

    const auto voiceIncrement = voiceIncrementOf (s, setup);
    auto step = toFixed (voiceIncrement);

    if (index > 0 && drift > 0.0f)
        step += driftStepOf ((double) setup.frameLength * fixedOne, v.driftValue);

    return { step, voiceIncrement };
}

double OscillatorRenderState::voiceIncrementOf (const UnisonVoiceSettings& s, const BlockSetup& setup) noexcept
{
    const auto ratio = std::isfinite (s.ratio) ? std::max (0.0, (double) s.ratio) : 0.0;
    return std::min (ratio * setup.increment * setup.ratioSync, (double) setup.frameLength * 0.5);
}

void OscillatorRenderState::walkDrift (int index, UnisonVoiceState& v, float drift) noexcept
{
    if (index > 0)
        v.driftValue = walkedDrift (v.driftValue, drift, driftLimitOf (drift), random.nextDouble());
}

bool OscillatorRenderState::mayReadCachedPair (int index, const UnisonVoiceState& v, const BlockSetup& setup) const noexcept
{
    // A plain run (see setup.plainRuns) of a voice with a cached pair, its own gain throughout
    // and no crossfade running.
    return index < (int) voiceTaps.size() && ! (index > 0 && setup.params.levelMod != nullptr)
           && ! (v.crossfadeOnSync && ! (v.fadePosition >= 1.0f));
}

bool OscillatorRenderState::queuePairRuns (UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    BlockPairs block;
    auto allQueued = true;

    for (int j = 0; j < numVoices; ++j)
    {
        const auto& settings = setup.params.voiceSettings[j];
        auto& state = states[j];
        const auto voiceStep = stepVoice (j, settings, state, setup);

        if (queuePairRun (j, settings, state, setup, voiceStep.step, block))
            continue;

        allQueued = false;
        blendReadSpans (block);
        readQueuedRuns (states, setup);
        renderVoice (j, settings, state, setup, voiceStep);
    }

    blendReadSpans (block);
    noteMovingPositionRuns (states, setup, numVoices, allQueued);
    return allQueued;
}

void OscillatorRenderState::MovingPositionRuns::prepare (int maxVoices)
{
    settings.assign ((size_t) maxVoices, UnisonVoiceSettings {});
    voices.assign ((size_t) maxVoices, Voice {});
    numQueuedBlocks = 0;
    forget();
}

OscillatorRenderState::MovingPositionInputs OscillatorRenderState::movingPositionInputsOf (const UnisonVoiceState* states,
                                                                                          const BlockSetup& setup,
                                                                                          int numVoices) const noexcept
{
    // A voice's plain step and level position come from its ratio, the master increment (plain
    // runs have no sync) and the frame length, its level blend from that and the level terms;
    // its gain and weights from its gain and pan, the voice count and the spread. The increment
    // is not kept: the steps and level fractions are worked out anew when it moves.
    const auto& p = setup.params;
    return { table, states, numVoices, setup.frameLength, p.levelOffset, p.overtoneLevel, p.spread };
}

void OscillatorRenderState::noteMovingPositionRuns (const UnisonVoiceState* states, const BlockSetup& setup, int numVoices,
                                                    bool allQueued) noexcept
{
    auto& kept = movingRuns;
    const auto inputs = movingPositionInputsOf (states, setup, numVoices);

    // Only a block that worked from what the block before it did is kept: a pitch moving every
    // block notes its inputs and keeps nothing.
    const auto steady = kept.noted && inputs == kept.inputs;
    kept.inputs = inputs;
    kept.noted = allQueued;
    kept.valid = false;

    if (! allQueued || ! steady || setup.params.levelMod != nullptr || numVoices > (int) kept.voices.size()
        || numVoices > (int) voiceTaps.size())
        return;

    // Every voice was queued, in order: its run and taps are this block's.
    kept.numLevels = 0;

    for (int j = 0; j < numVoices; ++j)
    {
        const auto& level = voiceTaps[(size_t) j].taps.level;
        int k = 0;

        while (k < kept.numLevels && ! (kept.levels[(size_t) k].lower == level.lower && kept.levels[(size_t) k].upper == level.upper))
            ++k;

        if (k == kept.numLevels)
        {
            if (k == numLevelPairs)
                return;

            kept.levels[(size_t) k] = level;
            kept.firstVoices[(size_t) k] = j;
            ++kept.numLevels;
        }

        const auto& cached = voiceTaps[(size_t) j];
        kept.lastVoices[(size_t) k] = j;
        kept.voices[(size_t) j] = { toFixed (voiceIncrementOf (setup.params.voiceSettings[j], setup)), k,
                                    cached.inputs.levelPosition, cached.taps.taps.levelFraction };
    }

    std::copy (setup.params.voiceSettings, setup.params.voiceSettings + numVoices, kept.settings.begin());
    kept.incrementBits = std::bit_cast<std::uint64_t> (setup.increment);
    kept.valid = true;
}

bool OscillatorRenderState::queueMovingPositionRuns (UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    const auto& p = setup.params;
    auto& kept = movingRuns;

    if (! kept.valid || setup.restart || p.levelMod != nullptr || ! (movingPositionInputsOf (states, setup, numVoices) == kept.inputs)
        || std::memcmp (p.voiceSettings, kept.settings.data(), (size_t) numVoices * sizeof (UnisonVoiceSettings)) != 0)
        return false;

    // Every voice has started (one reset since starts anew).
    for (int j = 0; j < numVoices; ++j)
        if (! states[j].hasStarted())
            return false;

    // A pitch that moved: every voice's step and level fraction at the new increment.
    if (std::bit_cast<std::uint64_t> (setup.increment) != kept.incrementBits && ! moveKeptPitch (states, setup, numVoices))
        return false;

    // The pairs this position gives at the kept levels, in the order the voices first read them.
    // The second level's look-up may take the place that kept the first one's pair, so the first
    // is copied before it (as it is: nothing cleared first, as every block of a moving position
    // comes here).
    static_assert (numLevelPairs == 2);
    const auto position = finiteOr (p.position, 0.5f);
    const auto* firstFound = kept.numLevels > 0 ? levelPairFor (kept.levels[0], position, setup.frameLength) : nullptr;

    if (kept.numLevels > 0 && firstFound == nullptr)
        return false;

    const auto first = firstFound != nullptr ? *firstFound : LevelPair {};
    std::array<const LevelPair*, numLevelPairs> pairs { &first, nullptr };

    if (kept.numLevels > 1)
    {
        pairs[1] = levelPairFor (kept.levels[1], position, setup.frameLength);

        if (pairs[1] == nullptr)
            return false;
    }

    auto& cache = framePairs();
    std::array<const float*, numLevelPairs> stored {};
    std::array<bool, numLevelPairs> whole {};
    std::array<std::uint64_t, numLevelPairs> spans {};

    for (int k = 0; k < kept.numLevels; ++k)
    {
        stored[(size_t) k] = cache.storedPair (pairs[(size_t) k]->slot);
        whole[(size_t) k] = cache.blendedPair (pairs[(size_t) k]->slot) != nullptr;
    }

    // Each voice's drift walked and its step worked out as stepVoice does (the generator walked
    // in a local copy), its run queued at its pair, and its taps left as queuePairRun leaves new
    // ones. Every block since the kept one queued every voice in order with the same inputs: a
    // run's level fraction, gain and weights stand, and it reads as voice j.
    const auto drift = finiteOr (p.drift, 0.0f);
    const auto limit = driftLimitOf (drift);
    const auto fixedLength = (double) setup.frameLength * fixedOne;
    const auto numSamples = setup.numSamples;
    const auto* keptVoices = kept.voices.data();
    auto* runs = queuedRuns.data();
    auto* taps = voiceTaps.data();
    DriftDraws draws (random);

    for (int j = 0; j < numVoices; ++j)
    {
        auto& v = states[j];
        const auto voice = keptVoices[j];
        auto step = voice.plainStep;

        if (j > 0)
        {
            const auto driftValue = clampedDriftWalk (v.driftValue, drift, limit, draws.next());
            v.driftValue = driftValue;

            if (drift > 0.0f)
                step += driftStepOf (fixedLength, driftValue);
        }

        const auto k = (size_t) voice.level;
        const auto phase = v.phase;

        if (! whole[k])
            spans[k] |= FramePairCache::spansRead (phase, step, numSamples);

        auto& run = runs[j];
        run.wrapped = stored[k];
        run.levelFraction = voice.levelFraction;
        run.phase = phase;
        run.step = step;

        auto& cached = taps[j];
        static_cast<FramePair&> (cached.taps.taps) = pairs[k]->frames;
        cached.taps.taps.levelFraction = voice.levelFraction;
        cached.taps.level.fraction = voice.levelFraction;
        cached.inputs = { voice.levelPosition, position };
        cached.pairSlot = pairs[k]->slot;
        cached.pairGeneration = pairs[k]->generation;
    }

    if (numVoices > 1)
        draws.leave (random);

    numQueuedRuns = numVoices;
    ++kept.numQueuedBlocks;

    // Marked as used in the order the voices' own look-ups would leave them (a pair blended whole
    // last by its last voice, one being blended by its first), then blended where they read.
    const auto lastUse = [&] (int k) { return whole[(size_t) k] ? kept.lastVoices[(size_t) k] : kept.firstVoices[(size_t) k]; };
    const auto later = kept.numLevels == 2 && lastUse (0) > lastUse (1) ? 0 : 1;

    for (int k = 0; k < kept.numLevels; ++k)
        if (k != later)
            cache.markUsed (pairs[(size_t) k]->slot);

    if (later < kept.numLevels)
        cache.markUsed (pairs[(size_t) later]->slot);

    for (int k = 0; k < kept.numLevels; ++k)
        if (! whole[(size_t) k])
            cache.blendSpans (pairs[(size_t) k]->slot, spans[(size_t) k]);

    return true;
}

bool OscillatorRenderState::moveKeptPitch (UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    // As stepVoice and queuePairRun work each voice out: its increment without drift, its octave
    // (kept for the oscillators sharing the pairs), its level position and blend. The voice stays
    // at the kept levels, or the kept block no longer stands for it.
    const auto& p = setup.params;
    auto& kept = movingRuns;
    auto& octaves = framePairs().incrementOctaves();
    auto* voices = kept.voices.data();

    for (int j = 0; j < numVoices; ++j)
    {
        auto& v = states[j];
        auto& voice = voices[j];
        const auto increment = voiceIncrementOf (p.voiceSettings[j], setup);

        if (increment != v.octaveIncrement)
        {
            v.octaveIncrement = increment;
            v.incrementOctave = octaves.octaveFor (j, increment);
        }

        // Within [lower, lower + 1) of its kept levels (NaN never is), levelBlendFor gives those
        // levels and the fraction worked out below, in its own operations.
        const auto levelPosition = v.incrementOctave + p.levelOffset + p.overtoneLevel;
        const auto& keptLevel = kept.levels[(size_t) voice.level];
        const auto lower = (float) keptLevel.lower;
        auto fraction = 0.0f;

        if (levelPosition >= lower && levelPosition < lower + 1.0f && keptLevel.lower >= 0
            && keptLevel.lower <= WavetableGrid::numLevels - 1)
        {
            fraction = juce::jlimit (0.0f, 1.0f, levelPosition - lower);
        }
        else
        {
            const auto level = levelBlendFor (levelPosition);

            if (level.lower != keptLevel.lower || level.upper != keptLevel.upper)
            {
                kept.valid = false;
                return false;
            }

            fraction = level.fraction;
        }

        voice.plainStep = toFixed (increment);
        voice.levelPosition = levelPosition;
        voice.levelFraction = fraction;
    }

    kept.incrementBits = std::bit_cast<std::uint64_t> (setup.increment);
    return true;
}

MORVEL_VOICE_STEP_INLINE bool OscillatorRenderState::queuePairRun (int index, const UnisonVoiceSettings& s, const UnisonVoiceState& v, const BlockSetup& setup,
                                          std::uint64_t step, BlockPairs& block) noexcept
{
    if (! setup.caches || ! mayReadCachedPair (index, v, setup))
        return false;

    const auto& p = setup.params;
    const TapsInputs inputs { v.incrementOctave + p.levelOffset + p.overtoneLevel, finiteOr (p.position, 0.5f) };
    auto& cached = voiceTaps[(size_t) index];
    const auto held = cached.valid && cached.inputs == inputs;
    auto& cache = framePairs();

    // Its taps held, and the pair they were found to read is still cached: the run as before
    // (what renderVoice would find by way of tapsOf and readCachedPair, in short).
    if (held && cache.stillHas (cached.pairSlot, cached.pairGeneration))
    {
        queueCachedRun (index, s, v, setup, step, block);
        return true;
    }

    // Its taps held but their pair went: the pair of those taps, found or taken again.
    if (held)
    {
        const auto slot = cache.slotFor (cached.taps.taps.frames(), setup.frameLength, true);

        if (slot < 0)
            return false;

        cached.pairSlot = slot;
        cached.pairGeneration = cache.generationOf (slot);
        queueCachedRun (index, s, v, setup, step, block);
        return true;
    }

    // New taps (a moving position gives every voice new ones each block): its level blend, and
    // the frames and pair that the position gives at those levels, shared by the voices there.
    // The block's voices read one position from one table: the pair of the voice before holds
    // for the same levels.
    const auto level = levelBlendFor (inputs.levelPosition);
    const auto* pair = block.lastPair;

    if (pair == nullptr || pair->inputs.lowerLevel != level.lower || pair->inputs.upperLevel != level.upper)
        pair = block.lastPair = levelPairFor (level, inputs.position, setup.frameLength);

    if (pair == nullptr)
        return false;

    cached.taps.level = level;
    static_cast<FramePair&> (cached.taps.taps) = pair->frames;
    cached.taps.taps.levelFraction = level.fraction;
    cached.inputs = inputs;
    cached.valid = true;
    cached.pairSlot = pair->slot;
    cached.pairGeneration = pair->generation;
    queueCachedRun (index, s, v, setup, step, block);
    return true;
}

const OscillatorRenderState::LevelPair* OscillatorRenderState::levelPairFor (const LevelBlend& level, float position,
                                                                             int frameLength) noexcept
{
    auto& cache = framePairs();
    const LevelPair::Inputs inputs { table, position, level.lower, level.upper };

    for (const auto& pair : levelPairs)
        if (pair.inputs == inputs && cache.stillHas (pair.slot, pair.generation))
            return &pair;

    const auto taps = tapsFor (position, level);
    const auto slot = cache.slotFor (taps.frames(), frameLength, true);

    if (slot < 0)
        return nullptr;

    auto& pair = levelPairs[(size_t) nextLevelPair];
    nextLevelPair = (nextLevelPair + 1) % numLevelPairs;
    pair = { inputs, taps.frames(), slot, cache.generationOf (slot) };
    return &pair;
}

MORVEL_VOICE_STEP_INLINE void OscillatorRenderState::queueCachedRun (int index, const UnisonVoiceSettings& s, const UnisonVoiceState& v, const BlockSetup& setup,
                                            std::uint64_t step, BlockPairs& block) noexcept
{
    const auto leftWeight = leftWeightOf (setup.params.spread, s.pan);
    const auto& cached = voiceTaps[(size_t) index];
    const auto slot = cached.pairSlot;
    const auto& cache = framePairs();

    // What it reads is blended with what the block's other runs of the pair read, before any is read.
    if (cache.blendedPair (slot) == nullptr)
        readsSpans (block, slot, FramePairCache::spansRead (v.phase, step, setup.numSamples));
    else
        framePairs().markUsed (slot);

    queuedRuns[(size_t) numQueuedRuns] = { cache.storedPair (slot), cached.taps.taps.levelFraction, v.phase, step,
                                           s.gain * setup.voiceGain, leftWeight, 1.0f - leftWeight, {} };
    queuedVoices[(size_t) numQueuedRuns] = index;
    ++numQueuedRuns;
}

MORVEL_VOICE_STEP_INLINE void OscillatorRenderState::readsSpans (BlockPairs& block, int slot, std::uint64_t spans) noexcept
{
    for (int k = block.numBlends; --k >= 0;)
    {
        if (block.blends[(size_t) k].slot == slot)
        {
            block.blends[(size_t) k].spans |= spans;
            return;
        }
    }

    auto& cache = framePairs();
    cache.markUsed (slot);

    // More pairs than it notes: this one's spans now.
    if (block.numBlends == BlockPairs::maxBlends)
    {
        cache.blendSpans (slot, spans);
        return;
    }

    block.blends[(size_t) block.numBlends++] = { slot, spans };
}

void OscillatorRenderState::blendReadSpans (BlockPairs& block) noexcept
{
    auto& cache = framePairs();

    for (int k = 0; k < block.numBlends; ++k)
        cache.blendSpans (block.blends[(size_t) k].slot, block.blends[(size_t) k].spans);

    block.numBlends = 0;
}

OscillatorRenderState::ReplayInputs OscillatorRenderState::replayInputsOf (const UnisonVoiceState* states, const BlockSetup& setup,
                                                                           int numVoices) const noexcept
{
    // What the voices' pairs, gains and weights are worked out from, with each voice's settings.
    // A voice's increment is its ratio times the master increment (no sync: plain runs), and its
    // taps stay while its level position (from that increment), the level terms and the position
    // do. Its step adds the drift, which changes every block: a replay works the steps out anew.
    const auto& p = setup.params;
    return { table, states, numVoices, setup.frameLength, setup.increment, p.levelOffset, p.overtoneLevel, finiteOr (p.position, 0.5f), p.spread };
}

bool OscillatorRenderState::matchesBlockReplay (const UnisonVoiceState* states, const BlockSetup& setup, int numVoices) const noexcept
{
    // The voices' settings are compared by their bits, in one pass: settings that compare equal
    // as numbers but not as bits (0 and -0) only cost a block worked out anew, and settings with
    // the same bits give the same pairs, gains and weights whatever they hold.
    static_assert (std::is_trivially_copyable_v<UnisonVoiceSettings> && sizeof (UnisonVoiceSettings) == 4 * sizeof (float));
    const auto& replay = blockReplay;
    return replay.valid && replay.inputs == replayInputsOf (states, setup, numVoices)
           && std::memcmp (setup.params.voiceSettings, replay.settings.data(), (size_t) numVoices * sizeof (UnisonVoiceSettings)) == 0;
}

void OscillatorRenderState::rememberForReplay (const UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    const auto& p = setup.params;
    auto& replay = blockReplay;
    const auto inputs = replayInputsOf (states, setup, numVoices);

    // A block whose inputs moved since the block before (a position or a pitch moving every
    // block) is not what the next block will find: only its inputs are noted, and the first
    // block after the motion stops is the one remembered.
    const auto moved = ! (inputs == replay.inputs);
    replay.inputs = inputs;
    replay.valid = ! moved && p.levelMod == nullptr && numVoices <= (int) replay.settings.size()
                 && numVoices <= (int) voiceTaps.size();

    if (! replay.valid)
        return;

    std::copy (p.voiceSettings, p.voiceSettings + numVoices, replay.settings.begin());
    replay.workedOut = false;

    for (int j = 0; j < numVoices; ++j)
    {
        const auto& cached = voiceTaps[(size_t) j];
        replay.pairs[(size_t) j] = { cached.pairSlot, cached.pairGeneration };
    }
}

void OscillatorRenderState::workOutReplay (const BlockSetup& setup, int numVoices) noexcept
{
    // Only once a block is found to replay: a position moving every block remembers every block
    // and replays none. The block matches the remembered one, so its voices' plain steps are
    // those of that block.
    auto& replay = blockReplay;
    replay.numDistinctPairs = 0;
    replay.wholeAtChange = BlockReplay::notFound;

    for (int j = 0; j < numVoices; ++j)
    {
        replay.plainSteps[(size_t) j] = toFixed (voiceIncrementOf (setup.params.voiceSettings[j], setup));

        const auto pair = replay.pairs[(size_t) j];
        const auto distinct = replay.distinctPairs.begin();

        if (std::find (distinct, distinct + replay.numDistinctPairs, pair) == distinct + replay.numDistinctPairs)
            replay.distinctPairs[(size_t) replay.numDistinctPairs++] = pair;
    }

    replay.workedOut = true;
}

MORVEL_VOICE_STEP_INLINE inline bool OscillatorRenderState::queueReplay (UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    const auto& p = setup.params;

    if (! setup.caches || ! setup.plainRuns || setup.restart || p.levelMod != nullptr || ! matchesBlockReplay (states, setup, numVoices))
        return false;

    if (! blockReplay.workedOut)
        workOutReplay (setup, numVoices);

    return queueReplayedRuns (states, setup, numVoices);
}

bool OscillatorRenderState::queueReplayedRuns (UnisonVoiceState* states, const BlockSetup& setup, int numVoices) noexcept
{
    // The settings were compared by matchesBlockReplay. A pair gone from the cache is found
    // before the voices take their walked drifts.
    const auto pairs = replayedPairsStand();

    if (pairs == ReplayedPairs::gone)
        return false;

    DriftDraws draws (random);

    if (! takeHeldVoices<false> (setup.params.voiceSettings, states, numVoices, finiteOr (setup.params.drift, 0.0f), setup.frameLength,
                                 draws))
        return false;

    draws.leave (random);
    queueRunsAtTakenPhases (setup, numVoices, pairs);
    return true;
}

namespace
{
    using HeldVoices = OscillatorRenderState::HeldVoices;
    using DriftDraws = OscillatorRenderState::DriftDraws;

    /** The voices of a held block from `first` on, one at a time: each voice's phase taken into its
        run and (every voice but the first) its drift walked by the next draw, its drift before kept
        and its step worked out into its run; with compareSettings its settings compared with the
        kept ones. Stops at a voice that has not started: returns the voice it stopped at, or
        numVoices.
    */
    template <bool compareSettings, bool drifting>
    MORVEL_VOICE_STEP_INLINE inline int walkEachVoice (const HeldVoices& voices, int first, float drift, float limit, double fixedLength,
                                                       DriftDraws& draws, DifferingBits& differing) noexcept
    {
        // The pointers in locals: the stores through them cannot reach them.
        auto* states = voices.states;
        auto* runs = voices.runs;
        auto* before = voices.driftsBefore;
        const auto* plainSteps = voices.plainSteps;
        const auto* settings = voices.settings;
        const auto* kept = voices.kept;
        const auto numVoices = voices.numVoices;

        if (first == 0)
        {
            const auto phase = states[0].phase;

            if (phase == UnisonVoiceState::notStarted)
                return 0;

            runs[0].phase = phase;
            runs[0].step = plainSteps[0];

            if constexpr (compareSettings)
                differing.add (settings[0], kept[0]);

            first = 1;
        }

        // The draws in a local of this pass's own: the runs' stores cannot reach it, and it stays
        // in a register.
        auto voiceDraws = draws;
        auto j = first;

        for (; j < numVoices; ++j)
        {
            auto& v = states[j];
            const auto voicePhase = v.phase;

            if (voicePhase == UnisonVoiceState::notStarted)
                break;

            auto& run = runs[j];
            run.phase = voicePhase;

            if constexpr (compareSettings)
                differing.add (settings[j], kept[j]);

            const auto driftBefore = v.driftValue;
            const auto driftValue = clampedDriftWalk (driftBefore, drift, limit, voiceDraws.next());
            before[j] = driftBefore;
            v.driftValue = driftValue;

            if constexpr (drifting)
                run.step = plainSteps[j] + driftStepOf (fixedLength, driftValue);
            else
                run.step = plainSteps[j];
        }

        draws = voiceDraws;
        return j;
    }

    /** The whole pass one voice at a time: the voice it stopped at (numVoices when every voice has
        started), and whether (compared) the settings differ.
    */
    template <bool compareSettings>
    MORVEL_VOICE_STEP_OUT_OF_LINE int walkVoicesOneByOne (const HeldVoices& voices, float drift, int frameLength, DriftDraws& draws,
                                                          bool& settingsDiffer) noexcept
    {
        const auto limit = driftLimitOf (drift);
        const auto fixedLength = (double) frameLength * fixedOne;
        DifferingBits differing;

        const auto walked = drift > 0.0f ? walkEachVoice<compareSettings, true> (voices, 0, drift, limit, fixedLength, draws, differing)
                                         : walkEachVoice<compareSettings, false> (voices, 0, drift, limit, fixedLength, draws, differing);
        settingsDiffer = ! differing.none();
        return walked;
    }

   #if MORVEL_HELD_WALK_AVX2
    /** The steps from a word to each of four voices' words, as vector lanes: the draws of lanes
        0 to 3 are firstDraw to firstDraw + 3 steps on. The multipliers' top halves apart, for the
        64-bit multiply made of 32-bit ones.
    */
    struct LaneJumps
    {
        alignas (32) std::uint64_t multipliers[4];
        alignas (32) std::uint64_t highMultipliers[4];
        alignas (32) std::uint64_t addends[4];
    };

    constexpr LaneJumps laneJumpsFrom (int firstDraw) noexcept
    {
        LaneJumps lanes {};

        for (int k = 0; k < 4; ++k)
        {
            const auto jump = DriftDraws::jumpOf (firstDraw + k);
            lanes.multipliers[k] = jump.multiplier;
            lanes.highMultipliers[k] = jump.multiplier >> 32;
            lanes.addends[k] = jump.addend;
        }

        return lanes;
    }

    // The first four voices are the first voice (no draw: its lane's word is never read) and the
    // first three draws; every four after them the next four draws after the last lane's word.
    constexpr LaneJumps firstLaneJumps = laneJumpsFrom (0), nextLaneJumps = laneJumpsFrom (1);

    /** The walk's fixed numbers, four lanes of each: read from memory by the instructions that
        use them (no register holds them through the walk).
    */
    struct alignas (32) LaneConstants
    {
        double drawScale[4], twoPi[4], magnitude[4], largestExact[4], integerOffset[4];
        std::int64_t integerOffsetBits[4];
        std::int32_t drawTops[8];
    };

    constexpr auto laneTwoPi = juce::MathConstants<double>::twoPi;
    constexpr auto magnitudeMask = std::bit_cast<double> (~(std::uint64_t (1) << 63));

    alignas (32) constexpr LaneConstants laneConstants {
        { DriftDraws::scale, DriftDraws::scale, DriftDraws::scale, DriftDraws::scale },
        { laneTwoPi, laneTwoPi, laneTwoPi, laneTwoPi },
        { magnitudeMask, magnitudeMask, magnitudeMask, magnitudeMask },
        { 0x1.0p51, 0x1.0p51, 0x1.0p51, 0x1.0p51 },
        { 0x1.8p52, 0x1.8p52, 0x1.8p52, 0x1.8p52 },
        { std::bit_cast<std::int64_t> (0x1.8p52), std::bit_cast<std::int64_t> (0x1.8p52), std::bit_cast<std::int64_t> (0x1.8p52),
          std::bit_cast<std::int64_t> (0x1.8p52) },
        { 1, 3, 5, 7, 1, 3, 5, 7 }
    };

    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m256d lanesOf (const double (&lanes)[4]) noexcept
    {
        return _mm256_load_pd (lanes);
    }

    /** The constants where the walk reads them: their values hidden from the compiler, which
        would otherwise make them again in registers (it has too few for the walk) instead of
        reading them.
    */
    inline const LaneConstants& laneConstantsInMemory() noexcept
    {
        const auto* constants = &laneConstants;
        asm ("" : "+r" (constants));
        return *constants;
    }

    // Windows over which a load at (4 - lanes) or (8 - 2 lanes) gives the mask of the first lanes.
    alignas (32) constexpr std::int32_t firstWordsWindow[8] = { -1, -1, -1, -1, 0, 0, 0, 0 };
    alignas (32) constexpr std::int64_t firstLongsWindow[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };

    /** What four voices at once work from: the walk's constants in lanes. */
    struct WideWalk
    {
        float drift, limit;
        double fixedLength;
        const LaneConstants& constants;
        __m128i stateOffsets;          // byte offsets of four voices' states
        __m128 drifts, lows, highs;
        __m256d lengths;
    };

    MORVEL_HELD_WALK_AVX2_FUNCTION inline WideWalk wideWalkOf (float drift, float limit, double fixedLength) noexcept
    {
        constexpr auto stateBytes = (int) sizeof (UnisonVoiceState);
        return { drift, limit, fixedLength, laneConstantsInMemory(), _mm_setr_epi32 (0, stateBytes, 2 * stateBytes, 3 * stateBytes), _mm_set1_ps (drift),
                 _mm_set1_ps (-limit), _mm_set1_ps (limit), _mm256_set1_pd (fixedLength) };
    }

    /** Each lane's word (mod 2^64) from the word in every lane: a 64-bit multiply of 32-bit ones. */
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m256i laneWordsOf (__m256i word, const LaneJumps& jumps) noexcept
    {
        const auto multipliers = _mm256_load_si256 (reinterpret_cast<const __m256i*> (jumps.multipliers));
        const auto highs = _mm256_add_epi64 (_mm256_mul_epu32 (_mm256_srli_epi64 (word, 32), multipliers),
                                             _mm256_mul_epu32 (word, _mm256_load_si256 (reinterpret_cast<const __m256i*> (jumps.highMultipliers))));
        return _mm256_add_epi64 (_mm256_add_epi64 (_mm256_mul_epu32 (word, multipliers), _mm256_slli_epi64 (highs, 32)),
                                 _mm256_load_si256 (reinterpret_cast<const __m256i*> (jumps.addends)));
    }

    /** The draws of four words as the walk takes them, to floats: DriftDraws::drawOf, then the
        walk's conversion.
    */
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m128 laneDrawsOf (__m256i words, const LaneConstants& constants) noexcept
    {
        const auto tops = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (words, _mm256_load_si256 (reinterpret_cast<const __m256i*> (constants.drawTops))));
        return _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_cvtepi32_pd (tops), lanesOf (constants.drawScale)));
    }

    /** driftStepOf of each of four drifts, one at a time. */
    [[gnu::noinline, gnu::cold]] MORVEL_HELD_WALK_AVX2_FUNCTION __m256i eachDriftStepOf (__m128 driftValues, double fixedLength) noexcept
    {
        alignas (16) float values[4];
        alignas (32) std::uint64_t steps[4];
        _mm_store_ps (values, driftValues);

        for (int k = 0; k < 4; ++k)
            steps[k] = driftStepOf (fixedLength, values[k]);

        return _mm256_load_si256 (reinterpret_cast<const __m256i*> (steps));
    }

    /** driftStepOf of four drifts. Truncated as a conversion to a 64-bit integer truncates: where
        every lane lies within 2^51, its truncated value plus 1.5 * 2^52 holds that integer in its low
        bits exactly; beyond that (and for a NaN) each lane is converted on its own.
    */
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m256i laneDriftStepsOf (__m128 driftValues,
                                                                                                   const WideWalk& walk) noexcept
    {
        const auto x = _mm256_div_pd (_mm256_mul_pd (walk.lengths, _mm256_cvtps_pd (driftValues)), lanesOf (walk.constants.twoPi));
        const auto size = _mm256_and_pd (x, lanesOf (walk.constants.magnitude));

        if (_mm256_movemask_pd (_mm256_cmp_pd (size, lanesOf (walk.constants.largestExact), _CMP_LT_OQ)) == 0xf)
        {
            const auto whole = _mm256_round_pd (x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            return _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (whole, lanesOf (walk.constants.integerOffset))),
                                     _mm256_load_si256 (reinterpret_cast<const __m256i*> (walk.constants.integerOffsetBits)));
        }

        return eachDriftStepOf (driftValues, walk.fixedLength);
    }

    /** A float lane stored as it is. */
    template <int lane>
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline void storeLane (float* to, __m128 values) noexcept
    {
        const auto bits = _mm_extract_ps (values, lane);
        std::memcpy (to, &bits, sizeof (float));
    }

    /** Four voices from the first of `voices` (fewer, `lanes`, unless whole), walked as
        walkEachVoice walks them one at a time; `firstFour` for the voices from the held block's
        first, whose lane 0 is not walked. base holds in every lane the word before the lanes'
        draws, and is left holding the last lane's; false (nothing written) when one of the voices
        has not started.
    */
    template <bool compareSettings, bool drifting, bool firstFour, bool whole>
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline bool walkFourVoices (const HeldVoices& voices, int lanes,
                                                                                               const WideWalk& walk, __m256i& base,
                                                                                               __m256i& differing) noexcept
    {
        auto* states = voices.states;
        auto* phaseBase = reinterpret_cast<const long long*> (&states->phase);
        const auto* driftBase = &states->driftValue;
        __m256i phases, longMask {};
        __m128 driftsBefore;
        __m128i wordMask {};

        if constexpr (whole)
        {
            phases = _mm256_i32gather_epi64 (phaseBase, walk.stateOffsets, 1);
        }
        else
        {
            longMask = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (firstLongsWindow + 8 - lanes));
            wordMask = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (firstWordsWindow + 4 - lanes));
            phases = _mm256_mask_i32gather_epi64 (_mm256_setzero_si256(), phaseBase, walk.stateOffsets, longMask, 1);
        }

        const auto notStarted = _mm256_cmpeq_epi64 (phases, _mm256_set1_epi64x (-1));

        if (! _mm256_testz_si256 (notStarted, notStarted))
            return false;

        if constexpr (whole)
            driftsBefore = _mm_i32gather_ps (driftBase, walk.stateOffsets, 1);
        else
            driftsBefore = _mm_mask_i32gather_ps (_mm_setzero_ps(), driftBase, walk.stateOffsets, _mm_castsi128_ps (wordMask), 1);

        if constexpr (compareSettings)
        {
            const auto* settings = reinterpret_cast<const long long*> (voices.settings);
            const auto* kept = reinterpret_cast<const long long*> (voices.kept);

            if constexpr (whole)
            {
                for (int half = 0; half < 2; ++half)
                    differing = _mm256_or_si256 (differing, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (settings + 4 * half)),
                                                                              _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (kept + 4 * half))));
            }
            else
            {
                // Two 64-bit halves a voice.
                for (int half = 0; half < 2; ++half)
                {
                    const auto mask = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (firstLongsWindow + 8 - 2 * lanes + 4 * half));
                    differing = _mm256_or_si256 (differing, _mm256_xor_si256 (_mm256_maskload_epi64 (settings + 4 * half, mask),
                                                                              _mm256_maskload_epi64 (kept + 4 * half, mask)));
                }
            }
        }

        // The draws, the walk and its clamp, as clampedDriftWalk: max (low, walked) is low where
        // walked < low and walked otherwise (a NaN included), min (limit, that) likewise.
        const auto words = laneWordsOf (base, firstFour ? firstLaneJumps : nextLaneJumps);
        const auto walked = _mm_add_ps (driftsBefore, _mm_mul_ps (laneDrawsOf (words, walk.constants), walk.drifts));
        const auto driftValues = _mm_min_ps (walk.highs, _mm_max_ps (walk.lows, walked));

        const auto* plainBase = reinterpret_cast<const long long*> (voices.plainSteps);
        auto steps = whole ? _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (plainBase)) : _mm256_maskload_epi64 (plainBase, longMask);

        if constexpr (drifting)
        {
            auto driftSteps = laneDriftStepsOf (driftValues, walk);

            if constexpr (firstFour)
                driftSteps = _mm256_blend_epi32 (driftSteps, _mm256_setzero_si256(), 0x03);      // the first voice does not drift

            steps = _mm256_add_epi64 (steps, driftSteps);
        }

        // Each run's phase and step side by side, as they lie in the run.
        static_assert (offsetof (WrappedFrameReader::AddingRun, step) == offsetof (WrappedFrameReader::AddingRun, phase) + sizeof (std::uint64_t));
        const auto evenRuns = _mm256_unpacklo_epi64 (phases, steps);
        const auto oddRuns = _mm256_unpackhi_epi64 (phases, steps);
        auto* runs = voices.runs;
        auto* before = voices.driftsBefore;

        if constexpr (whole)
        {
            _mm_storeu_ps (before, driftsBefore);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[0].phase), _mm256_castsi256_si128 (evenRuns));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[1].phase), _mm256_castsi256_si128 (oddRuns));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[2].phase), _mm256_extracti128_si256 (evenRuns, 1));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[3].phase), _mm256_extracti128_si256 (oddRuns, 1));

            if constexpr (! firstFour)
                storeLane<0> (&states[0].driftValue, driftValues);

            storeLane<1> (&states[1].driftValue, driftValues);
            storeLane<2> (&states[2].driftValue, driftValues);
            storeLane<3> (&states[3].driftValue, driftValues);
            base = _mm256_permute4x64_epi64 (words, 0xff);
        }
        else
        {
            _mm_maskstore_ps (before, wordMask, driftsBefore);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[0].phase), _mm256_castsi256_si128 (evenRuns));

            if constexpr (! firstFour)
                storeLane<0> (&states[0].driftValue, driftValues);

            if (lanes > 1)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[1].phase), _mm256_castsi256_si128 (oddRuns));
                storeLane<1> (&states[1].driftValue, driftValues);
            }

            if (lanes > 2)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (&runs[2].phase), _mm256_extracti128_si256 (evenRuns, 1));
                storeLane<2> (&states[2].driftValue, driftValues);
            }

            // The last lane's word, in every lane.
            base = _mm256_permutevar8x32_epi32 (words, _mm256_add_epi32 (_mm256_set1_epi32 (2 * (lanes - 1)), _mm256_setr_epi32 (0, 1, 0, 1, 0, 1, 0, 1)));
        }

        return true;
    }

    /** The held voices from the fourth on, moved on by four. */
    inline void moveOnByFour (HeldVoices& voices) noexcept
    {
        voices.settings += 4;
        voices.kept += 4;
        voices.plainSteps += 4;
        voices.states += 4;
        voices.runs += 4;
        voices.driftsBefore += 4;
        voices.numVoices -= 4;
    }

    /** A pass of four voices at a time that found a voice not started, handed over from the first
        of its four to the walk of one voice at a time: the voice it stops at (the pass fails,
        whatever the settings).
    */
    template <bool drifting>
    [[gnu::noinline, gnu::cold]] MORVEL_HELD_WALK_AVX2_FUNCTION int walkOnFromFour (const HeldVoices& voices, std::ptrdiff_t first, __m256i base,
                                                                                    float drift, double fixedLength, DriftDraws& draws) noexcept
    {
        draws.setWord ((std::uint64_t) _mm_cvtsi128_si64 (_mm256_castsi256_si128 (base)));
        DifferingBits unused;
        return walkEachVoice<false, drifting> (voices, (int) first, drift, driftLimitOf (drift), fixedLength, draws, unused);
    }

    /** The whole pass four voices at a time (see walkVoicesOneByOne, which gives the same bits): a
        voice that has not started hands the pass over to the walk of one voice at a time.
    */
    template <bool compareSettings, bool drifting>
    MORVEL_HELD_WALK_AVX2_FUNCTION __attribute__ ((always_inline)) inline int walkVoicesInLanes (const HeldVoices& voices, float drift, float limit,
                                                                                                 double fixedLength, DriftDraws& draws,
                                                                                                 bool& settingsDiffer) noexcept
    {
        const auto walk = wideWalkOf (drift, limit, fixedLength);
        auto base = _mm256_set1_epi64x ((long long) draws.getWord());
        auto differing = _mm256_setzero_si256();

        // The four voices at hand, in locals of the pass's own: the stores through their pointers
        // cannot reach them.
        auto four = voices;

        if (four.numVoices >= 4)
        {
            if (! walkFourVoices<compareSettings, drifting, true, true> (four, 4, walk, base, differing))
                return walkOnFromFour<drifting> (voices, four.runs - voices.runs, base, drift, fixedLength, draws);

            while (four.numVoices >= 8)
            {
                moveOnByFour (four);

                if (! walkFourVoices<compareSettings, drifting, false, true> (four, 4, walk, base, differing))
                    return walkOnFromFour<drifting> (voices, four.runs - voices.runs, base, drift, fixedLength, draws);
            }

            if (four.numVoices > 4)
            {
                moveOnByFour (four);

                if (! walkFourVoices<compareSettings, drifting, false, false> (four, four.numVoices, walk, base, differing))
                    return walkOnFromFour<drifting> (voices, four.runs - voices.runs, base, drift, fixedLength, draws);
            }
        }
        else if (! walkFourVoices<compareSettings, drifting, true, false> (four, four.numVoices, walk, base, differing))
        {
            return walkOnFromFour<drifting> (voices, four.runs - voices.runs, base, drift, fixedLength, draws);
        }

        draws.setWord ((std::uint64_t) _mm_cvtsi128_si64 (_mm256_castsi256_si128 (base)));
        settingsDiffer = ! _mm256_testz_si256 (differing, differing);
        return voices.numVoices;
    }

    template <bool compareSettings>
    MORVEL_HELD_WALK_AVX2_FUNCTION MORVEL_VOICE_STEP_OUT_OF_LINE int walkVoicesFourByFour (const HeldVoices& voices, float drift, int frameLength,
                                                                                           DriftDraws& draws, bool& settingsDiffer) noexcept
    {
        const auto limit = driftLimitOf (drift);
        const auto fixedLength = (double) frameLength * fixedOne;

        return drift > 0.0f ? walkVoicesInLanes<compareSettings, true> (voices, drift, limit, fixedLength, draws, settingsDiffer)
                            : walkVoicesInLanes<compareSettings, false> (voices, drift, limit, fixedLength, draws, settingsDiffer);
    }
   #endif
}

template <bool compareSettings>
bool OscillatorRenderState::walkHeldVoices (const HeldVoices& voices, float drift, int frameLength, DriftDraws& draws, bool wide) noexcept
{
    auto settingsDiffer = false;
   #if MORVEL_HELD_WALK_AVX2
    const auto walked = wide && ProcessorFeatures::hasAvx2 ? walkVoicesFourByFour<compareSettings> (voices, drift, frameLength, draws, settingsDiffer)
                                                           : walkVoicesOneByOne<compareSettings> (voices, drift, frameLength, draws, settingsDiffer);
   #else
    (void) wide;
    const auto walked = walkVoicesOneByOne<compareSettings> (voices, drift, frameLength, draws, settingsDiffer);
   #endif

    if (walked == voices.numVoices && ! settingsDiffer)
        return true;

    putBackDrifts (voices, walked);
    return false;
}

bool OscillatorRenderState::walkHeldVoices (const HeldVoices& voices, float drift, int frameLength, bool compareSettings,
                                            SeededRandom& generator, bool wide) noexcept
{
    DriftDraws draws (generator);
    const auto taken = compareSettings ? walkHeldVoices<true> (voices, drift, frameLength, draws, wide)
                                       : walkHeldVoices<false> (voices, drift, frameLength, draws, wide);
    draws.leave (generator);
    return taken;
}

template <bool compareSettings>
MORVEL_VOICE_STEP_INLINE inline bool OscillatorRenderState::takeHeldVoices (const UnisonVoiceSettings* settings, UnisonVoiceState* states,
                                                                            int numVoices, float drift, int frameLength, DriftDraws& draws) noexcept
{
    // Every voice has started (a voice reset since would be started anew, not replayed): its
    // phase is what its run starts from. The runs queued by the remembered block (every voice, in
    // order) stand but for their phases and steps: a drifting voice's step changes every block,
    // and is worked out as stepVoice does (the same walk of its drift, the same draw of the
    // generator for every voice but the first), from the step without drift that the remembered
    // block's voices had. A few voices are walked one at a time: four lanes cost more than they
    // save below three.
    const HeldVoices voices { settings, blockReplay.settings.data(), blockReplay.plainSteps.data(), states, queuedRuns.data(),
                              driftsBefore.data(), numVoices };
    return walkHeldVoices<compareSettings> (voices, drift, frameLength, draws, numVoices >= minVoicesInLanes);
}

void OscillatorRenderState::putBackDrifts (const HeldVoices& voices, int numVoices) noexcept
{
    for (int j = 1; j < numVoices; ++j)
        voices.states[j].driftValue = voices.driftsBefore[j];
}

OscillatorRenderState::ReplayedPairs OscillatorRenderState::replayedPairsStand() noexcept
{
    const auto& cache = framePairs();
    auto& replay = blockReplay;

    // Nothing in the cache has changed since every pair was found there blended whole: they all
    // still are, as they were.
    if (replay.wholeAtChange == cache.getNumChanges())
        return ReplayedPairs::whole;

    const auto* distinctPairs = replay.distinctPairs.data();
    auto allWhole = true;

    for (int k = 0; k < replay.numDistinctPairs; ++k)
    {
        if (! cache.stillHas (distinctPairs[k].slot, distinctPairs[k].generation))
            return ReplayedPairs::gone;

        allWhole = allWhole && cache.blendedPair (distinctPairs[k].slot) != nullptr;
    }

    if (! allWhole)
        return ReplayedPairs::inPart;

    replay.wholeAtChange = cache.getNumChanges();
    return ReplayedPairs::whole;
}

void OscillatorRenderState::queueRunsAtTakenPhases (const BlockSetup& setup, int numVoices, ReplayedPairs pairs) noexcept
{
    auto& cache = framePairs();
    const auto& replay = blockReplay;
    const auto* distinctPairs = replay.distinctPairs.data();
    auto* runs = queuedRuns.data();

    for (int k = 0; k < replay.numDistinctPairs; ++k)
        cache.markUsed (distinctPairs[k].slot);

    // Each run reads the pair its voice read in the replayed block, at the same address (a slot's
    // storage moves only when its cache is prepared again, which no replay outlives): once every
    // pair is blended whole, the runs read them as they stand. Otherwise each voice's run has
    // what it will read blended first.
    if (pairs != ReplayedPairs::whole)
        for (int j = 0; j < numVoices; ++j)
            runs[j].wrapped = cache.pairFor (replay.pairs[(size_t) j].slot, runs[j].phase, runs[j].step, setup.numSamples);

    numQueuedRuns = numVoices;
}

OscillatorRenderState::HeldParams OscillatorRenderState::heldParamsOf (const OscillatorBlockParams& p) noexcept
{
    return { .increment = std::bit_cast<std::uint64_t> (p.increment),
             .positionMod = p.positionMod,
             .levelMod = p.levelMod,
             .spreadMod = p.spreadMod,
             .phaseMod = p.phaseMod,
             .pitchMod = p.pitchMod,
             .phaseModDepth = bitsOf (p.phaseModDepth),
             .levelOffset = bitsOf (p.levelOffset),
             .pitchRatio = bitsOf (p.pitchRatio),
             .overtoneLevel = bitsOf (p.overtoneLevel),
             .position = bitsOf (p.position),
             .spread = bitsOf (p.spread),
             .feedbackAmount = bitsOf (p.feedbackAmount) };
}

void OscillatorRenderState::noteHeldBlock (const juce::AudioBuffer<float>& output, const BlockSetup& setup, UnisonVoiceState* states,
                                           int numVoices) noexcept
{
    // Only a replayed block into two channels (none to clear past them) is one to replay at once;
    // a replayed block never restarts.
    heldBlock.valid = replayed && output.getNumChannels() == 2;

    if (! heldBlock.valid)
        return;

    heldBlock.states = states;
    heldBlock.numVoices = numVoices;
    heldBlock.params = heldParamsOf (setup.params);
    heldBlock.increment = setup.increment;
    heldBlock.voiceGain = setup.voiceGain;
    heldBlock.voices = { nullptr, blockReplay.settings.data(), blockReplay.plainSteps.data(), states, queuedRuns.data(),
                         driftsBefore.data(), numVoices };

    const auto master = std::bit_cast<std::uint64_t> (states[0].masterPosition);
    heldBlock.sharedMaster = master;
    heldBlock.mastersShared = std::all_of (states + 1, states + numVoices, [master] (const UnisonVoiceState& v)
    {
        return std::bit_cast<std::uint64_t> (v.masterPosition) == master;
    });
}

// A held block's replay, with the queueing and reading of its runs taken into it: the calls and
// the set-up they share cost a held block more than the little each does.
[[gnu::flatten]] bool OscillatorRenderState::replayHeldBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                                              const OscillatorBlockParams& p, UnisonVoiceState* states, int numVoices,
                                                              bool restart) noexcept
{
    // What render() checks before it works a block out holds for a held one: its table is the one
    // the block before read (another table forgets the held block, and a table once ready stays
    // so), and its states, voices' settings and channels are those of that block.
    numSamples = std::min ({ numSamples, getMaxBlockSize(), output.getNumSamples() - startSample });

    // One comparison of the block's set-up, one pass over the voices (their settings by their
    // bits, their phases taken): the block before replayed from them, and its remembered block
    // still stands (whatever forgets it forgets this too).
    if (! RenderCaches::areEnabled() || restart || numSamples <= 0 || states != heldBlock.states || numVoices != heldBlock.numVoices
        || output.getNumChannels() != 2 || ! (heldParamsOf (p) == heldBlock.params))
        return false;

    // A pair gone from the cache: the block is worked out as any other.
    const auto pairs = replayedPairsStand();

    if (pairs == ReplayedPairs::gone)
        return false;

    // The pass of takeHeldVoices, over the voices set out when the block was noted.
    DriftDraws draws (random);
    auto& voices = heldBlock.voices;
    voices.settings = p.voiceSettings;

    if (! walkHeldVoices<true> (voices, finiteOr (p.drift, 0.0f), table->samplesPerFrame, draws, numVoices >= minVoicesInLanes))
        return false;

    draws.leave (random);
    numCorrections = 0;
    replayed = true;
    framePairs().startRender();

    // What the block before worked out from the same inputs: plain runs into two channels, with
    // the caches on (the fields a replay reads; no sync, feedback or restart).
    const BlockSetup setup { .params = p,
                             .left = output.getWritePointer (0, startSample),
                             .right = output.getWritePointer (1, startSample),
                             .numSamples = numSamples,
                             .frameLength = table->samplesPerFrame,
                             .frameCount = table->frameCount,
                             .sync = false,
                             .increment = heldBlock.increment,
                             .ratioSync = 1.0,
                             .voiceGain = heldBlock.voiceGain,
                             .feedbackScale = 0.0f,
                             .saturator = false,
                             .restart = false,
                             .plainRuns = true,
                             .caches = true };

    startedResidualLength = 0;
    queueRunsAtTakenPhases (setup, numVoices, pairs);

    // Voices that shared their master position when the held block was noted share it still (the
    // first voice's, as the block before left it), unless something else has moved it since.
    auto& masterBits = heldBlock.sharedMaster;
    heldBlock.mastersShared = heldBlock.mastersShared && std::bit_cast<std::uint64_t> (states[0].masterPosition) == masterBits;

    if (heldBlock.mastersShared)
        readRunsSharingMaster (states, setup, p.replacesOutput);
    else
        readQueuedRuns (states, setup, p.replacesOutput);

    masterBits = std::bit_cast<std::uint64_t> (states[0].masterPosition);

    if (events.getNumActive() > 0)
        events.play (setup.left, setup.right, numSamples);

    return true;
}

void OscillatorRenderState::readRunsSharingMaster (UnisonVoiceState* states, const BlockSetup& setup, bool replacing) noexcept
{
    const auto numSamples = setup.numSamples;
    WrappedFrameReader::readAddingIntoEach (queuedRuns.data(), numQueuedRuns, setup.frameLength - 1, setup.left, setup.right,
                                            numSamples, replacing, states);

    // The position they share, moved on as readQueuedRuns moves it for each group that shares one.
    const auto to = wrapInto (states[0].masterPosition + numSamples * setup.increment, (double) setup.frameLength);
    auto* v = states;
    auto left = numQueuedRuns;

    // Eight voices a step, counted down: a unison of eight is one step and one test, where a
    // step's count and test cost as much as its stores.
    for (; left >= 8; left -= 8, v += 8)
    {
        v[0].masterPosition = to;
        v[1].masterPosition = to;
        v[2].masterPosition = to;
        v[3].masterPosition = to;
        v[4].masterPosition = to;
        v[5].masterPosition = to;
        v[6].masterPosition = to;
        v[7].masterPosition = to;
    }

    for (; left > 0; --left, ++v)
        v->masterPosition = to;

    numQueuedRuns = 0;
}

void OscillatorRenderState::clearRange (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    const auto length = std::min (numSamples, output.getNumSamples() - startSample);

    if (startSample < 0 || length <= 0)
        return;

    for (int c = 0; c < output.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (output.getWritePointer (c, startSample), length);
}

void OscillatorRenderState::readQueuedRuns (UnisonVoiceState* states, const BlockSetup& setup, bool replacing) noexcept
{
    if (numQueuedRuns == 0)
        return;

    const auto numSamples = setup.numSamples;
    const auto advance = numSamples * setup.increment;
    const auto frameLength = (double) setup.frameLength;

    if (replayed)
    {
        // A replayed block's runs are its voices', in order: each run leaves its end in its voice
        // (which took its walked drift before). Voices started together share their master
        // position: it is moved on once for all those that hold the same one, bit for bit.
        WrappedFrameReader::readAddingIntoEach (queuedRuns.data(), numQueuedRuns, setup.frameLength - 1, setup.left, setup.right,
                                                numSamples, replacing, states);

        auto sharedFrom = ~std::bit_cast<std::uint64_t> (states[0].masterPosition);     // none yet
        auto sharedTo = 0.0;
        auto* const end = states + numQueuedRuns;

        for (auto* v = states; v != end; ++v)
        {
            if (std::uint64_t from; std::memcpy (&from, &v->masterPosition, sizeof (from)), from != sharedFrom)
            {
                sharedFrom = from;
                sharedTo = wrapInto (v->masterPosition + advance, frameLength);
            }

            v->masterPosition = sharedTo;
        }
    }
    else
    {
        WrappedFrameReader::readAddingIntoEach (queuedRuns.data(), numQueuedRuns, setup.frameLength - 1, setup.left, setup.right,
                                                numSamples, replacing);

        const auto* runs = queuedRuns.data();
        const auto* voices = queuedVoices.data();

        for (int k = 0; k < numQueuedRuns; ++k)
            finishCachedRun (states[voices[k]], numSamples, advance, frameLength, runs[k].end);
    }

    numQueuedRuns = 0;
}

void OscillatorRenderState::finishCachedRun (UnisonVoiceState& v, int numSamples, double advance, double frameLength,
                                             const WrappedFrameReader::RunEnd& end) noexcept
{
    v.phase = end.phase;
    v.lastOutput = end.lastWave;
    v.masterPosition = wrapInto (v.masterPosition + advance, frameLength);
    keepTail (v, numSamples, end.lastTwo);
}

void OscillatorRenderState::renderVoice (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup,
                                         VoiceStep voiceStep) noexcept
{
    const auto& p = setup.params;
    const auto frameLength = (double) setup.frameLength;
    const auto step = voiceStep.step;
    const auto voiceIncrement = voiceStep.increment;
    const auto& [level, fixedTaps] = tapsOf (index, v.incrementOctave + p.levelOffset + p.overtoneLevel, finiteOr (p.position, 0.5f));

    if (setup.plainRuns && readCachedPair (index, s, v, setup, step, fixedTaps))
        return;

    // Without sync the block is one segment, and a voice with a fixed pan can add itself straight
    // into the output instead of going through the scratch.
    const auto mixDirect = ! setup.sync && setup.right != nullptr && p.spreadMod == nullptr;

    if (! mixDirect)
        std::fill (scratch.begin(), scratch.begin() + setup.numSamples, 0.0f);
    float tail[2] {};
    auto mixed = false;

    auto masterPosition = v.masterPosition;
    int start = 0;

    while (start < setup.numSamples)
    {
        auto length = setup.numSamples - start;
        auto untilReset = -1.0;

        if (setup.sync)
        {
            untilReset = (frameLength - masterPosition) / setup.increment;   // samples until the master cycle ends

            if (untilReset <= (double) length)
                length = std::max (1, (int) std::ceil (untilReset));
            else
                untilReset = -1.0;
        }

        mixed = renderSegment (index, s, v, setup, start, length, step, fixedTaps, level, mixDirect ? tail : nullptr);

        if (untilReset >= 0.0)
        {
            const auto delta = length - untilReset;     // how far past the reset instant the next sample lies
            resetVoice (index, s, v, setup, start + length, delta, step, voiceIncrement, level);
            masterPosition = wrapInto (delta * setup.increment, frameLength);
        }
        else
        {
            masterPosition = wrapInto (masterPosition + length * setup.increment, frameLength);
        }

        start += length;
    }

    v.masterPosition = masterPosition;

    if (! mixed)
    {
        mixVoice (s, v, setup);
        return;
    }

    keepTail (v, setup.numSamples, tail);
}

bool OscillatorRenderState::readCachedPair (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup,
                                            std::uint64_t step, const FrameTaps& taps) noexcept
{
    // What renderSegment does for a plain run from a pair that is cached already, added straight
    // into the output. The taps are the voice's cached ones: once its cached pair is found to match
    // them, it matches until they are worked out again, and queuePairRun finds the voice without this.
    if (! mayReadCachedPair (index, v, setup) || ! taps.isSet())
        return false;

    const auto slot = framePairs().builtSlotFor (taps.frames());

    if (slot < 0)
        return false;

    auto& cached = voiceTaps[(size_t) index];
    cached.pairSlot = slot;
    cached.pairGeneration = framePairs().generationOf (slot);
    framePairs().markUsed (slot);
    readFromCachedPair (index, s, v, setup, step);
    return true;
}

void OscillatorRenderState::readFromCachedPair (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup,
                                                std::uint64_t step) noexcept
{
    const auto& cached = voiceTaps[(size_t) index];
    const WrappedFrameReader reader (framePairs().pairFor (cached.pairSlot, v.phase, step, setup.numSamples), setup.frameLength - 1,
                                     cached.taps.taps.levelFraction);
    const auto leftWeight = leftWeightOf (setup.params.spread, s.pan);
    finishCachedRun (v, setup.numSamples, setup.numSamples * setup.increment, (double) setup.frameLength,
                     reader.readAddingInto (v.phase, step, s.gain * setup.voiceGain, leftWeight, 1.0f - leftWeight,
                                            setup.left, setup.right, setup.numSamples));
}

void OscillatorRenderState::keepTail (UnisonVoiceState& v, int numSamples, const float* tail) noexcept
{
    v.previousOutputs[0] = numSamples >= 2 ? tail[0] : v.previousOutputs[1];
    v.previousOutputs[1] = tail[1];
}

bool OscillatorRenderState::renderSegment (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup,
                                           int start, int length, std::uint64_t step, const FrameTaps& fixedTaps, const LevelBlend& level,
                                           float* directTail) noexcept
{
    const auto& p = setup.params;
    const auto gain = s.gain * setup.voiceGain;
    const auto* levelMod = index > 0 ? p.levelMod : nullptr;
    const auto feedbackOn = setup.feedbackScale != 0.0f;
    const auto phaseModOn = p.phaseMod != nullptr && p.phaseModDepth != 0.0f;
    const auto* pitchMod = p.pitchMod;
    const auto shapeGain = p.feedbackShape != 0.0f ? 1.0f + p.feedbackShape * 0.5f : 1.0f;
    const auto smoothing = p.feedbackSmoothing;
    const auto maxOffset = (float) setup.frameLength;

    // The voice's running values live in locals through the loop and are stored once at its end.
    auto phase = v.phase;
    auto lastOutput = v.lastOutput;
    auto feedbackState = v.feedbackState;
    auto fadePosition = v.crossfadeOnSync ? v.fadePosition : 1.0f;
    auto* out = scratch.data();
    const auto mask = setup.frameLength - 1;

    // The whole segment with a reader of the wave (sample index, read phase) -> value.
    const auto run = [&] (auto&& read)
    {
        if (! feedbackOn && ! phaseModOn && pitchMod == nullptr && levelMod == nullptr && ! setup.saturator && fadePosition >= 1.0f)
        {
            for (int i = start; i < start + length; ++i)
            {
                const auto y = read (i, phase);
                lastOutput = y;
                out[i] = y * gain;
                phase += step;
            }

            return;
        }

        for (int i = start; i < start + length; ++i)
        {
            auto readPhase = phase;

            if (feedbackOn || phaseModOn)
            {
                auto offset = 0.0f;

                if (feedbackOn)
                {
                    auto m = lastOutput * shapeGain;

                    if (smoothing < 1.0f)
                    {
                        m = feedbackState + (m - feedbackState) * smoothing;
                        feedbackState = m;
                    }

                    offset = m * setup.feedbackScale;
                }

                if (phaseModOn)
                    offset += p.phaseModDepth * p.phaseMod[i];

                offset = juce::jlimit (-maxOffset, maxOffset, finiteOr (offset, 0.0f));
                readPhase += toFixed (offset);
            }

            auto y = read (i, readPhase);

            if (setup.saturator)
                y = saturate (y);

            lastOutput = y;
            auto sample = y * gain * (levelMod != nullptr ? levelMod[i] : 1.0f);

            if (fadePosition < 1.0f)
            {
                const auto f = fadePosition;
                const auto w = (3.0f - 2.0f * f) * f * f;
                sample = (v.fadeFromValue + f * v.fadeFromSlope) * (1.0f - w) + w * sample;
                fadePosition = std::min (1.0f, fadePosition + v.fadeIncrement);
            }

            out[i] = sample;

            // A pitch offset in cents scales this sample's step.
            if (pitchMod != nullptr)
                phase += (std::uint64_t) ((double) step * std::exp2 ((double) finiteOr (pitchMod[i], 0.0f) * (1.0 / 1200.0)));
            else
                phase += step;
        }
    };

    if (p.positionMod != nullptr)
    {
        const MovingPositionReader reader { table->getFrame (level.lower, 0), table->getFrame (level.upper, 0),
                                            (std::size_t) setup.frameLength, setup.frameCount, mask, level.fraction };
        const auto* positions = p.positionMod;

        run ([&] (int i, std::uint64_t ph) { return reader.read (positions[i], ph); });
    }
    else
    {
        const auto plain = ! feedbackOn && ! phaseModOn && pitchMod == nullptr && levelMod == nullptr
                           && ! setup.saturator && fadePosition >= 1.0f;

        // A run at the fixed step with nothing else to do: straight through a frame reader.
        const auto readPlain = [&] (const auto& reader)
        {
            CubicFrameReader::RunEnd end;

            if (directTail != nullptr)
            {
                const auto leftWeight = leftWeightOf (p.spread, s.pan);
                end = reader.readAddingInto (phase, step, gain, leftWeight, 1.0f - leftWeight,
                                             setup.left + start, setup.right + start, length);
                directTail[0] = end.lastTwo[0];
                directTail[1] = end.lastTwo[1];
            }
            else
            {
                end = reader.readInto (phase, step, gain, out + start, length);
            }

            v.phase = end.phase;
            v.lastOutput = end.lastWave;
            return directTail != nullptr;
        };

        if (const auto slot = framePairs().slotFor (fixedTaps.frames(), setup.frameLength, true); slot >= 0)
        {
            // Offsets and pitch curves may read anywhere in the frame.
            const WrappedFrameReader reader (plain ? framePairs().pairFor (slot, phase, step, length) : framePairs().wholePair (slot),
                                             mask, fixedTaps.levelFraction);

            if (plain)
                return readPlain (reader);

            run ([&reader] (int, std::uint64_t ph) { return reader.at (ph); });
        }
        else if (const auto* frame = blendForSegment (fixedTaps, setup, phase, step, length))
        {
            if (plain)
                return readPlain (CubicFrameReader (frame, mask));

            run ([frame, mask] (int, std::uint64_t ph) { return readFrame (frame, ph, mask); });
        }
        else
        {
            run ([this, &fixedTaps] (int, std::uint64_t ph) { return readCubic (fixedTaps, ph); });
        }
    }

    v.phase = phase;
    v.lastOutput = lastOutput;
    v.feedbackState = feedbackState;

    if (v.crossfadeOnSync)
        v.fadePosition = fadePosition;

    return false;
}

void OscillatorRenderState::resetVoice (int index, const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup,
                                        int firstNewSample, double delta, std::uint64_t step, double voiceIncrement, const LevelBlend& level) noexcept
{
    const auto& p = setup.params;
    const auto frameLength = setup.frameLength;
    const auto oneSample = (std::uint64_t) 1 << 32;
    const auto resetTime = firstNewSample - delta;
    const auto newSample = std::min (firstNewSample, setup.numSamples - 1);

    // The old wave at the exact reset instant, and the new wave's first value there.
    const auto oldTaps = tapsFor (p.positionMod != nullptr ? p.positionMod[firstNewSample - 1] : p.position, level);
    const auto newTaps = tapsFor (p.positionMod != nullptr ? p.positionMod[newSample] : p.position, level);
    const auto oldPhase = v.phase - toFixed (delta * (double) step / fixedOne);

    v.detuneOffset = wrapInto (v.detuneOffset + ((double) s.ratio - 1.0) * frameLength, (double) frameLength);
    const auto restartIndex = ((unsigned int) ((double) frameLength * v.startFraction) + (unsigned int) v.detuneOffset)
                              % (unsigned int) frameLength;
    const auto newPhase = (std::uint64_t) restartIndex << 32;

    const auto shape = [&] (float y) { return setup.saturator ? saturate (y) : y; };

    if (p.stepCorrection && ! v.crossfadeOnSync)
    {
        const auto gain = (index > 0 && p.levelMod != nullptr ? p.levelMod[newSample] : 1.0f) * s.gain * setup.voiceGain;
        const auto spread = p.spreadMod != nullptr ? p.spreadMod[newSample] : p.spread;
        const auto leftWeight = leftWeightOf (spread, s.pan);

        addCorrection (resetTime, correctionLevel (p, setup.increment), gain, leftWeight, voiceIncrement,
                       shape (readCubic (oldTaps, oldPhase)), shape (readCubic (oldTaps, oldPhase - oneSample)),
                       shape (readCubic (newTaps, newPhase)), shape (readCubic (newTaps, newPhase - oneSample)));
    }
    else if (v.crossfadeOnSync)
    {
        const auto last = firstNewSample - 1;
        const auto previous = last >= 1 ? scratch[(size_t) last - 1] : v.previousOutputs[1];
        v.fadeFromValue = scratch[(size_t) last];
        v.fadeFromSlope = scratch[(size_t) last] - previous;
        v.fadePosition = 0.0f;

        const auto quarterCycle = (int) (frameLength / setup.increment * 0.25);
        v.fadeIncrement = 1.0f / (float) std::max (std::min (quarterCycle, startedResidualLength), 3);
    }

    v.lastOutput = v.feedbackState = 0.0f;
    v.phase = newPhase + toFixed (delta * (double) step / fixedOne);
}

void OscillatorRenderState::addCorrection (double time, float level, float gain, float leftWeight, double slopeScale,
                                           float oldValue, float oldPrevious, float newValue, float newPrevious) noexcept
{
    Correction* entry = nullptr;

    for (int k = 0; k < numCorrections; ++k)
        if (std::abs (corrections[(size_t) k].time - time) < 0.001)
            entry = &corrections[(size_t) k];

    if (entry == nullptr)
    {
        if (numCorrections == maxCorrectionsPerBlock)
            return;     // more distinct resets than slots: this one stays uncorrected

        entry = &corrections[(size_t) numCorrections++];
        *entry = {};
    }

    const auto rightWeight = 1.0f - leftWeight;
    const auto oldSlope = (float) slopeScale * (oldValue - oldPrevious) * gain;
    const auto newSlope = (float) slopeScale * (newValue - newPrevious) * gain;

    entry->time = time;
    entry->level = level;
    entry->oldLeft += gain * oldValue * leftWeight;
    entry->newLeft += gain * newValue * leftWeight;
    entry->oldRight += gain * oldValue * rightWeight;
    entry->newRight += gain * newValue * rightWeight;
    entry->oldSlopeLeft += oldSlope * leftWeight;
    entry->newSlopeLeft += newSlope * leftWeight;
    entry->oldSlopeRight += oldSlope * rightWeight;
    entry->newSlopeRight += newSlope * rightWeight;
}

void OscillatorRenderState::queueStepEvents() noexcept
{
    for (int k = 0; k < numCorrections; ++k)
    {
        const auto& c = corrections[(size_t) k];
        events.add (c.time, c.oldLeft - c.newLeft, c.oldRight - c.newRight,
                    c.oldSlopeLeft - c.newSlopeLeft, c.oldSlopeRight - c.newSlopeRight, c.level);
    }
}

void OscillatorRenderState::mixVoice (const UnisonVoiceSettings& s, UnisonVoiceState& v, const BlockSetup& setup) noexcept
{
    const auto n = setup.numSamples;
    const auto& p = setup.params;

    v.previousOutputs[0] = n >= 2 ? scratch[(size_t) n - 2] : v.previousOutputs[1];
    v.previousOutputs[1] = scratch[(size_t) n - 1];

    if (setup.right == nullptr)
    {
        juce::FloatVectorOperations::add (setup.left, scratch.data(), n);
        return;
    }

    if (p.spreadMod == nullptr)
    {
        const auto leftWeight = leftWeightOf (p.spread, s.pan);
        juce::FloatVectorOperations::addWithMultiply (setup.left, scratch.data(), leftWeight, n);
        juce::FloatVectorOperations::addWithMultiply (setup.right, scratch.data(), 1.0f - leftWeight, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto leftWeight = leftWeightOf (p.spreadMod[i], s.pan);
        setup.left[i] += scratch[(size_t) i] * leftWeight;
        setup.right[i] += scratch[(size_t) i] * (1.0f - leftWeight);
    }
}
