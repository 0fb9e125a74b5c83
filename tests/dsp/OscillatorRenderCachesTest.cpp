// The unison render keeps a held note's work from block to block (its taps, its kept frame pairs,
// and whole blocks replayed while nothing moves). Each case holds a note for a few blocks, then
// moves one input the kept results were worked out from, and holds again: the samples must be
// those of the same blocks rendered with the render caches off, bit for bit. A kept result that
// misses the moved input replays the stale block and fails. With drift a held voice's step moves
// every block while its pair holds: a replayed block must step as the plain render does. A position
// that moves every block (an LFO) gives the voices a new shared pair each block, blended only where
// they read it: every block must again be the plain render's. Oscillators that share one cache of
// pairs (a chord's voices) take slots from one another: each must still read only its own frames.

#include <gtest/gtest.h>

#include "dsp/OscillatorRenderState.h"
#include "dsp/ReadyWavetables.h"
#include "dsp/WaveGenerator.h"
#include "support/RenderBothWays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace OscillatorRenderCachesTestFile
{
namespace
{
    /** What a moving-position render reads besides the block's parameters and the wave type's
        table: another table (none: the wave type's) and the voices' states.
    */
    struct MovedSource
    {
        const WavetableGrid* table = nullptr;
        std::vector<UnisonVoiceState>* states = nullptr;
    };

    struct MovedInput
    {
        const char* name;
        void (*move) (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&);
        float drift = 0.0f;         // the voices' drift from the start: their steps move every block
        void (*moveSource) (MovedSource&) = nullptr;      // (moving-position renders) what else moves
    };

    void PrintTo (const MovedInput& c, std::ostream* os)   { *os << c.name; }

    /** count unison voices spread evenly about the note, semitonesApart between neighbours, panned
        evenly from one side to the other, at full gain.
    */
    std::vector<UnisonVoiceSettings> evenlySpreadUnison (int count, float semitonesApart)
    {
        std::vector<UnisonVoiceSettings> voices ((size_t) count);
        const auto centre = (float) (count - 1) / 2.0f;

        for (int j = 0; j < count; ++j)
            voices[(size_t) j] = { std::exp2 (((float) j - centre) * semitonesApart / 12.0f), ((float) j - centre) / centre, 1.0f, 0.0f };

        return voices;
    }

    constexpr int unison = 6, blockSize = 96, heldBlocks = 4;

    /** Held blocks, the move, then held blocks again; both channels of every block, and how many
        blocks gave every voice the runs of the block before again (when asked).
    */
    std::vector<float> render (const MovedInput& c, int* replayedBlocks = nullptr)
    {
        WaveGenerator generator;
        generator.prepare (blockSize, 16);
        generator.setWaveType (2);
        generator.setRandomSeed (5);

        std::vector<UnisonVoiceSettings> voices ((size_t) unison);

        for (int j = 0; j < unison; ++j)
        {
            const auto g = j == 0 ? 0.0f : (float) ((j + 1) / 2) * (j % 2 == 1 ? -1.0f : 1.0f) / 3.0f;
            voices[(size_t) j] = { std::exp2 (g * 15.0f / 1200.0f), g, 1.0f, 0.0f };
        }

        OscillatorBlockParams p;
        p.unisonCount = unison;
        p.increment = 6.7;
        p.baseIncrement = 6.7f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.5f;
        p.position = 0.4f;
        p.spread = 0.7f;
        p.drift = c.drift;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        double ownerPhase = 100.0;

        for (int b = 0; b < 2 * heldBlocks; ++b)
        {
            if (b == heldBlocks)
                c.move (p, voices, generator);

            p.voiceSettings = voices.data();
            p.ownerPhase = p.masterStart = ownerPhase;
            block.clear();
            generator.renderUnisonBlock (block, p);

            if (replayedBlocks != nullptr && generator.getRenderState().replayedLastBlock())
                ++*replayedBlocks;

            ownerPhase = std::fmod (ownerPhase + blockSize * p.increment, 2048.0);

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }

        return rendered;
    }

    /** An oscillator whose position moves every block, as an LFO moves it. */
    struct MovingCase
    {
        const char* name;
        double increment;
        int blockSize;
        float drift = 0.0f;
        float pitchRatio = 1.0f;
        float feedback = 0.0f;
        float semitonesApart = 0.15f;     // voices far apart read different band-limit levels
    };

    void PrintTo (const MovingCase& c, std::ostream* os)   { *os << c.name; }

    std::vector<float> renderMoving (const MovingCase& c)
    {
        constexpr int voicesInUnison = 8, numBlocks = 24;

        WaveGenerator generator;
        generator.prepare (c.blockSize, voicesInUnison);
        generator.setWaveType (2);
        generator.setRandomSeed (9);

        auto voices = evenlySpreadUnison (voicesInUnison, c.semitonesApart);

        OscillatorBlockParams p;
        p.unisonCount = voicesInUnison;
        p.increment = c.increment;
        p.baseIncrement = (float) c.increment;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.spread = 0.6f;
        p.drift = c.drift;
        p.pitchRatio = c.pitchRatio;
        p.feedbackAmount = c.feedback;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, c.blockSize);
        double ownerPhase = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            // Held for two blocks now and then: the held path takes over a pair blended in part.
            p.position = 0.5f + 0.4f * (float) std::sin (0.7 * (b - b % 3 / 2));
            p.ownerPhase = p.masterStart = ownerPhase;
            block.clear();
            generator.renderUnisonBlock (block, p);
            ownerPhase = std::fmod (ownerPhase + c.blockSize * c.increment, 2048.0);

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + c.blockSize);
        }

        return rendered;
    }

    /** The render with the caches on gives the plain render's samples, bit for bit, and sounds. */
    void expectSameSamples (const std::vector<float>& cached, const std::vector<float>& plain, const char* name, int samplesPerBlock)
    {
        ASSERT_EQ (cached.size(), plain.size());
        ASSERT_GT (*std::max_element (plain.begin(), plain.end()), 0.01f);

        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ (std::memcmp (&cached[i], &plain[i], sizeof (float)), 0)
                << name << ": sample " << i << " of block " << i / (2 * (size_t) samplesPerBlock) << " is " << cached[i]
                << ", plainly " << plain[i];
    }

    /** The tables the renders read, made once per suite. */
    class WithTables : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()     { manager = managerWithTables ({ 2, 4 }); }
        static void TearDownTestSuite()  { manager.reset(); }

        static inline std::shared_ptr<WavetableManager> manager;
    };

    /** count generators sharing one cache, oscillator k of wave type waveTypeOf (k) and seeded k + 1. */
    template <typename WaveTypeOf>
    std::vector<std::unique_ptr<WaveGenerator>> generatorsSharing (const std::shared_ptr<FramePairCache>& shared, int count,
                                                                   int blockSize, int voicesInUnison, WaveTypeOf&& waveTypeOf)
    {
        std::vector<std::unique_ptr<WaveGenerator>> generators;

        for (int k = 0; k < count; ++k)
        {
            auto& generator = *generators.emplace_back (std::make_unique<WaveGenerator>());
            generator.prepare (blockSize, voicesInUnison);
            generator.setWaveType (waveTypeOf (k));
            generator.setRandomSeed (k + 1);
            generator.shareFramePairs (shared);
        }

        return generators;
    }

    /** Oscillators of a chord sharing one cache with too few slots for all their pairs, rendered
        in turn block by block as a synthesiser's voices are: held notes, notes at the same level
        (sharing pairs), a position moving every block, and a wave type changed half way. The last
        one, a held note, leaves the shared cache after that and reads pairs of its own; the blocks
        it replays from then on are counted (when asked).
    */
    std::vector<float> renderSharingPairs (int blockSize, int* replayedOnItsOwn = nullptr)
    {
        constexpr int voicesInUnison = 4, numBlocks = 16;
        constexpr double increments[] = { 2.1, 2.3, 8.8, 2.1, 0.7 };
        constexpr int numOscillators = (int) std::size (increments);

        auto shared = std::make_shared<FramePairCache>();
        shared->prepare (6, 6);
        auto generators = generatorsSharing (shared, numOscillators, blockSize, voicesInUnison, [] (int k) { return k == 1 ? 4 : 2; });

        auto voices = evenlySpreadUnison (voicesInUnison, 0.2f);

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<double> ownerPhases ((size_t) numOscillators, 0.0);

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == numBlocks / 2)
                generators[3]->setWaveType (4);

            if (b == numBlocks / 2 + 2)
                generators.back()->shareFramePairs (nullptr);

            for (int k = 0; k < numOscillators; ++k)
            {
                OscillatorBlockParams p;
                p.unisonCount = voicesInUnison;
                p.increment = increments[k];
                p.baseIncrement = (float) increments[k];
                p.voiceSettings = voices.data();
                p.overtoneLevel = 1.0f;
                p.spread = 0.5f;
                p.drift = k == 0 ? 0.5f : 0.0f;
                p.position = k == 2 ? 0.5f + 0.4f * (float) std::sin (0.9 * b) : 0.3f;
                p.ownerPhase = p.masterStart = ownerPhases[(size_t) k];

                block.clear();
                generators[(size_t) k]->renderUnisonBlock (block, p);

                if (replayedOnItsOwn != nullptr && k == numOscillators - 1 && b > numBlocks / 2 + 2
                    && generators[(size_t) k]->getRenderState().replayedLastBlock())
                    ++*replayedOnItsOwn;

                ownerPhases[(size_t) k] = std::fmod (ownerPhases[(size_t) k] + blockSize * increments[k], 2048.0);

                for (int ch = 0; ch < 2; ++ch)
                    rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
            }
        }

        return rendered;
    }

    /** How fast the oscillators of renderLosingOneOfTwoPairs read, at the same band-limit levels:
        slowly, a held pair is lost before its voices have read all of it; fast, it is blended
        whole from the first block, and lost as it stands.
    */
    struct LosingPace
    {
        const char* name;
        double increment;
        float overtoneLevel;     // the levels' positions are the increment's octave plus this
    };

    /** Two oscillators sharing a cache of four pairs, rendered in turn: a held one (drifting) whose
        voices lie either side of a band-limit level and read two pairs, and one whose voices now
        and then spread over three levels for a block, taking the free slot and then one of the held
        one's pairs. The held one's next block must read its pairs again, not replay the lost one.
        Its replayed blocks are counted.
    */
    std::vector<float> renderLosingOneOfTwoPairs (int& replayedBlocks, const LosingPace& pace = { "slowly", 4.0, 1.0f })
    {
        constexpr int blockSize = 64, numBlocks = 16, heldVoices = 8, spreadVoices = 4;

        auto shared = std::make_shared<FramePairCache>();
        shared->prepare (4, 4);

        WaveGenerator held, spreading;

        for (auto* generator : { &held, &spreading })
        {
            generator->prepare (blockSize, heldVoices);
            generator->setWaveType (2);
            generator->shareFramePairs (shared);
        }

        held.setRandomSeed (3);
        spreading.setRandomSeed (4);

        // Two octaves plus the overtone level: the held voices' level positions lie within a
        // tenth of an octave either side of level 3.
        std::vector<UnisonVoiceSettings> heldSettings ((size_t) heldVoices), narrow ((size_t) spreadVoices), wide ((size_t) spreadVoices);

        for (int j = 0; j < heldVoices; ++j)
            heldSettings[(size_t) j] = { std::exp2 ((j - 3.5f) * 0.3f / 12.0f), (j - 3.5f) / 3.5f, 1.0f, 0.0f };

        // The other's voices half an octave above level 3 (one pair), or half an octave above
        // levels 2, 3 and 4 (that pair and two more).
        constexpr float wideOctaves[] = { -0.5f, -0.5f, 0.5f, 1.5f };

        for (int j = 0; j < spreadVoices; ++j)
        {
            narrow[(size_t) j] = { std::exp2 (0.5f + (j - 1.5f) * 0.01f / 12.0f), 0.0f, 1.0f, 0.0f };
            wide[(size_t) j] = { std::exp2 (wideOctaves[j]), 0.0f, 1.0f, 0.0f };
        }

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        double heldPhase = 100.0, spreadingPhase = 100.0;
        replayedBlocks = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            OscillatorBlockParams p;
            p.increment = pace.increment;
            p.baseIncrement = (float) pace.increment;
            p.overtoneLevel = pace.overtoneLevel;
            p.spread = 0.5f;

            p.unisonCount = spreadVoices;
            p.voiceSettings = b % 5 == 4 ? wide.data() : narrow.data();
            p.position = 0.7f;
            p.ownerPhase = p.masterStart = spreadingPhase;
            block.clear();
            spreading.renderUnisonBlock (block, p);
            spreadingPhase = std::fmod (spreadingPhase + blockSize * p.increment, 2048.0);

            p.unisonCount = heldVoices;
            p.voiceSettings = heldSettings.data();
            p.position = 0.3f;
            p.drift = 0.5f;
            p.ownerPhase = p.masterStart = heldPhase;
            held.renderUnisonBlock (block, p);
            heldPhase = std::fmod (heldPhase + blockSize * p.increment, 2048.0);

            if (held.getRenderState().replayedLastBlock())
                ++replayedBlocks;

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }

        return rendered;
    }

    /** A voice's oscillator written over a block that holds whatever it held (no clear first). */
    struct WrittenOverCase
    {
        const char* name;
        int blockSize;
        bool movesPosition = false;
        float pitchRatio = 1.0f;
        int numChannels = 2;
    };

    void PrintTo (const WrittenOverCase& c, std::ostream* os)   { *os << c.name; }

    /** Blocks of a held (or moving) unison, each either added into a cleared block or written
        over a block full of NaNs; how many blocks replayed the one before (when asked).
    */
    std::vector<float> renderWrittenOver (const WrittenOverCase& c, bool writtenOver, int* replayedBlocks = nullptr)
    {
        constexpr int voicesInUnison = 5, numBlocks = 8;

        WaveGenerator generator;
        generator.prepare (c.blockSize, voicesInUnison);
        generator.setWaveType (4);
        generator.setRandomSeed (3);

        auto voices = evenlySpreadUnison (voicesInUnison, 0.1f);

        OscillatorBlockParams p;
        p.unisonCount = voicesInUnison;
        p.increment = 4.3;
        p.baseIncrement = 4.3f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.6f;
        p.spread = 0.8f;
        p.drift = 0.2f;
        p.pitchRatio = c.pitchRatio;
        p.replacesOutput = writtenOver;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (c.numChannels, c.blockSize);
        double ownerPhase = 10.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (c.movesPosition)
                p.position = 0.5f + 0.3f * (float) std::sin (0.9 * b);

            for (int ch = 0; ch < c.numChannels; ++ch)
                std::fill_n (block.getWritePointer (ch), c.blockSize, writtenOver ? std::numeric_limits<float>::quiet_NaN() : 0.0f);

            p.ownerPhase = p.masterStart = ownerPhase;
            generator.renderUnisonBlock (block, p);
            ownerPhase = std::fmod (ownerPhase + c.blockSize * p.increment, 2048.0);

            if (replayedBlocks != nullptr && generator.getRenderState().replayedLastBlock())
                ++*replayedBlocks;

            for (int ch = 0; ch < c.numChannels; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + c.blockSize);
        }

        return rendered;
    }

    /** A unison whose voices lie either side of a band-limit level (reading two pairs in every
        block), its position and pitch moved block by block as a case says, and a second
        oscillator sharing its cache of pairs (too small for all of them) with its own moving
        position. The frames a position gives at a level are worked out once per block and kept
        for the blocks after: a position it comes back to, a pitch that moves voices across the
        level, and a table changed between two positions must all read the frames the plain
        render reads. With a level curve the first voice's run is queued from a new pair and the
        others render one by one: the queued run must find what it reads blended.
    */
    struct LevelPairCase
    {
        const char* name;
        float (*positionAt) (int block);
        double (*incrementAt) (int block);
        int waveTypeChangedAt = -1;     // the block before which the first oscillator's table changes
        bool clarity = false;           // a level curve: its voices after the first render one by one
    };

    void PrintTo (const LevelPairCase& c, std::ostream* os)   { *os << c.name; }

    float backAndForth (int b)          { return b % 2 == 0 ? 0.3f : 0.7f; }
    float sweeping (int b)              { return 0.5f + 0.4f * (float) std::sin (0.7 * b); }
    double aroundALevel (int b)         { return 4.0 * (1.0 + 0.03 * std::sin (0.8 * b)); }
    double steadyAtALevel (int)         { return 4.0; }

    std::vector<float> renderLevelPairs (const LevelPairCase& c)
    {
        constexpr int voicesInUnison = 8, blockSize = 64, numBlocks = 20;

        auto shared = std::make_shared<FramePairCache>();
        shared->prepare (3, 3);

        WaveGenerator moved, other;

        for (auto* generator : { &moved, &other })
        {
            generator->prepare (blockSize, voicesInUnison);
            generator->setWaveType (2);
            generator->shareFramePairs (shared);
        }

        moved.setRandomSeed (11);
        other.setRandomSeed (12);

        auto voices = evenlySpreadUnison (voicesInUnison, 0.25f);

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        double movedPhase = 0.0, otherPhase = 0.0;
        const std::vector<float> levels ((size_t) blockSize, 0.5f);

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == c.waveTypeChangedAt)
                moved.setWaveType (4);

            OscillatorBlockParams p;
            p.unisonCount = voicesInUnison;
            p.voiceSettings = voices.data();
            p.overtoneLevel = 1.0f;
            p.spread = 0.6f;
            p.drift = 0.3f;

            p.increment = c.incrementAt (b);
            p.baseIncrement = (float) p.increment;
            p.position = c.positionAt (b);
            p.levelMod = c.clarity ? levels.data() : nullptr;
            p.ownerPhase = p.masterStart = movedPhase;
            block.clear();
            moved.renderUnisonBlock (block, p);
            movedPhase = std::fmod (movedPhase + blockSize * p.increment, 2048.0);

            p.increment = p.baseIncrement = 1.3f;
            p.position = sweeping (b + 3);
            p.levelMod = nullptr;
            p.ownerPhase = p.masterStart = otherPhase;
            other.renderUnisonBlock (block, p);
            otherPhase = std::fmod (otherPhase + blockSize * p.increment, 2048.0);

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }

        return rendered;
    }

    /** How the moving-block tests' unison moves: its pitch every block as a vibrato moves it (a few
        cents, so that no voice leaves its levels), its position every block as an LFO moves it, or
        both; one other input moves half way.
    */
    struct UnisonMotion
    {
        int numBlocks, seed;
        bool pitchMoves, positionMoves;
    };

    /** A unison whose voices lie either side of a band-limit level (two pairs), moving as asked,
        and one other input moved half way while the rest moves on. The blocks in which only the
        pitch and the position move queue their voices' runs as the block before did, at new
        steps, level fractions and pairs: a kept run that misses the moved input reads the wrong
        pair, level, step, gain or weights. How many blocks were queued so is counted (when asked).
    */
    std::vector<float> renderMovingUnison (const MovedInput& c, UnisonMotion motion, int* keptBlocks)
    {
        constexpr int voicesInUnison = 8, movingBlockSize = 64;

        // As a generator renders its unison (its wave type's table, its voices' states started
        // anew when their count changes), with a table and states that a case may swap.
        WaveGenerator generator;
        generator.prepare (movingBlockSize, voicesInUnison);
        generator.setWaveType (2);

        OscillatorRenderState state;
        state.prepare (movingBlockSize, voicesInUnison);
        state.setRandomSeed (motion.seed);

        std::vector<UnisonVoiceState> states ((size_t) voicesInUnison);
        MovedSource source { nullptr, &states };
        int numVoices = 0;

        auto voices = evenlySpreadUnison (voicesInUnison, 0.25f);

        OscillatorBlockParams p;
        p.unisonCount = voicesInUnison;
        p.increment = 4.0;
        p.baseIncrement = 4.0f;
        p.overtoneLevel = 1.0f;
        p.spread = 0.6f;
        p.position = 0.35f;
        p.drift = c.drift;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, movingBlockSize);
        double ownerPhase = 0.0;

        for (int b = 0; b < motion.numBlocks; ++b)
        {
            if (b == motion.numBlocks / 2)
            {
                c.move (p, voices, generator);

                if (c.moveSource != nullptr)
                    c.moveSource (source);
            }

            // The moved increment is the one the vibrato moves about.
            const auto increment = p.increment;

            if (motion.pitchMoves)
            {
                p.increment = increment * std::exp2 (4.0 / 1200.0 * std::sin (0.9 * b));
                p.baseIncrement = (float) p.increment;
            }

            p.voiceSettings = voices.data();

            if (motion.positionMoves)
                p.position = 0.5f + 0.4f * (float) std::sin (0.7 * b);

            p.ownerPhase = p.masterStart = ownerPhase;
            block.clear();

            const auto count = juce::jlimit (1, (int) source.states->size(), p.unisonCount);

            if (count != numVoices)
            {
                std::fill (source.states->begin(), source.states->begin() + count, UnisonVoiceState {});
                numVoices = count;
            }

            state.setTable (source.table != nullptr ? source.table : generator.getWavetable());
            state.render (block, 0, movingBlockSize, p, source.states->data(), count, p.ownerPhase == 0.0);
            ownerPhase = std::fmod (ownerPhase + movingBlockSize * p.increment, 2048.0);
            p.increment = increment;

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + movingBlockSize);
        }

        if (keptBlocks != nullptr)
            *keptBlocks = state.getNumMovingPositionBlocks();

        return rendered;
    }

    /** A new ready table of noise (every level and frame other samples, the same for a seed),
        kept for the whole run.
    */
    const WavetableGrid* noiseTable (int numFrames, int frameLength, int seed)
    {
        static std::vector<std::unique_ptr<WavetableGrid>> tables;
        auto& table = *tables.emplace_back (std::make_unique<WavetableGrid> (numFrames, frameLength));
        juce::Random random (seed);

        for (auto& sample : table.data)
            sample = random.nextFloat() * 2.0f - 1.0f;

        table.ready = true;
        return &table;
    }

    /** The position moving every block, the pitch held. */
    std::vector<float> renderMovingPosition (const MovedInput& c, int* keptBlocks = nullptr)
    {
        return renderMovingUnison (c, { 14, 13, false, true }, keptBlocks);
    }

    /** One thing a held block's set-up comes from (beyond what a replay checks), moved after held
        blocks that replayed: from the second of them on, a block whose whole set-up is the block
        before's replays at once. Blocks are written over outputs full of NaNs.
    */
    struct MovedSetUp
    {
        struct Block
        {
            OscillatorBlockParams params;
            bool restart = false;
            int numChannels = 2;
            int numVoices = 6;          // of the states, all started in the first block
        };

        const char* name;
        void (*move) (Block&);
        void (*start) (Block&) = nullptr;
    };

    void PrintTo (const MovedSetUp& c, std::ostream* os)   { *os << c.name; }

    /** A constant per-sample curve, long enough for every block of these renders. */
    const float* curveOf (float value)
    {
        static std::vector<std::vector<float>> curves;
        return curves.emplace_back (512, value).data();
    }

    /** Held blocks, the move (kept from then on), held blocks again: every channel of every block,
        and how many blocks replayed the block before (when asked).
    */
    std::vector<float> renderMovedSetUp (const MovedSetUp& c, const WavetableGrid* table, int* replayedBlocks = nullptr)
    {
        constexpr int voicesInUnison = 6, samplesPerBlock = 64, numBlocks = 8;
        static_assert (voicesInUnison == MovedSetUp::Block {}.numVoices);

        OscillatorRenderState state;
        state.prepare (samplesPerBlock, voicesInUnison);
        state.setTable (table);
        state.setRandomSeed (7);

        auto voices = evenlySpreadUnison (voicesInUnison, 0.12f);

        std::vector<UnisonVoiceState> states ((size_t) voicesInUnison);
        MovedSetUp::Block block;
        auto& p = block.params;
        p.unisonCount = voicesInUnison;
        p.increment = 5.1;
        p.baseIncrement = 5.1f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.4f;
        p.spread = 0.7f;
        p.drift = 0.2f;
        p.replacesOutput = true;

        if (c.start != nullptr)
            c.start (block);

        std::vector<float> rendered;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == numBlocks / 2)
                c.move (block);

            juce::AudioBuffer<float> output (block.numChannels, samplesPerBlock);

            for (int ch = 0; ch < block.numChannels; ++ch)
                std::fill_n (output.getWritePointer (ch), samplesPerBlock, std::numeric_limits<float>::quiet_NaN());

            p.ownerPhase = p.masterStart = 100.0 + 41.0 * b;
            state.render (output, 0, samplesPerBlock, p, states.data(), block.numVoices, block.restart || b == 0);

            if (replayedBlocks != nullptr && state.replayedLastBlock())
                ++*replayedBlocks;

            for (int ch = 0; ch < block.numChannels; ++ch)
                rendered.insert (rendered.end(), output.getReadPointer (ch), output.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    }

    class HeldRenderInputs : public WithTables, public ::testing::WithParamInterface<MovedInput> {};
    class HeldBlockSetUp : public WithTables, public ::testing::WithParamInterface<MovedSetUp> {};
    class LevelPairsOfAMovingPosition : public WithTables, public ::testing::WithParamInterface<LevelPairCase> {};
    class WrittenOverOutput : public WithTables, public ::testing::WithParamInterface<WrittenOverCase> {};
    class MovingPositionRender : public WithTables, public ::testing::WithParamInterface<MovingCase> {};
    class MovingPositionInputs : public WithTables, public ::testing::WithParamInterface<MovedInput> {};
    class HeldRenderReplay : public WithTables {};
    class SharedFramePairs : public WithTables {};
}

TEST_P (HeldRenderInputs, AMovedInputRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return render (c); });
    expectSameSamples (cached, plain, c.name, blockSize);
}

TEST_P (HeldBlockSetUp, AMovedSetUpRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    int replayedBlocks = 0;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c, &replayedBlocks]
    {
        return renderMovedSetUp (c, manager->getAlgorithmicTable (2), &replayedBlocks);
    });

    expectPlaysAsThePlainRender (cached, plain, c.name);
    EXPECT_GE (replayedBlocks, 2) << "the held blocks before the move replay";
}

TEST_F (HeldBlockSetUp, AHeldBlockAfterTheCachesAreTurnedOffRendersPlainly)
{
    // The caches may be turned off between two blocks: the next held block is worked out as the
    // plain render works it out, not replayed.
    OscillatorRenderState state;
    state.prepare (64, 4);
    state.setTable (manager->getAlgorithmicTable (2));

    std::vector<UnisonVoiceSettings> voices (4, UnisonVoiceSettings {});
    std::vector<UnisonVoiceState> states (4);
    OscillatorBlockParams p;
    p.increment = 5.1;
    p.baseIncrement = 5.1f;
    p.voiceSettings = voices.data();
    p.overtoneLevel = 1.0f;
    p.replacesOutput = true;

    juce::AudioBuffer<float> block (2, 64);
    auto replayedBlocks = 0;

    for (int b = 0; b < 4; ++b)
    {
        state.render (block, 0, 64, p, states.data(), 4, b == 0);
        replayedBlocks += state.replayedLastBlock() ? 1 : 0;
    }

    ASSERT_GE (replayedBlocks, 2) << "held blocks replay with the caches on";

    const RenderCaches::ScopedSetting off (false);
    state.render (block, 0, 64, p, states.data(), 4, false);
    EXPECT_FALSE (state.replayedLastBlock());
}

TEST_P (WrittenOverOutput, ABlockWrittenOverItsOutputIsTheBlockAddedToZeros)
{
    // The first voice of a replayed block writes its samples, any other block clears first: with
    // the caches on and off, what a block held before must never show.
    const auto& c = GetParam();

    for (const auto caches : { true, false })
    {
        const RenderCaches::ScopedSetting setting (caches);
        int replayedBlocks = 0;
        const auto added = renderWrittenOver (c, false);
        const auto writtenOver = renderWrittenOver (c, true, &replayedBlocks);
        expectSameSamples (writtenOver, added, c.name, c.blockSize);

        if (caches && ! c.movesPosition && c.pitchRatio == 1.0f)
            EXPECT_GE (replayedBlocks, 4) << "held blocks replay";
    }
}

TEST_F (WrittenOverOutput, ABlockWithoutATableWrittenOverItsOutputIsSilent)
{
    OscillatorRenderState state;
    state.prepare (32, 2);

    UnisonVoiceSettings voices[2] {};
    UnisonVoiceState states[2] {};
    OscillatorBlockParams p;
    p.unisonCount = 2;
    p.voiceSettings = voices;
    p.replacesOutput = true;

    juce::AudioBuffer<float> block (2, 48);

    for (int ch = 0; ch < 2; ++ch)
        std::fill_n (block.getWritePointer (ch), 48, 1.0f);

    state.render (block, 8, 32, p, states, 2, true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48; ++i)
            ASSERT_EQ (block.getSample (ch, i), i >= 8 && i < 40 ? 0.0f : 1.0f) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (EveryPath, WrittenOverOutput, ::testing::Values (
    WrittenOverCase { "heldWholeGroups",      64 },                      // replayed: the first run writes
    WrittenOverCase { "heldOtherLength",      67 },                      // replayed, not whole groups of eight
    WrittenOverCase { "movingPosition",       64, true },                // worked out voice by voice
    WrittenOverCase { "synced",               64, false, 1.5f },         // segments through the scratch, step events
    WrittenOverCase { "threeChannels",        64, false, 1.0f, 3 }),     // the channel it never writes is cleared
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (HeldRenderReplay, AHeldNoteReplaysItsBlocksWithAndWithoutDrift)
{
    // Drift moves a held voice's step every block, not the frames it reads: the block is still
    // replayed, its steps worked out anew.
    for (const auto drift : { 0.0f, 0.1f, 1.0f })
    {
        int replayedBlocks = 0;
        render ({ "nothing", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, drift }, &replayedBlocks);
        EXPECT_GE (replayedBlocks, 2 * heldBlocks - 2) << "drift " << drift;
    }
}

TEST_F (HeldRenderReplay, VoicesThatJoinedLaterKeepTheirOwnMasterPositionsThroughReplays)
{
    // Voices that join a held unison start at the master position of their first block, apart
    // from those already sounding. Replayed blocks move every voice's own position on; a hard sync
    // turned on afterwards restarts each voice where its own master cycle ends.
    constexpr int voicesInUnison = 6, firstVoices = 3, samplesPerBlock = 64, numBlocks = 12, syncFrom = 9;
    auto replayedBlocks = 0;

    const auto render = [&replayedBlocks]
    {
        OscillatorRenderState state;
        state.prepare (samplesPerBlock, voicesInUnison);
        state.setTable (manager->getAlgorithmicTable (2));
        state.setRandomSeed (3);

        auto voices = evenlySpreadUnison (voicesInUnison, 0.1f);

        std::vector<UnisonVoiceState> states ((size_t) voicesInUnison);
        OscillatorBlockParams p;
        p.increment = 5.3;
        p.baseIncrement = 5.3f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.3f;
        p.spread = 0.5f;
        p.drift = 0.2f;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, samplesPerBlock);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto numVoices = b < 2 ? firstVoices : voicesInUnison;
            p.unisonCount = numVoices;
            p.pitchRatio = b < syncFrom ? 1.0f : 1.6f;
            p.ownerPhase = p.masterStart = 100.0 + 37.0 * b;     // not where the sounding voices' masters are
            block.clear();
            state.render (block, 0, samplesPerBlock, p, states.data(), numVoices, false);

            if (state.replayedLastBlock())
                ++replayedBlocks;

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    };

    const auto [cached, plain] = renderWithAndWithoutCaches (render);
    expectSameSamples (cached, plain, "joinedLater", samplesPerBlock);
    EXPECT_GE (replayedBlocks, 4) << "the held blocks between the join and the sync replay";
}

TEST_F (HeldRenderReplay, AHeldNoteReplaysAgainOnceAMovedInputHolds)
{
    // Two held blocks replay before the move and two after it: a block whose inputs moved is not
    // remembered, the one after it is.
    for (const auto& moved : { MovedInput { "position", [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.position = 0.43f; } },
                               MovedInput { "increment", [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; } } })
    {
        int replayedBlocks = 0;
        render (moved, &replayedBlocks);
        EXPECT_GE (replayedBlocks, 4) << moved.name;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryInput, HeldRenderInputs, ::testing::Values (
    MovedInput { "nothing",        [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {} },
    MovedInput { "increment",      [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; } },
    MovedInput { "levelOffset",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.levelOffset = 0.6f; } },
    MovedInput { "overtoneLevel",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.overtoneLevel = 0.4f; } },
    MovedInput { "position",       [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.position = 0.43f; } },
    MovedInput { "spread",         [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.spread = 0.2f; } },
    MovedInput { "fewerVoices",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.unisonCount = 4; } },
    MovedInput { "voiceRatio",     [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[3].ratio *= 1.01f; } },
    MovedInput { "voicePan",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[2].pan = 0.9f; } },
    MovedInput { "voiceGain",      [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[5].gain = 0.5f; } },
    MovedInput { "drift",          [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.5f; } },
    MovedInput { "nothingDrifting", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, 0.1f },
    MovedInput { "driftAtItsBounds", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, 0.01f },   // walks clamped
    MovedInput { "driftBelowZero", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, -0.01f },    // clamped, no steps
    MovedInput { "driftDrifting",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.7f; }, 0.1f },
    MovedInput { "driftStops",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.0f; }, 0.1f },
    MovedInput { "incrementDrifting", [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; }, 0.1f },
    MovedInput { "voiceRatioDrifting", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[3].ratio *= 1.01f; }, 0.1f },
    MovedInput { "clarity",        [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&)
                 {
                     static const std::vector<float> levels ((size_t) blockSize, 0.5f);
                     p.levelMod = levels.data();
                 } },
    MovedInput { "pitchRatio",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.pitchRatio = 1.5f; } },
    MovedInput { "waveType",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator& g) { g.setWaveType (4); } }),
    [] (const auto& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (EverySetUp, HeldBlockSetUp, ::testing::Values (
    MovedSetUp { "nothing",       [] (MovedSetUp::Block&) {} },
    MovedSetUp { "restart",       [] (MovedSetUp::Block& b) { b.restart = true; } },
    MovedSetUp { "fewerVoices",   [] (MovedSetUp::Block& b) { b.numVoices = 4; } },       // started, each a share of a louder gain
    MovedSetUp { "threeChannels", [] (MovedSetUp::Block& b) { b.numChannels = 3; } },     // the third is cleared
    MovedSetUp { "feedback",      [] (MovedSetUp::Block& b) { b.params.feedbackAmount = 20.0f; } },
    MovedSetUp { "phaseMod",      [] (MovedSetUp::Block& b) { b.params.phaseMod = curveOf (0.3f); b.params.phaseModDepth = 40.0f; } },
    MovedSetUp { "phaseModDepth", [] (MovedSetUp::Block& b) { b.params.phaseModDepth = 40.0f; },
                                  [] (MovedSetUp::Block& b) { b.params.phaseMod = curveOf (0.3f); } },      // read only once deep
    MovedSetUp { "phaseModCurve", [] (MovedSetUp::Block& b) { b.params.phaseMod = curveOf (0.3f); },
                                  [] (MovedSetUp::Block& b) { b.params.phaseModDepth = 40.0f; } },          // a depth without a curve
    MovedSetUp { "pitchMod",      [] (MovedSetUp::Block& b) { b.params.pitchMod = curveOf (5.0f); } },
    MovedSetUp { "spreadMod",     [] (MovedSetUp::Block& b) { b.params.spreadMod = curveOf (0.3f); } },
    MovedSetUp { "positionMod",   [] (MovedSetUp::Block& b) { b.params.positionMod = curveOf (0.45f); } },
    MovedSetUp { "levelMod",      [] (MovedSetUp::Block& b) { b.params.levelMod = curveOf (0.5f); } },
    MovedSetUp { "pitchRatio",    [] (MovedSetUp::Block& b) { b.params.pitchRatio = 1.5f; } },
    MovedSetUp { "position",      [] (MovedSetUp::Block& b) { b.params.position = 0.43f; } },
    MovedSetUp { "levelOffset",   [] (MovedSetUp::Block& b) { b.params.levelOffset = 0.6f; } },
    MovedSetUp { "overtoneLevel", [] (MovedSetUp::Block& b) { b.params.overtoneLevel = 0.4f; } },
    MovedSetUp { "spread",        [] (MovedSetUp::Block& b) { b.params.spread = 0.2f; } },
    MovedSetUp { "increment",     [] (MovedSetUp::Block& b) { b.params.increment *= 1.003; } },
    MovedSetUp { "drift",         [] (MovedSetUp::Block& b) { b.params.drift = 0.6f; } },
    MovedSetUp { "focus",         [] (MovedSetUp::Block& b) { b.params.focus = 0.3f; } },          // read only by a voice that starts
    MovedSetUp { "stepCorrection", [] (MovedSetUp::Block& b) { b.params.stepCorrection = false; } }, // read only by a synced block
    MovedSetUp { "statesGiven",   [] (MovedSetUp::Block& b)                                        // never read: the states come apart
                                  {
                                      static std::vector<UnisonVoiceState> given (8);
                                      b.params.voiceStates = given.data();
                                  } },
    MovedSetUp { "settingsMoved", [] (MovedSetUp::Block& b)                                        // the same settings elsewhere
                                  {
                                      static std::vector<UnisonVoiceSettings> copy;
                                      copy.assign (b.params.voiceSettings, b.params.voiceSettings + b.numVoices);
                                      b.params.voiceSettings = copy.data();
                                  } },
    MovedSetUp { "settingMoved",  [] (MovedSetUp::Block& b)                                        // one setting moved, elsewhere
                                  {
                                      static std::vector<UnisonVoiceSettings> copy;
                                      copy.assign (b.params.voiceSettings, b.params.voiceSettings + b.numVoices);
                                      copy[2].ratio *= 1.01f;
                                      b.params.voiceSettings = copy.data();
                                  } },
    MovedSetUp { "addedToOutput", [] (MovedSetUp::Block& b) { b.params.replacesOutput = false; } }),   // over NaNs: it must add to them
    [] (const auto& info) { return std::string (info.param.name); });

TEST_P (MovingPositionRender, EveryBlockRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderMoving (c); });
    expectSameSamples (cached, plain, c.name, c.blockSize);
}

TEST_P (MovingPositionInputs, AMovedInputRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderMovingPosition (c); });
    expectSameSamples (cached, plain, c.name, 64);
}

TEST_F (HeldRenderReplay, APositionMovingAloneQueuesTheVoicesAsTheBlockBeforeDid)
{
    // Noted in the first block, kept from the second; one block worked out anew after a move.
    // Nothing is kept with the caches off.
    int kept = 0, keptPlainly = 0;
    const MovedInput increment { "increment", [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; }, 0.3f };
    renderWithAndWithoutCaches ([&] { return renderMovingPosition (increment, RenderCaches::areEnabled() ? &kept : &keptPlainly); });
    EXPECT_GE (kept, 14 - 4);
    EXPECT_EQ (keptPlainly, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryInput, MovingPositionInputs, ::testing::Values (
    MovedInput { "nothing",        [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {} },
    MovedInput { "increment",      [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; } },
    MovedInput { "acrossALevel",   [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.2; } },
    MovedInput { "levelOffset",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.levelOffset = 0.6f; } },
    MovedInput { "overtoneLevel",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.overtoneLevel = 0.4f; } },
    MovedInput { "spread",         [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.spread = 0.2f; } },
    MovedInput { "fewerVoices",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.unisonCount = 5; } },
    MovedInput { "voiceRatio",     [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[3].ratio *= 1.01f; } },
    MovedInput { "voicePan",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[2].pan = 0.9f; } },
    MovedInput { "voiceGain",      [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[5].gain = 0.5f; } },
    MovedInput { "drift",          [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.5f; } },
    MovedInput { "driftDrifting",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.7f; }, 0.1f },
    MovedInput { "driftStops",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.0f; }, 0.1f },
    MovedInput { "clarity",        [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&)
                 {
                     static const std::vector<float> levels (64, 0.5f);
                     p.levelMod = levels.data();
                 } },
    MovedInput { "pitchRatio",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.pitchRatio = 1.5f; } },
    MovedInput { "waveType",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator& g) { g.setWaveType (4); } },
    MovedInput { "shorterFrames",  [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, 0.0f,
                 [] (MovedSource& s) { s.table = noiseTable (4, 1024, 3); } },
    MovedInput { "otherVoiceStates", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, 0.0f,
                 [] (MovedSource& s)
                 {
                     // Another unison's voices where these are, one of them fading in after a reset.
                     static std::vector<UnisonVoiceState> other;
                     other = *s.states;
                     other[2].crossfadeOnSync = true;
                     other[2].fadePosition = 0.25f;
                     other[2].fadeIncrement = 0.02f;
                     other[2].fadeFromValue = 0.5f;
                     s.states = &other;
                 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_P (LevelPairsOfAMovingPosition, EveryBlockRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderLevelPairs (c); });
    expectSameSamples (cached, plain, c.name, 64);
}

INSTANTIATE_TEST_SUITE_P (EveryMotion, LevelPairsOfAMovingPosition, ::testing::Values (
    LevelPairCase { "positionBackAndForth",     backAndForth, steadyAtALevel },
    LevelPairCase { "pitchAcrossALevel",        [] (int) { return 0.45f; }, aroundALevel },
    LevelPairCase { "positionAndPitch",         sweeping, aroundALevel },
    LevelPairCase { "tableChangedBackAndForth", backAndForth, steadyAtALevel, 9 },
    LevelPairCase { "positionWithClarity",      sweeping, steadyAtALevel, -1, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SharedFramePairs, OscillatorsSharingACacheRenderAsThePlainRenderDoes)
{
    for (const auto blockSize : { 64, 512 })
    {
        const auto [cached, plain] = renderWithAndWithoutCaches ([blockSize] { return renderSharingPairs (blockSize); });
        expectSameSamples (cached, plain, "shared", blockSize);
    }
}

namespace
{
    /** A note's oscillators sharing one cache, the pitch of all of them moving every block (a
        vibrato), rendered in turn block by block: the first two at one pitch (their unison voices
        step alike), the third a fifth above them in every other block and at their pitch in the
        others, the fourth at their pitch with its unison voices in the other order.
    */
    std::vector<float> renderSharingAVibrato (int blockSize)
    {
        constexpr int voicesInUnison = 5, numBlocks = 12, numOscillators = 4;

        auto shared = std::make_shared<FramePairCache>();
        shared->prepare (8, 8);
        auto generators = generatorsSharing (shared, numOscillators, blockSize, voicesInUnison, [] (int) { return 2; });

        const auto voices = evenlySpreadUnison (voicesInUnison, 0.3f);
        const std::vector<UnisonVoiceSettings> reversed (voices.rbegin(), voices.rend());

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<double> ownerPhases ((size_t) numOscillators, 0.0);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto vibrato = std::exp2 (0.2 / 12.0 * std::sin (0.7 * b));

            for (int k = 0; k < numOscillators; ++k)
            {
                const auto increment = 2.9 * vibrato * (k == 2 && b % 2 == 1 ? 1.5 : 1.0);

                OscillatorBlockParams p;
                p.unisonCount = voicesInUnison;
                p.increment = increment;
                p.baseIncrement = (float) increment;
                p.voiceSettings = k == 3 ? reversed.data() : voices.data();
                p.overtoneLevel = 1.0f;
                p.spread = 0.5f;
                p.drift = k == 1 ? 0.5f : 0.0f;
                p.position = 0.3f;
                p.ownerPhase = p.masterStart = ownerPhases[(size_t) k];

                block.clear();
                generators[(size_t) k]->renderUnisonBlock (block, p);
                ownerPhases[(size_t) k] = std::fmod (ownerPhases[(size_t) k] + blockSize * increment, 2048.0);

                for (int ch = 0; ch < 2; ++ch)
                    rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
            }
        }

        return rendered;
    }
}

TEST_F (SharedFramePairs, OscillatorsSharingAVibratoRenderAsThePlainRenderDoes)
{
    for (const auto blockSize : { 64, 512 })
    {
        const auto [cached, plain] = renderWithAndWithoutCaches ([blockSize] { return renderSharingAVibrato (blockSize); });
        expectSameSamples (cached, plain, "vibrato", blockSize);
    }
}

TEST_F (SharedFramePairs, AHeldUnisonThatLosesOneOfItsPairsReadsItAgain)
{
    for (const auto& pace : { LosingPace { "slowly", 4.0, 1.0f }, LosingPace { "wholeFromTheFirstBlock", 32.0, -2.0f } })
    {
        SCOPED_TRACE (pace.name);
        int replayed = 0, replayedPlainly = 0;
        const auto [cached, plain] = renderWithAndWithoutCaches ([&]
        {
            return renderLosingOneOfTwoPairs (RenderCaches::areEnabled() ? replayed : replayedPlainly, pace);
        });
        expectSameSamples (cached, plain, "losing a pair", 64);

        // Held between the blocks that take a pair: the blocks in between replay.
        EXPECT_GE (replayed, 6);
    }
}

TEST_F (SharedFramePairs, AnOscillatorLeavingTheSharedCacheCachesItsOwnPairsAgain)
{
    // Held on its own for the last blocks: all but the first of them replay from its own pairs.
    int replayed = 0;
    renderSharingPairs (64, &replayed);
    EXPECT_GE (replayed, 4);
}

TEST_F (SharedFramePairs, AnOscillatorHoldsPairsOfItsOwnOnlyWhileItSharesNone)
{
    // A chord's oscillators read the synthesiser's cache: pairs of their own would only hold
    // memory (16 KB each).
    WaveGenerator generator;
    generator.prepare (64, 8);
    EXPECT_GT (generator.getRenderState().getNumOwnPairSlots(), 0);

    generator.shareFramePairs (std::make_shared<FramePairCache>());
    EXPECT_EQ (generator.getRenderState().getNumOwnPairSlots(), 0) << "sharing";

    generator.prepare (128, 8);
    EXPECT_EQ (generator.getRenderState().getNumOwnPairSlots(), 0) << "prepared again while sharing";

    generator.shareFramePairs (nullptr);
    EXPECT_GT (generator.getRenderState().getNumOwnPairSlots(), 0) << "no longer sharing";
}

INSTANTIATE_TEST_SUITE_P (EveryReach, MovingPositionRender, ::testing::Values (
    MovingCase { "lowSmallBlocks",       0.9,  64 },
    MovingCase { "lowLargeBlocks",       0.9,  512 },
    MovingCase { "middleSmallBlocks",    3.1,  64 },
    MovingCase { "highSmallBlocks",      14.0, 64 },
    MovingCase { "highLargeBlocks",      14.0, 512 },
    MovingCase { "oneSampleBlocks",      3.1,  1 },
    MovingCase { "drifting",             2.2,  64,  0.8f },
    MovingCase { "synced",               2.2,  64,  0.0f, 1.7f },
    MovingCase { "fedBack",              2.2,  64,  0.0f, 1.0f, 30.0f },
    MovingCase { "levelsApart",          2.2,  64,  0.0f, 1.0f, 0.0f, 5.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** The pitch moving every block, the position held or moving too. */
    std::vector<float> renderMovingPitch (const MovedInput& c, bool positionMoves, int* keptBlocks = nullptr)
    {
        return renderMovingUnison (c, { 16, 17, true, positionMoves }, keptBlocks);
    }

    class MovingPitchInputs : public WithTables, public ::testing::WithParamInterface<MovedInput> {};
}

TEST_P (MovingPitchInputs, AMovedInputRendersAsThePlainRenderDoes)
{
    const auto& c = GetParam();

    for (const auto positionMoves : { false, true })
    {
        const auto [cached, plain] = renderWithAndWithoutCaches ([&c, positionMoves] { return renderMovingPitch (c, positionMoves); });
        const auto name = std::string (c.name) + (positionMoves ? " with the position moving" : "");
        expectSameSamples (cached, plain, name.c_str(), 64);
    }
}

TEST_F (HeldRenderReplay, APitchMovingEveryBlockQueuesTheVoicesAsTheBlockBeforeDid)
{
    // Kept from the second block on, the pitch moving in every block, the position held or
    // moving: one block worked out anew after a move. Nothing is kept with the caches off.
    const MovedInput increment { "increment", [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; }, 0.3f };

    for (const auto positionMoves : { false, true })
    {
        int kept = 0, keptPlainly = 0;
        renderWithAndWithoutCaches ([&] { return renderMovingPitch (increment, positionMoves, RenderCaches::areEnabled() ? &kept : &keptPlainly); });
        EXPECT_GE (kept, 16 - 4) << (positionMoves ? "with the position moving" : "the position held");
        EXPECT_EQ (keptPlainly, 0);
    }
}

TEST_F (HeldRenderReplay, VoicesLeftByAVibratoEachTakeTheirShareOfTheGain)
{
    // The unison thinned out while its pitch moves, its remaining voices sounding on (not started
    // anew): each one's gain is its share of the fewer voices, as the plain render gives it.
    constexpr int voicesInUnison = 8, fewerVoices = 5, samplesPerBlock = 64, numBlocks = 16;

    const auto render = []
    {
        OscillatorRenderState state;
        state.prepare (samplesPerBlock, voicesInUnison);
        state.setTable (manager->getAlgorithmicTable (2));
        state.setRandomSeed (5);

        const auto voices = evenlySpreadUnison (voicesInUnison, 0.25f);
        std::vector<UnisonVoiceState> states ((size_t) voicesInUnison);

        OscillatorBlockParams p;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.35f;
        p.spread = 0.6f;
        p.drift = 0.3f;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, samplesPerBlock);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto numVoices = b < numBlocks / 2 ? voicesInUnison : fewerVoices;
            p.unisonCount = numVoices;
            p.increment = 4.0 * std::exp2 (4.0 / 1200.0 * std::sin (0.9 * b));
            p.baseIncrement = (float) p.increment;
            block.clear();
            state.render (block, 0, samplesPerBlock, p, states.data(), numVoices, b == 0);

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    };

    const auto [cached, plain] = renderWithAndWithoutCaches (render);
    expectSameSamples (cached, plain, "fewer voices", samplesPerBlock);
}

INSTANTIATE_TEST_SUITE_P (EveryInput, MovingPitchInputs, ::testing::Values (
    MovedInput { "nothing",        [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {} },
    MovedInput { "nothingDrifting", [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator&) {}, 0.3f },
    MovedInput { "increment",      [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.003; } },
    MovedInput { "acrossALevel",   [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.increment *= 1.2; } },
    MovedInput { "levelOffset",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.levelOffset = 0.02f; } },
    MovedInput { "overtoneLevel",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.overtoneLevel = 1.02f; } },
    MovedInput { "spread",         [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.spread = 0.2f; } },
    MovedInput { "fewerVoices",    [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.unisonCount = 5; } },
    MovedInput { "voiceRatio",     [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[3].ratio *= 1.0005f; } },
    MovedInput { "voicePan",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[2].pan = 0.9f; } },
    MovedInput { "voiceGain",      [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>& v, WaveGenerator&) { v[5].gain = 0.5f; } },
    MovedInput { "drift",          [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.5f; } },
    MovedInput { "driftDrifting",  [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.7f; }, 0.1f },
    MovedInput { "driftStops",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.drift = 0.0f; }, 0.1f },
    MovedInput { "clarity",        [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&)
                 {
                     static const std::vector<float> levels (64, 0.5f);
                     p.levelMod = levels.data();
                 } },
    MovedInput { "pitchRatio",     [] (OscillatorBlockParams& p, std::vector<UnisonVoiceSettings>&, WaveGenerator&) { p.pitchRatio = 1.5f; } },
    MovedInput { "waveType",       [] (OscillatorBlockParams&, std::vector<UnisonVoiceSettings>&, WaveGenerator& g) { g.setWaveType (4); } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace OscillatorRenderCachesTestFile
