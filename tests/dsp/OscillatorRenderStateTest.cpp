/*
 * Renders a WaveGenerator's unison voices block by block and checks the samples, the sync
 * corrections and the state the generator reports. UnisonPatch carries the voice settings, the
 * parameter record and the owner's phase from one block to the next, so a test sets its parameters
 * there and then hands the generator to render. A phase counts 2048 units to a cycle, and an owner
 * phase of zero restarts the voices. The fixture holds the wavetable manager for the whole suite.
 */
#include <gtest/gtest.h>

#include "dsp/ReadyWavetables.h"
#include "dsp/WaveGenerator.h"
#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** A unison render set-up: voice settings and the block record pointing at them. */
    struct UnisonPatch
    {
        explicit UnisonPatch (int count, double increment, float pitchRatio = 1.0f)
            : voices ((size_t) count)
        {
            params.unisonCount = count;
            params.increment = increment;
            params.baseIncrement = (float) increment;
            params.pitchRatio = pitchRatio;
            // The record points into this object's own vector, so a copied patch would still read
            // the first one's voices, and resizing voices could leave the pointer stale.
            params.voiceSettings = voices.data();
            params.overtoneLevel = 1.0f;
        }

        /** Renders numBlocks blocks and returns the left channel, then the right, of each. */
        std::vector<float> render (WaveGenerator& generator, int numBlocks, int blockSize)
        {
            std::vector<float> rendered;
            juce::AudioBuffer<float> block (2, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                block.clear();
                // Owner and master begin each block at the same phase. On a new patch that is 0,
                // which restarts the voices.
                params.ownerPhase = ownerPhase;
                params.masterStart = ownerPhase;
                generator.renderUnisonBlock (block, params);
                // Wrapped to one cycle of 2048: 300 samples at an increment of 5 advance by 1500,
                // and the next 300 bring 3000, kept as 952.
                ownerPhase = std::fmod (ownerPhase + blockSize * params.increment, 2048.0);

                for (int ch = 0; ch < 2; ++ch)
                    rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
            }

            return rendered;
        }

        std::vector<UnisonVoiceSettings> voices;
        OscillatorBlockParams params;
        double ownerPhase = 0.0;
    };

    /** Share of the spectrum's energy that lies away from the harmonics of harmonicBin, in dB. */
    double nonHarmonicShareDb (const float* signal, int harmonicBin)
    {
        constexpr int order = 14, size = 1 << order;
        std::vector<float> work (2 * size, 0.0f);

        for (int i = 0; i < size; ++i)
        {
            const auto x = twoPi * i / (size - 1);
            // A four-term Blackman-Harris window: its main lobe reaches 4 bins to each side, so a
            // harmonic stays within the 5 bins counted for it below.
            const auto window = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
            work[(size_t) i] = (float) (signal[i] * window);
        }

        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data(), true);

        double harmonic = 0.0, other = 0.0;

        // Starting at bin 8 leaves out the constant part and its leakage, which would otherwise
        // count as non-harmonic energy.
        for (int bin = 8; bin < size / 2; ++bin)
        {
            // The distance to the nearest multiple, from either side: with harmonicBin 67, bin 70
            // is 3 above 67 and bin 130 is 4 below 134, both harmonic, while bin 100 is 33 away
            // and counts as other.
            const auto offset = bin % harmonicBin;
            const auto energy = (double) work[(size_t) bin] * work[(size_t) bin];
            (std::min (offset, harmonicBin - offset) <= 5 ? harmonic : other) += energy;
        }

        return 10.0 * std::log10 (other / (harmonic + other));
    }
}

//==============================================================================
class UnisonRender : public ::testing::Test
{
protected:
    static void SetUpTestSuite()     { manager = managerWithTables ({ 0, 2 }); }
    static void TearDownTestSuite()  { manager.reset(); }

    static inline std::shared_ptr<WavetableManager> manager;
};

TEST_F (UnisonRender, OneCentredVoiceGivesAQuarterOfTheWavePerChannel)
{
    WaveGenerator generator;
    UnisonPatch patch (1, 0.9);
    patch.params.overtoneLevel = 0.0f;
    patch.params.focus = 1.0f;

    const auto rendered = patch.render (generator, 1, 256);

    for (int k = 0; k < 256; ++k)
    {
        // Sample k lies at phase 0.9 k, so 256 samples cover about a ninth of a cycle and reach
        // 0.16. With focus at 1 the voice starts at phase 0.
        const auto expected = 0.25 * std::sin (twoPi * k * 0.9 / 2048.0);
        ASSERT_NEAR (rendered[(size_t) k], expected, 1.0e-5) << k;
        ASSERT_EQ (rendered[(size_t) k], rendered[(size_t) (256 + k)]) << k;
    }

    EXPECT_FLOAT_EQ (OscillatorRenderState::saturate (1.0f), 28.0f / 37.0f);
}

TEST_F (UnisonRender, RatiosUpToTheSyncThresholdQueueNoEventsAndKeepThePitch)
{
    std::vector<float> reference;

    // Ratio 1.0 fills the reference, then 1.001 has to equal it sample for sample: up to this
    // ratio the voices are not synced and their pitch does not follow the ratio. The same seed
    // gives both passes the same random values.
    for (auto ratio : { 1.0f, 1.001f })
    {
        WaveGenerator generator;
        generator.setRandomSeed (1);
        UnisonPatch patch (3, 8.192, ratio);
        const auto rendered = patch.render (generator, 4, 500);

        EXPECT_EQ (generator.getRenderState().getNumActiveStepEvents(), 0);
        EXPECT_EQ (generator.getRenderState().getNumCorrectionsInLastBlock(), 0);

        if (reference.empty())
            reference = rendered;
        else
            EXPECT_EQ (rendered, reference);
    }
}

TEST_F (UnisonRender, OwnerPhaseZeroRestartsEveryVoice)
{
    WaveGenerator fresh, restarted;
    UnisonPatch patch (4, 5.0);
    patch.params.focus = 0.5f;

    patch.render (restarted, 7, 300);
    // Seven blocks leave the phase at 10500 mod 2048 = 260; setting it to 0 is what triggers the
    // restart. Exact equality with a fresh generator means nothing of the 2100 samples already
    // played may linger in the voices.
    patch.ownerPhase = 0.0;
    const auto afterRestart = patch.render (restarted, 1, 300);

    patch.ownerPhase = 0.0;
    EXPECT_EQ (patch.render (fresh, 1, 300), afterRestart);
}

TEST_F (UnisonRender, DriftWandersAudiblyExceptForTheFirstVoice)
{
    WaveGenerator generator;
    generator.setRandomSeed (7);
    UnisonPatch patch (4, 5.0);
    patch.params.drift = 1.0f;
    patch.render (generator, 400, 64);

    EXPECT_EQ (generator.getUnisonState (0).driftValue, 0.0f);

    for (int j = 1; j < 4; ++j)
    {
        const auto drift = std::abs (generator.getUnisonState (j).driftValue);
        EXPECT_LE (drift, 0.001f) << j;
        EXPECT_GT (drift, 1.0e-5f) << j;
    }
}

TEST_F (UnisonRender, RandomRestartOffsetsSpanATenthOfACycle)
{
    auto lowest = 1.0, highest = 0.0;

    for (int seed = 1; seed <= 40; ++seed)
    {
        WaveGenerator generator;
        generator.setRandomSeed (seed);
        UnisonPatch patch (1, 5.0);
        patch.render (generator, 1, 16);

        // Start fractions run from 0.267 up to 0.367 of a cycle. The span is taken over 40 seeds,
        // as a single draw says nothing about the range.
        const auto offset = generator.getUnisonState (0).startFraction - 0.267;
        ASSERT_GE (offset, 0.0);
        ASSERT_LT (offset, 0.1);
        lowest = std::min (lowest, offset);
        highest = std::max (highest, offset);
    }

    EXPECT_GT (highest - lowest, 0.05);
}

TEST_F (UnisonRender, SameSeedRendersBitIdentically)
{
    std::vector<float> renders[3];
    const juce::int64 seeds[] = { 42, 42, 43 };

    for (int r = 0; r < 3; ++r)
    {
        WaveGenerator generator;
        generator.setWaveType (2);
        generator.setRandomSeed (seeds[r]);

        UnisonPatch patch (4, 8.192, 1.7f);
        patch.params.drift = 1.0f;
        patch.params.focus = 0.3f;
        patch.params.spread = 0.8f;

        for (int j = 0; j < 4; ++j)
            patch.voices[(size_t) j] = { std::exp2 ((j - 1.5f) * 0.1f / 12.0f), (j - 1.5f) / 1.5f, 1.0f, 0.0f };

        renders[r] = patch.render (generator, 12, 333);
    }

    // memcmp reads the first render's size from both, so the sizes have to agree first. It
    // compares bits, so 0.0 and -0.0 would differ.
    ASSERT_EQ (renders[0].size(), renders[1].size());
    EXPECT_EQ (std::memcmp (renders[0].data(), renders[1].data(), renders[0].size() * sizeof (float)), 0);
    EXPECT_NE (renders[0], renders[2]);
}

TEST_F (UnisonRender, ResetsOfVoicesAtTheSameInstantMergeIntoOneCorrection)
{
    int corrections[2] {};

    for (auto count : { 1, 2 })
    {
        WaveGenerator generator;
        // The master cycle is 250 samples, so a block of 500 holds two resets. Two equal voices
        // reset at the same instants and would make four corrections if theirs did not merge.
        UnisonPatch patch (count, 2048.0 / 250.0, 2.5f);
        patch.render (generator, 3, 500);
        corrections[count - 1] = generator.getRenderState().getNumCorrectionsInLastBlock();
    }

    EXPECT_EQ (corrections[0], 2);
    EXPECT_EQ (corrections[1], corrections[0]);
}

TEST_F (UnisonRender, StepCorrectionsRemoveTheAliasingOfASyncedSaw)
{
    // Master at bin 67 of a 16384-point transform: its aliases fall between its harmonics. At this
    // pitch the residual is short against the synced cycle, so resets use step events.
    constexpr int harmonicBin = 67, analysisLength = 16384, blockSize = 512;
    // 8.375 units per sample. Harmonic 123 would lie at bin 8241, above the middle at 8192, and
    // folds back to 8143, which is 31 bins from the nearest harmonic.
    const auto increment = harmonicBin * 2048.0 / analysisLength;
    double share[2] {};

    for (auto corrected : { false, true })
    {
        WaveGenerator generator;
        generator.setWaveType (2);
        generator.setRandomSeed (3);

        UnisonPatch patch (1, increment, 2.3f);     // resets cut the ramp at 0.3 of its cycle
        patch.params.stepCorrection = corrected;
        patch.params.focus = 1.0f;

        const auto numBlocks = analysisLength / blockSize + 8;
        const auto rendered = patch.render (generator, numBlocks, blockSize);

        std::vector<float> left;

        // The first 8 blocks let the start settle. Block b's left channel begins at 2 * b *
        // blockSize, since render puts each right channel after its left; the 32 blocks kept make
        // exactly the 16384 samples the transform reads.
        for (int b = 8; b < numBlocks; ++b)
            left.insert (left.end(), rendered.begin() + 2 * b * blockSize, rendered.begin() + (2 * b + 1) * blockSize);

        share[corrected ? 1 : 0] = nonHarmonicShareDb (left.data(), harmonicBin);
    }

    RecordProperty ("uncorrectedDb", juce::String (share[0], 1).toStdString());
    RecordProperty ("correctedDb", juce::String (share[1], 1).toStdString());
    EXPECT_LT (share[1], share[0] - 25.0);     // about 35 dB in practice
}

TEST_F (UnisonRender, FastSyncedVoicesCrossfadeAndStayBounded)
{
    WaveGenerator generator;
    generator.setWaveType (2);
    // An increment of 85.3 makes the master cycle 24 samples and the synced one 9.6, too short for
    // a step residual of about 89 samples, so resets crossfade and queue no events.
    UnisonPatch patch (3, 2000.0 / 48000.0 * 2048.0, 2.5f);
    const auto rendered = patch.render (generator, 20, 256);

    EXPECT_TRUE (generator.getUnisonState (0).crossfadeOnSync);
    EXPECT_EQ (generator.getRenderState().getNumActiveStepEvents(), 0);

    for (auto x : rendered)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1.0f);
}

TEST_F (UnisonRender, PerSamplePositionReadsTheSameAsAFixedPosition)
{
    std::vector<float> positions (400, 0.3f);
    std::vector<float> renders[2];

    for (int r = 0; r < 2; ++r)
    {
        WaveGenerator generator;
        generator.setWaveType (2);
        generator.setRandomSeed (5);
        UnisonPatch patch (2, 11.0, 1.5f);
        patch.params.position = 0.3f;
        // The fixed position applies when the pointer is null. Each block reads the buffer from
        // its start, so it has to hold at least blockSize values.
        patch.params.positionMod = r == 1 ? positions.data() : nullptr;
        renders[r] = patch.render (generator, 4, 400);
    }

    EXPECT_EQ (renders[0], renders[1]);
}

TEST_F (UnisonRender, SteadyStateRenderingNeverAllocates)
{
    WaveGenerator generator;
    generator.setWaveType (2);
    generator.prepare (256, 8);

    std::vector<float> positions (600, 0.7f), levels (600, 0.5f), phases (600, 0.1f);
    UnisonPatch patch (8, 9.0, 2.2f);
    patch.params.positionMod = positions.data();
    patch.params.levelMod = levels.data();
    patch.params.phaseMod = phases.data();
    patch.params.phaseModDepth = 2048.0f / 1200.0f;
    patch.params.feedbackAmount = 0.3f;
    patch.params.drift = 0.5f;
    // Warms up before counting starts. The second block leaves params.ownerPhase at 200 * 9 =
    // 1800, so the blocks below play on without restarting the voices.
    patch.render (generator, 2, 200);

    juce::AudioBuffer<float> longBlock (2, 600), shortBlock (2, 200);
    AllocationCounter allocations;

    generator.renderUnisonBlock (longBlock, patch.params);     // longer than prepared: rendered in pieces
    patch.params.unisonCount = 4;
    generator.renderUnisonBlock (shortBlock, patch.params);
    patch.params.unisonCount = 12;                             // above the prepared maximum: clamped
    generator.renderUnisonBlock (shortBlock, patch.params);
    generator.renderUnisonBlock (longBlock, patch.params);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (generator.getNumUnisonVoices(), 8);
}
