#include "framework/modulation/WaveGenMod.h"
#include "framework/modulation/SourceTestSupport.h"

#include "dsp/ReadyWavetables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace WaveGenModTestFile
{
namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** A sine LFO at full amplitude, bipolar unless told otherwise. */
    void configure (WaveGenMod& lfo, bool bipolar = true)
    {
        lfo.amp->setPlainValue (100.0f);
        lfo.rangeParam->setValue (bipolar ? 1.0f : 0.0f);
    }
}

TEST (WaveGenMod, AQuarterMeasureAt120BpmIn44IsTwoHertz)
{
    WaveGenMod lfo;
    configure (lfo);
    SourceTest::prepare (lfo, 48000.0, 120.0, 4.0);
    lfo.freq->setQIndex (1);                // beat units: measures
    lfo.freq->setPlainValue (0.25f);

    EXPECT_DOUBLE_EQ (lfo.getRate(), 2.0);

    AutoMod::ModState state;
    const auto out = SourceTest::renderSamples (lfo, state, 48000);

    // 0.5 sin (2 pi 2 t): four zero crossings a second, peaks at 1/8 s and 3/8 s.
    for (const auto [k, expected] : { std::pair { 0, 0.0f }, { 6000, 0.5f }, { 12000, 0.0f }, { 18000, -0.5f }, { 30000, 0.5f } })
        EXPECT_NEAR (out[(size_t) k], expected, 2.0e-3f) << k;

    int crossings = 0;

    for (size_t i = 1; i < out.size(); ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;

    EXPECT_EQ (crossings, 3);    // at 1/4, 1/2 and 3/4 s; the fourth is the next cycle's start
}

TEST (WaveGenMod, FullAmplitudeSpansHalfEitherSideOrZeroToOne)
{
    // Range plays its host value: an inverted one plays the other range.
    const struct { bool bipolar, inverted; float lo, hi; } cases[] = { { true, false, -0.5f, 0.5f }, { false, false, 0.0f, 1.0f },
                                                                      { true, true, 0.0f, 1.0f }, { false, true, -0.5f, 0.5f } };

    for (const auto& c : cases)
    {
        WaveGenMod lfo;
        configure (lfo, c.bipolar);
        lfo.rangeParam->setInverted (c.inverted);
        SourceTest::prepare (lfo);
        lfo.freq->setPlainValue (1.0f);

        AutoMod::ModState state;
        const auto out = SourceTest::renderSamples (lfo, state, 48000);
        const auto range = juce::FloatVectorOperations::findMinAndMax (out.data(), (int) out.size());

        EXPECT_NEAR (range.getStart(), c.lo, 2.0e-3f);
        EXPECT_NEAR (range.getEnd(), c.hi, 2.0e-3f);
    }
}

TEST (WaveGenMod, SyncedBlocksStartFromTheHostPosition)
{
    // 1 Hz at 120 BPM: a cycle is two beats, so ppq 1 is half a cycle in.
    WaveGenMod lfo;
    configure (lfo);
    SourceTest::prepare (lfo, 48000.0, 120.0, 4.0, 1.0);
    lfo.freq->setPlainValue (1.0f);
    lfo.syncParam->setValue (1.0f);

    AutoMod::ModState state;
    state.phase = 2.0f;         // ignored when synced
    const auto out = SourceTest::renderSamples (lfo, state, 480);

    for (int k : { 0, 100, 479 })
        EXPECT_NEAR (out[(size_t) k], 0.5 * std::sin (pi + 2.0 * pi * k / 48000.0), 2.0e-3) << k;
}

TEST (WaveGenMod, WithoutASampleRateNothingIsWritten)
{
    WaveGenMod lfo;
    AutoMod::ModState state;
    state.blockSize = 480;
    lfo.process (state);
    EXPECT_TRUE (state.output.empty());
}

TEST (WaveGenMod, ThePhaseContinuesAcrossBlocks)
{
    WaveGenMod lfo;
    configure (lfo);
    SourceTest::prepare (lfo);
    lfo.freq->setPlainValue (3.0f);

    AutoMod::ModState whole, pieces;
    const auto a = SourceTest::renderSamples (lfo, whole, 4800, 4800);
    const auto b = SourceTest::renderSamples (lfo, pieces, 4800, 100);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-5f) << i;
}

TEST (WaveGenMod, ASkippedBlockMovesThePhaseAsARenderedOneAndWritesNothing)
{
    // Free running and synced, blocks of 64 and of 100.
    struct Case { float hertz; bool synced; int blockSize; };

    for (const auto& c : { Case { 3.0f, false, 64 }, Case { 0.37f, false, 100 }, Case { 3.0f, true, 64 }, Case { 10.0f, false, 100 } })
    {
        WaveGenMod lfo;
        configure (lfo);
        SourceTest::prepare (lfo, 48000.0, 120.0, 4.0, 0.3);
        lfo.freq->setPlainValue (c.hertz);
        lfo.syncParam->setValue (c.synced ? 1.0f : 0.0f);

        AutoMod::ModState rendered, skipped;

        for (auto* state : { &rendered, &skipped })
        {
            state->blockSize = c.blockSize;
            state->phase = 1.25f;
        }

        skipped.output.assign ((size_t) c.blockSize, -7.0f);

        for (int block = 0; block < 9; ++block)
        {
            lfo.process (rendered);
            lfo.skipBlock (skipped);

            ASSERT_EQ (rendered.phase, skipped.phase) << c.hertz << " Hz, block " << block;
            ASSERT_EQ (rendered.sampleCounter, skipped.sampleCounter);

            for (auto value : skipped.output)
                ASSERT_EQ (value, -7.0f) << "a skipped block wrote its output";
        }
    }
}

TEST (WaveGenMod, EverySampleIsTheWaveReadAtItsOwnPhase)
{
    // Blocks are read at a fixed step through the frame; each sample must still be the wave at
    // v + phase offset (the one-sample read), over wraps of the cycle, odd block sizes and a
    // skewed wave. (The phase is kept in single precision between blocks: hence the tolerance,
    // a tenth of what one sample's step at 10 Hz changes.)
    struct Case { float hertz, phaseDegrees, skew; int blockSize; };

    // The LFO reads its frames from the shared table of its wave once it is rendered.
    const auto tables = managerWithTables ({ WaveGenMod().generator->getWaveType() });

    for (const auto c : { Case { 0.1f, 0.0f, 0.0f, 64 }, Case { 3.0f, 90.0f, 0.0f, 37 }, Case { 10.0f, -180.0f, 40.0f, 501 },
                          Case { 7.3f, 45.0f, -60.0f, 480 } })
    {
        WaveGenMod lfo;
        configure (lfo);
        SourceTest::prepare (lfo);
        lfo.freq->setPlainValue (c.hertz);
        lfo.phase->setPlainValue (c.phaseDegrees);
        lfo.skew->setPlainValue (c.skew);
        lfo.generator->updateWavetable();

        AutoMod::ModState state;
        const auto out = SourceTest::renderSamples (lfo, state, 9600, c.blockSize);

        auto& generator = *lfo.generator;
        const auto* frame = generator.frameToRead (generator.getWavetable(), 1.0f);
        ASSERT_NE (frame, nullptr);

        const auto inc = c.hertz / 48000.0 * 2.0 * pi;
        const auto offset = c.phaseDegrees / 180.0 * pi;

        for (size_t i = 0; i < out.size(); i += 7)
        {
            const auto at = (float) std::fmod ((double) i * inc + offset + 4.0 * pi, 2.0 * pi);
            const auto expected = 0.5f * WaveGenerator::readFrame (frame, generator.getWavetable()->samplesPerFrame, at);
            ASSERT_NEAR (out[i], expected, 1.0e-4f) << c.hertz << " Hz, sample " << i;
        }
    }
}

// The voices of a block struck together read the same samples of an LFO, and only the first one
// reads them from the wave: a voice whose read differs in anything from the one before it in the
// block (its own phase, the LFO's parameters moved in between, its block's length, another wave)
// reads its own, as it would on its own.
TEST (WaveGenMod, AVoiceOfABlockReadsAsOnItsOwnWhateverTheVoiceBeforeItRead)
{
    const auto firstWave = WaveGenMod().generator->getWaveType();
    const auto otherWave = (firstWave + 2) % WavetableManager::numAlgorithmicTypes;
    const auto tables = managerWithTables ({ firstWave, otherWave });

    struct Case
    {
        const char* name;
        std::function<void (WaveGenMod&, AutoMod::ModState&)> change;   // between the two voices
    };

    const Case cases[] = {
        { "nothing",           [] (WaveGenMod&, AutoMod::ModState&) {} },
        { "the voice's phase", [] (WaveGenMod&, AutoMod::ModState& s) { s.phase += 0.75f; } },
        { "Phase",             [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.phase->setPlainValue (40.0f); } },
        { "Freq",              [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.freq->setPlainValue (3.7f); } },
        { "Amp",               [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.amp->setPlainValue (30.0f); } },
        { "Range",             [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.rangeParam->setValue (0.0f); } },
        { "Sync",              [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.syncParam->setValue (1.0f); } },
        // Range and Sync are read as the host sees them: inverting one moves its value.
        { "Range inverted",    [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.rangeParam->setInverted (true); } },
        { "Sync inverted",     [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.syncParam->setInverted (true); } },
        { "the sample rate",   [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.prepare (96000.0); } },
        { "a longer block",    [] (WaveGenMod&, AutoMod::ModState& s) { s.blockSize = 64; } },
        { "the wave",          [otherWave] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.generator->setWaveType (otherWave); } },
        // The generator's skew picks the frame; a voice of the block reads it as the block's first
        // voice handed it over, and a voice on its own takes it from "Skew": both are moved.
        { "Skew",              [] (WaveGenMod& lfo, AutoMod::ModState&) { lfo.skew->setPlainValue (60.0f);
                                                                          lfo.generator->setSkew (lfo.skew->getPlainValue() / 100.0f); } },
    };

    constexpr std::uint64_t block = 7;

    for (const auto& c : cases)
    {
        const RenderCaches::ScopedSetting caches (true);

        WaveGenMod lfo;
        configure (lfo);
        SourceTest::prepare (lfo);
        lfo.freq->setPlainValue (1.3f);
        lfo.generator->updateWavetable();

        AutoMod::ModState first, second;

        for (auto* state : { &first, &second })
        {
            state->blockSize = 48;
            state->phase = 1.0f;
        }

        lfo.processVoice (first, block);
        c.change (lfo, second);

        AutoMod::ModState alone;
        alone.blockSize = second.blockSize;
        alone.phase = second.phase;

        lfo.processVoice (second, block);
        lfo.process (alone);       // no block: read from the wave

        const std::vector<float> read (second.output.begin(), second.output.begin() + second.blockSize),
                                 expected (alone.output.begin(), alone.output.begin() + alone.blockSize);

        ASSERT_TRUE (lfo.generator->frameToRead (lfo.generator->getWavetable(), 1.0f) != nullptr) << c.name;
        EXPECT_EQ (read, expected) << c.name;
        EXPECT_EQ (second.phase, alone.phase) << c.name;

        if (std::string_view (c.name) != "nothing")
            EXPECT_NE (expected, std::vector<float> (first.output.begin(), first.output.begin() + first.blockSize))
                << c.name << " did not change the samples: the case checks nothing";
    }
}

TEST (WaveGenMod, StateRoundTripsAndReadsTheLegacyGeneratorChild)
{
    WaveGenMod lfo;
    lfo.freq->setPlainValue (4.0f);
    lfo.amp->setPlainValue (80.0f);
    lfo.phase->setPlainValue (90.0f);
    lfo.skew->setPlainValue (-20.0f);
    lfo.generator->setWaveType (3);

    WaveGenMod copy;
    copy.loadState (SourceTest::saved (lfo));
    EXPECT_EQ (SourceTest::savedBytes (copy), SourceTest::savedBytes (lfo));
    EXPECT_EQ (copy.generator->getWaveType(), 3);

    juce::ValueTree legacy ("mod0"), child ("WaveGenProcessor");
    child.setProperty ("waveType", 4, nullptr);
    legacy.appendChild (child, nullptr);

    WaveGenMod old;
    old.loadState (legacy);
    EXPECT_EQ (old.generator->getWaveType(), 4);
}

// The generator's level, skew and phase follow the parameters in every block the LFO plays. A
// save writes them as the parameters give them, so that it is the same whether or not a block has
// run since the parameters moved or a state was loaded (an LFO in a slot that sat out its first
// blocks saved them as loaded, and otherwise as played).
TEST (WaveGenMod, ASaveIsTheSameBeforeAndAfterABlockHasPlayed)
{
    WaveGenMod moved;
    moved.amp->setPlainValue (37.0f);
    moved.phase->setPlainValue (108.0f);
    moved.skew->setPlainValue (-84.0f);

    // The same parameters loaded from a state whose generator settings are another LFO's.
    auto stale = SourceTest::saved (moved).createCopy();

    for (const auto* name : { "volume", "skew", "phaseAngleTarget" })
        stale.setProperty (name, 0.25, nullptr);

    WaveGenMod loaded;
    loaded.loadState (stale);

    for (auto* lfo : { &moved, &loaded })
    {
        SourceTest::prepare (*lfo);
        const auto before = SourceTest::savedBytes (*lfo);

        AutoMod::ModState state;
        SourceTest::renderSamples (*lfo, state, 960);
        EXPECT_EQ (SourceTest::savedBytes (*lfo), before) << (lfo == &moved ? "moved" : "loaded");
    }

    EXPECT_EQ (SourceTest::savedBytes (loaded), SourceTest::savedBytes (moved));
}

} // namespace WaveGenModTestFile
