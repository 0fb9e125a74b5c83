/*
 * Checks a WaveGenerator from reading single values up to rendering whole blocks. Tests hand it
 * made-up grids or no table, set its shape through the setters or a saved state, and compare what
 * it reads, draws, reports and plays. Rendering takes a parameter record that points at the voice
 * settings, and an owner phase of zero restarts the voices. The tables come from one shared
 * manager: one fixture has tables 0 and 2 rendered up front, while the wave change test builds its
 * tables itself. Change messages arrive once the message loop runs or they are dispatched.
 */
#include <gtest/gtest.h>

#include "dsp/ReadyWavetables.h"
#include "dsp/WaveGenerator.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <vector>
#include <utility>
#include <algorithm>
#include <array>
#include <limits>

namespace WaveGeneratorTestFile
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** A ready grid whose every sample of level L, frame f holds L * 100 + f. */
    WavetableGrid makeLabelledGrid()
    {
        // Frames number 0 to 64, below 100, so a label names one place only: 332 is level 3, frame
        // 32.
        WavetableGrid grid (65);

        for (int level = 0; level < WavetableGrid::numLevels; ++level)
            for (int frame = 0; frame < grid.frameCount; ++frame)
                std::fill_n (grid.getFrame (level, frame), grid.samplesPerFrame, (float) (level * 100 + frame));

        grid.ready = true;
        return grid;
    }

    /** A ready one-level ramp table: sample s of every frame and level is s / 2048. */
    WavetableGrid makeRampGrid()
    {
        WavetableGrid grid (1);

        // A read at phase p gives p / 2 pi, so the value read shows directly where in the cycle
        // the phase landed.
        for (int level = 0; level < WavetableGrid::numLevels; ++level)
            for (int s = 0; s < grid.samplesPerFrame; ++s)
                grid.getFrame (level, 0)[s] = (float) s / (float) grid.samplesPerFrame;

        grid.ready = true;
        return grid;
    }

    struct ChangeCounter : juce::ChangeListener
    {
        // Runs on the message thread in these tests, so count needs no lock; JUCE merges changes
        // sent before a delivery into one call.
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };
}

//==============================================================================
TEST (WaveGenerator, DrawsTheShapesDirectlyWithoutATable)
{
    WaveGenerator generator;

    generator.setWaveType (4);
    EXPECT_EQ (generator.readWavetable (nullptr, 0.0f, 1.0f), 1.0f);
    // The float pi lies just above the true one, so it falls in the square's second half.
    EXPECT_EQ (generator.readWavetable (nullptr, juce::MathConstants<float>::pi, 1.0f), -1.0f);

    generator.setWaveType (5);

    for (auto phase : { 0.3f, 1.7f, 4.0f })
        EXPECT_NEAR (generator.readWavetable (nullptr, phase, 1.0f), std::sin (phase), 1.0e-6f);
}

TEST (WaveGenerator, DirectShapesMatchTheTablesShapes)
{
    WaveGenerator generator;
    generator.setSkew (0.4f);

    for (int type = 1; type <= 4; ++type)
    {
        generator.setWaveType (type);

        for (auto phase : { 0.2, 1.0, 2.5, 4.0, 5.5 })
        {
            // The skew bends the phase before the shape is taken: phase 1.0 becomes 1.0 + 0.4 *
            // cos 1.0 = 1.216. The sum stays positive for these phases, so fmod alone wraps it.
            const auto warped = std::fmod (phase + 0.4 * std::cos (phase), twoPi);
            EXPECT_FLOAT_EQ (generator.readWavetable (nullptr, (float) phase, 1.0f), WavetableManager::shapeAt (type, warped));
        }
    }
}

TEST (WaveGenerator, PicksTheLevelFromDepthAndRatioAndTheFrameFromSkew)
{
    const auto grid = makeLabelledGrid();
    WaveGenerator generator;

    struct Case { float depth, ratio, skew; int level, frame; };
    // Depth runs from level 0 at 100 to level 6 at 0, and each doubling of the ratio adds one:
    // depth 50, ratio 2 gives 3 + 1 = 4. Depth 0 with ratio 32 would give 11 and stops at 10. A
    // skew of 0.5 picks frame 0.75 * 64 = 48.
    const Case cases[] = {
        { 100.0f, 1.0f,  0.0f, 0, 32 },
        {  50.0f, 1.0f,  0.0f, 3, 32 },
        {   0.0f, 1.0f,  0.0f, 6, 32 },
        {  50.0f, 2.0f,  0.0f, 4, 32 },
        {  50.0f, 8.0f,  0.0f, 6, 32 },
        {   0.0f, 32.0f, 0.0f, 10, 32 },
        { 100.0f, 0.5f,  0.0f, 0, 32 },
        { 100.0f, 1.0f, -1.0f, 0, 0 },
        { 100.0f, 1.0f,  1.0f, 0, 64 },
        { 100.0f, 1.0f,  0.5f, 0, 48 },
    };

    for (const auto& c : cases)
    {
        generator.setTableParameter (c.depth);
        generator.setSkew (c.skew);
        EXPECT_FLOAT_EQ (generator.readWavetable (&grid, 1.0f, c.ratio), (float) (c.level * 100 + c.frame))
            << "depth " << c.depth << " ratio " << c.ratio << " skew " << c.skew;
    }
}

TEST (WaveGenerator, HugePhasesWrapLikeFmod)
{
    const auto grid = makeRampGrid();
    WaveGenerator generator;

    // 3.0e9 radians are about 9.8e11 table samples, more than a 32-bit index holds, so the phase
    // has to be wrapped before it becomes an index.
    for (auto phase : { 1.0e7f, -1.0e7f, 3.0e9f, -123456.7f })
    {
        auto wrapped = std::fmod ((double) phase, twoPi);
        wrapped += wrapped < 0.0 ? twoPi : 0.0;
        // A table step is about 0.0005, so the tolerance allows a fifth of a step.
        EXPECT_NEAR (generator.readWavetable (&grid, phase, 1.0f), wrapped / twoPi, 1.0e-4) << phase;
    }

    // No particular value is expected for a phase that is not a number, only a finite one.
    EXPECT_TRUE (std::isfinite (generator.readWavetable (&grid, std::numeric_limits<float>::quiet_NaN(), 1.0f)));
}

//==============================================================================
TEST (WaveGenerator, EmptyStateGivesDefaultsAndKeepsVolumeAndPan)
{
    WaveGenerator generator;
    generator.setWaveType (3);
    generator.setSkew (0.5f);
    generator.setTableParameter (80.0f);
    generator.setStereo (true);
    generator.setHardSync (false);
    generator.setToneOffset (5.0f);
    generator.setVolume (0.3f);
    generator.setPan (0.8f);

    // The tree has no properties, so the shape falls back to its defaults; each was set to
    // something else above. Volume and pan keep their values when their properties are missing.
    generator.loadState (juce::ValueTree ("osc"));

    EXPECT_EQ (generator.getWaveType(), 0);
    EXPECT_EQ (generator.getSkew(), 0.0f);
    EXPECT_EQ (generator.getTableParameter(), 50.0f);
    EXPECT_FALSE (generator.isStereo());
    EXPECT_TRUE (generator.isHardSync());
    EXPECT_EQ (generator.getToneOffset(), 0.0f);
    EXPECT_EQ (generator.getPitchRatio(), 1.0f);
    EXPECT_EQ (generator.getVolume(), 0.3f);
    EXPECT_EQ (generator.getPan(), 0.8f);
}

TEST (WaveGenerator, StateRoundTripsByteForByte)
{
    WaveGenerator source;
    source.setWaveType (2);
    source.setSkew (-0.25f);
    source.setTableParameter (72.0f);
    source.setToneOffset (7.0f);
    source.setVolume (0.5f);
    source.setPan (0.25f);
    source.setStereo (true);
    source.setPhaseAngleTarget (1.5f);

    juce::ValueTree saved ("osc");
    source.saveState (saved);
    // The stored tone may be off by a rounding error; the byte comparison below asks that loading
    // and saving again adds no further one.
    EXPECT_NEAR ((double) saved["toneOffset"], 7.0, 1.0e-5);

    WaveGenerator copy;
    copy.loadState (saved);
    // The tree's type name is part of the stream, so it has to match too.
    juce::ValueTree resaved ("osc");
    copy.saveState (resaved);

    juce::MemoryOutputStream first, second;
    saved.writeToStream (first);
    resaved.writeToStream (second);
    EXPECT_EQ (first.getMemoryBlock(), second.getMemoryBlock());
}

TEST (WaveGenerator, BadStateValuesAreClamped)
{
    juce::ValueTree tree ("osc");
    tree.setProperty ("waveType", 42, nullptr);
    tree.setProperty ("skew", 7.0, nullptr);
    // A plain clamp need not catch this, as comparisons with a value that is not a number are
    // false; the default of 50 is expected.
    tree.setProperty ("blepOvertoneDepth", std::nan (""), nullptr);
    // Unlimited, 2^(1.0e9 / 12) would overflow to an infinite pitch ratio.
    tree.setProperty ("toneOffset", 1.0e9, nullptr);

    WaveGenerator generator;
    generator.loadState (tree);

    EXPECT_EQ (generator.getWaveType(), 5);
    EXPECT_EQ (generator.getSkew(), 1.0f);
    EXPECT_EQ (generator.getTableParameter(), 50.0f);
    EXPECT_TRUE (std::isfinite (generator.getPitchRatio()));
}

TEST (WaveGenerator, SettersSendAChangeOnlyWhenTheValueChanges)
{
    WaveGenerator generator;
    ChangeCounter counter;
    generator.addChangeListener (&counter);

    const auto countAfter = [&] (auto&& change)
    {
        counter.count = 0;
        change();
        // Messages are delivered asynchronously, so the loop has to run before the count means
        // anything. A change that should send nothing also needs this wait, or a late message
        // would go unseen.
        runMessageLoopFor (20);
        return counter.count;
    };

    EXPECT_EQ (countAfter ([&] { generator.setToneOffset (3.0f); }), 1);
    EXPECT_EQ (countAfter ([&] { generator.setToneOffset (3.0f); generator.updateWavetable(); }), 0);
    // 50 is the value a new generator already has.
    EXPECT_EQ (countAfter ([&] { generator.setTableParameter (50.0f); }), 0);
    EXPECT_EQ (countAfter ([&] { generator.setWaveType (2); }), 1);

    // A change made on another thread is delivered by the message thread later.
    counter.count = 0;
    std::thread audio ([&] { generator.setSkew (0.3f); });
    audio.join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count == 1; }, 1000));

    // The counter is declared after the generator and destroyed first, so it has to be taken off
    // the generator's list before that.
    generator.removeChangeListener (&counter);
}

TEST (WaveGenerator, AVoiceSettingItsShapeEveryBlockSendsNoChangesAndThePicturesShowWhatPlays)
{
    // A voice sets skew / 100 and its tone offset from its own values, then renders at the position
    // and ratio worked out from the same values; not every skew and tone comes back bit for bit
    // from those (-0.48 and -7 do not, 0 does).
    struct Case { float skewPercent, semitones; };

    for (const auto c : { Case { 0.0f, 0.0f }, Case { -48.0f, 0.0f }, Case { 0.0f, -7.0f }, Case { 37.0f, 5.0f } })
    {
        WaveGenerator generator;
        ChangeCounter counter;
        generator.addChangeListener (&counter);

        UnisonVoiceSettings voice;
        OscillatorBlockParams params;
        params.voiceSettings = &voice;
        params.increment = params.baseIncrement = 2048.0f * 440.0f / 48000.0f;
        // Skew -1 to 1 maps to position 0 to 1: -0.48 gives 0.26. Doubling that and taking away 1
        // need not give -0.48 again in floats.
        params.position = (c.skewPercent / 100.0f + 1.0f) * 0.5f;
        params.pitchRatio = std::exp2 (c.semitones / 12.0f);
        juce::AudioBuffer<float> block (2, 64);

        const auto playBlock = [&]
        {
            // The setters run ahead of the render, as in a voice. A render that wrote back its own
            // derived skew or tone could make the next block's setters see a change and send one
            // every block.
            generator.setSkew (c.skewPercent / 100.0f);
            generator.setToneOffset (c.semitones);
            generator.renderUnisonBlock (block, params);
        };

        playBlock();
        // Clears the changes of the first block, which moves the generator from its defaults, so
        // the count covers the repeats only.
        generator.dispatchPendingMessages();
        counter.count = 0;

        for (int b = 0; b < 4; ++b)
        {
            playBlock();
            EXPECT_EQ ((generator.getSkew() + 1.0f) * 0.5f, params.position) << c.skewPercent << " block " << b;
            EXPECT_EQ (generator.getPitchRatio(), params.pitchRatio) << c.semitones << " block " << b;
        }

        generator.dispatchPendingMessages();
        EXPECT_EQ (counter.count, 0) << "skew " << c.skewPercent << " %, tone " << c.semitones;
        generator.removeChangeListener (&counter);
    }
}

//==============================================================================
class WaveGeneratorWithTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite()     { manager = managerWithTables ({ 0, 2 }); }
    // Gives up the suite's hold, so the manager and its tables do not outlive it on this pointer's
    // account.
    static void TearDownTestSuite()  { manager.reset(); }

    static inline std::shared_ptr<WavetableManager> manager;
};

TEST_F (WaveGeneratorWithTables, RenderCycleDrawsOneAndAHalfCyclesFromAQuarterBefore)
{
    ASSERT_NE (manager->getAlgorithmicTable (0), nullptr);

    WaveGenerator generator;
    generator.setTableParameter (100.0f);

    struct Case { float semitones; double cycles; };

    for (const auto c : { Case { 0.0f, 1.0 }, Case { 12.0f, 2.0 } })
    {
        generator.setToneOffset (c.semitones);

        juce::AudioBuffer<float> picture;
        generator.renderCycle (picture, 600);
        ASSERT_EQ (picture.getNumSamples(), 600);

        for (int k = 0; k < 600; k += 7)
        {
            // 600 points cover 1.5 cycles from -0.25 on, and floor folds them into 0 to 1. At k =
            // 350, f is 0.625: index 1280 at one cycle, and 2560 - 2048 = 512 at two.
            auto f = k / 600.0 * 1.5 - 0.25;
            f -= std::floor (f);
            const auto index = (int) (f * c.cycles * 2048) % 2048;
            EXPECT_NEAR (picture.getSample (0, k), std::sin (twoPi * index / 2048.0), 2.0e-3) << k;
        }
    }
}

TEST_F (WaveGeneratorWithTables, ReadingTheTableAgreesWithThePicture)
{
    WaveGenerator generator;
    generator.setWaveType (2);
    generator.setSkew (0.5f);
    generator.setTableParameter (30.0f);

    juce::AudioBuffer<float> picture;
    generator.renderCycle (picture, 512);

    for (int k = 0; k < 512; k += 5)
    {
        auto f = k / 512.0 * 1.5 - 0.25;
        f -= std::floor (f);
        const auto index = (int) (f * 2048);    // the picture shows table samples
        // The phase is rebuilt from the whole index, so the read lands on a table sample as the
        // picture does and no fraction comes in.
        EXPECT_NEAR (generator.getValueAt ((float) (index / 2048.0 * twoPi), 1.0f), picture.getSample (0, k), 1.0e-3f) << k;
    }
}

//==============================================================================
namespace
{
    /** Three unison voices: the middle one and two detuned apart, panned left and right. */
    std::array<UnisonVoiceSettings, 3> threeSpreadVoices()
    {
        // The first voice keeps the default settings; the ratios put the others about 5 cents
        // above and below it.
        std::array<UnisonVoiceSettings, 3> voices {};
        voices[1] = { 1.003f, -0.5f, 1.0f, 0.0f };
        voices[2] = { 0.997f, 0.5f, 1.0f, 0.0f };
        return voices;
    }

    /** A block of those three voices at 220 Hz (2048-sample frames at 48 kHz), written over its output. */
    OscillatorBlockParams threeVoiceBlock (const UnisonVoiceSettings* voices)
    {
        OscillatorBlockParams params;
        params.unisonCount = 3;
        // Only the pointer is kept, so the array has to outlive the record and any copy of it.
        params.voiceSettings = voices;
        params.increment = 2048.0 * 220.0 / 48000.0;
        params.baseIncrement = (float) params.increment;
        params.overtoneLevel = 2.0f;
        params.spread = 0.5f;
        // Lets a test hand over a buffer it never cleared: a new AudioBuffer's contents are
        // undefined.
        params.replacesOutput = true;
        return params;
    }

    /** One block of a single unison voice at 440 Hz; returns its RMS (left channel). */
    float renderBlockRms (WaveGenerator& generator, OscillatorBlockParams& params, double& phase,
                          juce::AudioBuffer<float>& block)
    {
        block.clear();
        // Phase 0 on the first call restarts the voice; after it, each block moves on by 480 *
        // 18.77, or 4.4 cycles. The phase is not wrapped here.
        params.ownerPhase = params.masterStart = phase;
        generator.renderUnisonBlock (block, params);
        phase += 480 * params.increment;
        return block.getRMSLevel (0, 0, 480);
    }
}

TEST (WaveGenerator, AWaveChangePlaysThePreviousTableUntilTheNewOneArrivesThenTakesItAtTheNextBlock)
{
    // The generator's manager, whose render thread this test never lets start.
    const auto manager = WavetableManager::getInstance();
    ASSERT_EQ (manager->getAlgorithmicTable (1), nullptr) << "a manager of an earlier test is still alive";
    // Builds only the square, on this thread, so table 1 stays missing until the test asks for it.
    manager->buildTablesNow ({ 4 });

    WaveGenerator generator;
    generator.prepare (480, 1);
    generator.setWaveType (4);

    UnisonVoiceSettings voice;
    OscillatorBlockParams params;
    params.voiceSettings = &voice;
    params.focus = 1.0f;
    params.increment = 2048.0 * 440.0 / 48000.0;
    params.baseIncrement = (float) params.increment;
    params.overtoneLevel = 3.0f;
    double phase = 0.0;
    juce::AudioBuffer<float> block (2, 480);

    // A ramp has 1 / sqrt 3 of the RMS of a square of the same height.
    const auto squareRms = renderBlockRms (generator, params, phase, block);
    // Guards the ratio below against a division by near silence.
    ASSERT_GT (squareRms, 0.1f);

    generator.setWaveType (1);
    ASSERT_EQ (manager->getAlgorithmicTable (1), nullptr);
    EXPECT_NEAR (renderBlockRms (generator, params, phase, block), squareRms, 0.01f) << "the square plays on";

    manager->buildTablesNow ({ 1 });

    // Counting starts after the table is built, so it covers just the render that takes up the new
    // table.
    AllocationCounter allocations;
    const auto rampRms = renderBlockRms (generator, params, phase, block);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_NEAR (rampRms / squareRms, 1.0f / std::sqrt (3.0f), 0.05f) << "the ramp plays from the next block";
}

TEST (WaveGenerator, TheLevelReadFallsOneLevelPerOctaveOfRatioAndNotBelowTheDepthsOwn)
{
    // Depth 100 reads level 0, depth 0 level 6; a tone ratio of 2^n reads n levels fewer, up to
    // the last. A ratio at or below 1, or one that is not a number, reads the depth's own level.
    struct Case { float depth, ratio; int level; };

    // The level for the ratio is rounded to the nearest: log2 of 1.5 is 0.58 and adds a level,
    // log2 of 1.3 is 0.38 and adds none. An infinite ratio adds none either, while 1.0e6 would add
    // 20 and stops at level 10.
    const Case cases[] = {
        { 100.0f, 1.0f, 0 }, { 100.0f, 2.0f, 1 }, { 100.0f, 4.0f, 2 }, { 100.0f, 1.5f, 1 }, { 100.0f, 1.3f, 0 },
        { 100.0f, 0.5f, 0 }, { 100.0f, 0.0f, 0 }, { 100.0f, -2.0f, 0 },
        { 100.0f, std::numeric_limits<float>::quiet_NaN(), 0 }, { 100.0f, std::numeric_limits<float>::infinity(), 0 },
        { 50.0f, 1.0f, 3 }, { 50.0f, 0.25f, 3 }, { 50.0f, 8.0f, 6 },
        { 0.0f, 1.0f, 6 }, { 0.0f, 16.0f, 10 }, { 0.0f, 1.0e6f, 10 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveGenerator::levelForDepth (c.depth, c.ratio), c.level) << "depth " << c.depth << ", ratio " << c.ratio;
}

TEST (WaveGenerator, ARenderShowsTheShapeItPlaysUnlessItsOwnerShowsItItself)
{
    // A block played at position 0.9 and ratio 2 shows skew 0.8 and a tone of 12 semitones; an
    // owner that hands over its own skew and tone keeps what it handed over.
    for (const auto ownerShows : { false, true })
    {
        WaveGenerator generator;
        generator.setShowsPlayedShape (! ownerShows);
        generator.setSkew (0.2f);
        generator.setToneOffset (0.0f);

        UnisonVoiceSettings voice;
        OscillatorBlockParams params;
        params.voiceSettings = &voice;
        params.increment = params.baseIncrement = 2048.0f * 440.0f / 48000.0f;
        params.position = 0.9f;
        params.pitchRatio = 2.0f;
        juce::AudioBuffer<float> block (2, 64);
        generator.renderUnisonBlock (block, params);

        // Position p shows as skew 2p - 1, so 0.9 gives 0.8; the ratio shows as it is played.
        EXPECT_FLOAT_EQ (generator.getSkew(), ownerShows ? 0.2f : 0.8f) << "owner shows: " << ownerShows;
        EXPECT_FLOAT_EQ (generator.getPitchRatio(), ownerShows ? 1.0f : 2.0f) << "owner shows: " << ownerShows;
    }
}

TEST_F (WaveGeneratorWithTables, ABlockLongerThanPreparedPlaysAsItsPiecesPlayedOneAfterTheOther)
{
    // Prepared for 256 samples, a block of 600 is played as blocks of 256, 256 and 88: the same
    // samples as those three blocks handed over in turn, the per-sample curves read from where
    // each piece starts, and only the first piece restarting the voices.
    std::vector<float> positions (600), levels (600);

    for (size_t i = 0; i < positions.size(); ++i)
    {
        positions[i] = 0.3f + 0.4f * (float) i / 600.0f;
        levels[i] = 0.8f - 0.5f * (float) i / 600.0f;
    }

    const auto voices = threeSpreadVoices();
    const auto params = threeVoiceBlock (voices.data());

    const auto play = [&] (const std::vector<int>& blocks)
    {
        WaveGenerator generator;
        generator.setWaveType (2);
        generator.prepare (256, 4);
        generator.setRandomSeed (7);

        std::vector<float> samples;
        int start = 0;

        for (const auto length : blocks)
        {
            // A copy for each block, so the pointers and phase set here do not reach the shared
            // record.
            auto piece = params;
            piece.positionMod = positions.data() + start;
            piece.levelMod = levels.data() + start;
            // 1.0 is not a real position; being other than zero, it lets the voices play on from
            // where they stopped.
            piece.ownerPhase = start == 0 ? 0.0 : 1.0;

            juce::AudioBuffer<float> block (2, length);
            generator.renderUnisonBlock (block, piece);

            for (int ch = 0; ch < 2; ++ch)
                samples.insert (samples.end(), block.getReadPointer (ch), block.getReadPointer (ch) + length);

            start += length;
        }

        return samples;
    };

    const auto whole = play ({ 600 });
    const auto pieces = play ({ 256, 256, 88 });
    ASSERT_EQ (whole.size(), pieces.size());

    // The whole block's channels hold 600 samples each, the pieces' 256, 256 and 88 in turn.
    std::vector<float> wholeInPieceOrder;

    // Channel 1 of the second piece starts at 600 + 256 = 856 in the whole render and ends before
    // 1112.
    for (const auto [start, length] : { std::pair { 0, 256 }, std::pair { 256, 256 }, std::pair { 512, 88 } })
        for (int ch = 0; ch < 2; ++ch)
            wholeInPieceOrder.insert (wholeInPieceOrder.end(), whole.begin() + ch * 600 + start, whole.begin() + ch * 600 + start + length);

    EXPECT_EQ (wholeInPieceOrder, pieces);
    // Two silent renders would also be equal, so some sound is required.
    EXPECT_GT (*std::max_element (pieces.begin(), pieces.end()), 0.05f);
}

TEST_F (WaveGeneratorWithTables, ABlockLongerThanPreparedAfterHeldBlocksPlaysAsItsPieces)
{
    // A held note's blocks go straight to the render; one longer than prepared among them is
    // still played in pieces, all of it: the same samples as its pieces handed over in turn.
    const auto voices = threeSpreadVoices();
    auto params = threeVoiceBlock (voices.data());

    // Each channel's samples, block after block.
    const auto play = [&] (const std::vector<int>& blocks)
    {
        WaveGenerator generator;
        generator.setWaveType (2);
        generator.prepare (256, 4);
        generator.setRandomSeed (7);
        generator.setShowsPlayedShape (false);

        std::array<std::vector<float>, 2> samples;
        double phase = 0.0;

        for (const auto length : blocks)
        {
            // The phase only has to be zero for the first block and other than zero after it, so a
            // step of 1 per block does, though the two runs count different numbers of blocks.
            params.ownerPhase = phase;
            juce::AudioBuffer<float> block (2, length);
            block.clear();
            generator.renderUnisonBlock (block, params);
            phase += 1.0;

            for (int ch = 0; ch < 2; ++ch)
                samples[(size_t) ch].insert (samples[(size_t) ch].end(), block.getReadPointer (ch), block.getReadPointer (ch) + length);
        }

        return samples;
    };

    const auto whole = play ({ 64, 64, 64, 600, 64 });
    const auto pieces = play ({ 64, 64, 64, 256, 256, 88, 64 });

    for (size_t ch = 0; ch < 2; ++ch)
    {
        ASSERT_EQ (whole[ch].size(), pieces[ch].size());
        EXPECT_EQ (whole[ch], pieces[ch]) << "channel " << ch;
        // Samples 192 to 791 are the long block, after three blocks of 64; a peak there shows that
        // it sounded.
        EXPECT_GT (*std::max_element (whole[ch].begin() + 192, whole[ch].begin() + 792), 0.05f) << "channel " << ch;
    }
}

TEST_F (WaveGeneratorWithTables, AHeldNoteShowsTheShapeOfEveryBlockItPlays)
{
    // Blocks that play on as the block before did still show the shape they play, unless the
    // owner shows it itself; one that turns the showing on shows the next block's.
    struct Block { float position; bool shows; float skewShown; };

    // Each shown skew is 2 * position - 1. The fourth and fifth blocks keep 0.4, as showing is
    // off. The sixth has the fifth's position, yet must show 0.2, so an unchanged position is no
    // reason to skip the update.
    const Block blocks[] = { { 0.9f, true, 0.8f }, { 0.9f, true, 0.8f }, { 0.7f, true, 0.4f }, { 0.7f, false, 0.4f },
                             { 0.6f, false, 0.4f }, { 0.6f, true, 0.2f }, { 0.25f, true, -0.5f } };

    WaveGenerator generator;
    generator.setWaveType (2);
    generator.prepare (64, 1);

    UnisonVoiceSettings voice;
    OscillatorBlockParams params;
    params.voiceSettings = &voice;
    params.increment = params.baseIncrement = 2048.0f * 440.0f / 48000.0f;
    // Not zero, so each block plays on as a held note's would.
    params.ownerPhase = 1.0;
    juce::AudioBuffer<float> block (2, 64);

    for (const auto& b : blocks)
    {
        generator.setShowsPlayedShape (b.shows);
        params.position = b.position;
        generator.renderUnisonBlock (block, params);
        EXPECT_FLOAT_EQ (generator.getSkew(), b.skewShown) << "position " << b.position << ", shown " << b.shows;
    }
}

} // namespace WaveGeneratorTestFile
