/*
 * Checks the compressor from its static gain curve up to complete blocks with lookahead,
 * sidechain, mid/side, makeup and saved state. Curve tests ask for a gain reduction in decibels,
 * where positive values attenuate and negative ones boost. Block tests feed constants, impulses or
 * sines and read either the output or the gain curve kept from the last block. Because detector,
 * ramps and lookahead ring carry over between blocks, many tests run several blocks before they
 * judge the result. Timing tests set an undefined mode, which fixes the gain at 1 so that the
 * delay or the post gain shows alone.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CompressorProcessorTestFile
{
namespace
{
    using P = CompressorProcessor;

    /** A prepared compressor whose own processing is driven directly (no frame fade or mix). */
    struct Compressor
    {
        // The preset flag has to be cleared before prepareToPlay, so that the tests start from the
        // parameter defaults and not from a preset.
        explicit Compressor (double rate = 48000.0, int block = 512)
        {
            c.loadDefaultPresetOnPrepare = false;
            c.prepareToPlay (rate, block);
        }

        void set (int index, float plain)                        { c.params[index]->setPlainValue (plain); }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            c.processInternal (buffer, midi);
        }

        CompressorProcessor c;
    };

    juce::AudioBuffer<float> impulse (int channels, int samples, int at = 0)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();

        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, 1.0f);

        return b;
    }

    // The right level is ignored for a mono buffer. Channels from the third on are set to zero,
    // because AudioBuffer doesn't clear the memory it allocates.
    juce::AudioBuffer<float> constant (int channels, int samples, float left, float right)
    {
        juce::AudioBuffer<float> b (channels, samples);

        for (int i = 0; i < samples; ++i)
        {
            b.setSample (0, i, left);
            if (channels > 1) b.setSample (1, i, right);
            for (int ch = 2; ch < channels; ++ch) b.setSample (ch, i, 0.0f);
        }

        return b;
    }

    // Compares with exact zero, so it suits signals that are truly silent before the impulse.
    // Returns -1 when the channel holds nothing else.
    int firstNonZero (const juce::AudioBuffer<float>& b, int channel)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (channel, i) != 0.0f)
                return i;

        return -1;
    }
}

//==============================================================================
TEST (CompressorProcessor, StaticCurveFollowsItsTable)
{
    Compressor x;
    auto& c = x.c;

    struct Case { int mode; float level, threshold, ratio, expected; };
    // The ratio is the share of the distance to the threshold that becomes gain change.
    // Compressing downwards at -10 dB with a threshold of -20 gives 10 * 0.5 = 5 dB of reduction,
    // while compressing upwards at -30 gives a boost, written as -5. A level on the other side of
    // the threshold gives 0, as does a mode outside the four known ones.
    const Case cases[] =
    {
        { P::compressDown, -10.0f, -20.0f, 0.5f,   5.0f },
        { P::compressDown, -30.0f, -20.0f, 0.5f,   0.0f },
        { P::compressUp,   -30.0f, -20.0f, 0.5f,  -5.0f },
        { P::compressUp,   -10.0f, -20.0f, 0.5f,   0.0f },
        { P::expandDown,   -30.0f, -20.0f, 0.25f,  2.5f },
        { P::expandUp,     -10.0f, -20.0f, 1.0f, -10.0f },
        { 7,               -10.0f, -20.0f, 0.5f,   0.0f },
    };

    for (const auto& k : cases)
    {
        c.setCompressorMode (k.mode);
        EXPECT_FLOAT_EQ (c.computeGainReduction (k.level, k.threshold, k.ratio, 0.0f, 0.0f, 0.0f), k.expected) << k.mode << " " << k.level;
    }

    // The factor is log2 (10) / 20, which turns decibels into a power of two: 2^(-5 * 0.1660964)
    // equals 10^(-5 / 20).
    EXPECT_NEAR (std::exp2 (-5.0f * 0.1660964f), 0.5623413f, 1.0e-6f);
}

TEST (CompressorProcessor, SoftKneeJoinsTheHardCurve)
{
    Compressor x;
    x.set (P::thresholdIndex, -20.0f);
    x.set (P::ratioIndex, 0.5f);
    x.set (P::kneeIndex, 0.5f);   // W = 12 dB
    auto gainAt = [&] (float dB) { return x.c.getGainReductionDb (std::pow (10.0f, dB / 20.0f)); };

    // W is half the knee's width, so the knee spans -32 to -8 dB. Inside it the values follow
    // ratio * (level - T + W)^2 / (4 W): at the threshold 0.5 * 144 / 48 = 1.5 dB, and at the
    // upper end 0.5 * 576 / 48 = 6 dB, which is also what the hard curve gives there.
    EXPECT_NEAR (gainAt (-20.0f), 1.5f, 1.0e-4f);
    EXPECT_NEAR (gainAt (-32.0f), 0.0f, 1.0e-4f);
    EXPECT_NEAR (gainAt (-8.0f), 6.0f, 1.0e-4f);

    // The last 0.1 dB of the knee uses the hard curve.
    const auto W = 12.0f, T = -20.0f;
    // The hard curve gives 11.9 * 0.5 = 5.95 dB here and the quadratic about 5.9501, a gap wide
    // enough for the float comparison to tell them apart. At the lower end the result has to be 0,
    // where the quadratic would give about 0.0001.
    EXPECT_FLOAT_EQ (x.c.computeGainReduction (T + W - 0.1f, T, 0.5f, W, T - W, T + W + 6.0f), (W - 0.1f) * 0.5f);
    EXPECT_FLOAT_EQ (x.c.computeGainReduction (T - W + 0.1f, T, 0.5f, W, T - W, T + W + 6.0f), 0.0f);
}

TEST (CompressorProcessor, UpwardModeBoostsSilenceAndSilenceReadsAsMinus100)
{
    Compressor x;
    x.set (P::thresholdIndex, -12.0f);
    x.set (P::ratioIndex, 0.5f);
    x.set (P::kneeIndex, 0.0f);
    x.c.setCompressorMode (P::compressUp);
    // Silence counts as -100 dB, which is 88 dB below the threshold, so half of that comes out as
    // a boost of 44 dB.
    EXPECT_FLOAT_EQ (x.c.getGainReductionDb (0.0f), -(-12.0f + 100.0f) * 0.5f);

    x.c.setCompressorMode (P::expandDown);
    // 1.0e-9 is -180 dB. Matching the result for zero shows that levels below -100 dB are raised
    // to that floor, which bounds the reduction as well.
    EXPECT_FLOAT_EQ (x.c.getGainReductionDb (0.0f), x.c.getGainReductionDb (1.0e-9f));
}

TEST (CompressorProcessor, UnknownModeGivesUnityGain)
{
    Compressor x;
    x.c.setCompressorMode (7);
    auto b = constant (2, 512, 0.9f, 0.9f);
    x.process (b);

    // Exact equality matters, since later tests use this mode to pass the signal on with nothing
    // but its delay or post gain.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (x.c.getGainCurve (0)[i], 1.0f) << i;
}

TEST (CompressorProcessor, DetectorCompressesASteadyLevelByTheCurve)
{
    Compressor x;
    x.set (P::thresholdIndex, -20.0f);
    x.set (P::ratioIndex, 0.5f);
    x.set (P::kneeIndex, 0.0f);
    x.set (P::attackIndex, 1.0f);

    const auto level = std::pow (10.0f, -10.0f / 20.0f);

    // Twenty blocks are about 213 ms, enough for the envelope to settle. The level is 10 dB over
    // the threshold, so the ratio of 0.5 leaves 5 dB of reduction, a gain of 0.5623413.
    for (int i = 0; i < 20; ++i)
    {
        auto b = constant (2, 512, level, level);
        x.process (b);
    }

    EXPECT_NEAR (x.c.getGainCurve (0)[511], 0.5623413f, 1.0e-4f);
    EXPECT_NEAR (x.c.getGainCurve (1)[511], 0.5623413f, 1.0e-4f);
}

TEST (CompressorProcessor, AutoReleaseOfAHighSineIs20TimesPeakOverRms)
{
    Compressor x;
    x.set (P::autoReleaseIndex, 1.0f);
    juce::AudioBuffer<float> b (2, 512);

    // A cosine at a quarter of the sample rate takes the values 1, 0, -1, 0. Its peak is 1 and its
    // RMS 0.7071068, so 20 * 1.4142136 gives 28.28427 ms.
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, (float) std::cos (juce::MathConstants<double>::halfPi * i));   // fs / 4

    x.process (b);
    EXPECT_NEAR (x.c.getAutoReleaseMs(), 28.28427f, 1.0e-3f);
}

TEST (CompressorProcessor, FullStereoLinkGivesIdenticalCurves)
{
    Compressor x;
    x.set (P::thresholdIndex, -30.0f);
    x.set (P::stereoLinkIndex, 100.0f);

    for (int block = 0; block < 4; ++block)
    {
        auto b = constant (2, 512, 0.8f, 0.05f);
        x.process (b);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (x.c.getGainCurve (0)[i], x.c.getGainCurve (1)[i]) << i;
    }

    // The right channel is about 4 dB over the threshold and the left about 28 dB. A gain this low
    // on the right therefore shows that the loud left channel drives both, and that the equal
    // curves aren't merely two idle ones.
    EXPECT_LT (x.c.getGainCurve (1)[511], 0.5f);
}

//==============================================================================
TEST (CompressorProcessor, LookaheadDelaysAndReportsLatency)
{
    Compressor x;
    x.c.setCompressorMode (7);   // unity gain: only the delay shows
    x.set (P::lookaheadIndex, 10.0f);
    // 10 ms at 48 kHz is 480 samples, so the impulse written at sample 3 has to leave at 483. The
    // reported latency and the real delay must agree, or the host would misalign the track.
    EXPECT_EQ (x.c.getLatencySamples(), 480);

    auto b = impulse (2, 512, 3);
    x.process (b);
    EXPECT_EQ (firstNonZero (b, 0), 483);
    EXPECT_EQ (firstNonZero (b, 1), 483);
}

TEST (CompressorProcessor, LongHostBlocksRunInChunksWithTheSameDelay)
{
    Compressor x (48000.0, 256);
    x.c.setCompressorMode (7);
    x.set (P::lookaheadIndex, 10.0f);
    // The ring has to hold one prepared chunk of 256 samples together with the 480 samples of
    // delay, or writing a chunk would overwrite samples not yet read.
    EXPECT_GE (x.c.getLookaheadRingLength(), 256 + 480);

    // The half-second ring holds about 24000 samples, so this block wraps around it. The impulse
    // at 25000 is due at 25480, however the block is divided.
    auto b = impulse (2, 30000, 25000);   // longer than the half-second ring
    x.process (b);
    EXPECT_EQ (firstNonZero (b, 0), 25480);
    EXPECT_EQ (firstNonZero (b, 1), 25480);
}

TEST (CompressorProcessor, DisabledLeavesTheBufferAndTheRingAlone)
{
    Compressor x;
    x.c.setCompressorMode (7);
    x.set (P::lookaheadIndex, 10.0f);

    auto first = impulse (2, 512, 100);
    x.process (first);   // the impulse waits in the ring, due at 580

    x.c.enabledParam.setPlainValue (0.0f);
    auto passed = constant (2, 512, 0.25f, -0.5f);
    x.process (passed);
    EXPECT_EQ (passed.getSample (0, 7), 0.25f);
    EXPECT_EQ (passed.getSample (1, 300), -0.5f);

    x.c.enabledParam.setPlainValue (1.0f);
    auto after = constant (2, 512, 0.0f, 0.0f);
    x.process (after);
    // The impulse was due at 580 counted from the first block, which is sample 68 of the second
    // enabled block. Had the disabled block advanced the ring, the impulse would have come out at
    // another place or not at all.
    EXPECT_EQ (firstNonZero (after, 0), 580 - 512);
}

TEST (CompressorProcessor, SidechainOnAStereoBlockDetectsTheMainInput)
{
    Compressor a, b;
    a.set (P::thresholdIndex, -30.0f);
    b.set (P::thresholdIndex, -30.0f);
    // The sidechain is switched on although the buffer has no channels 2 and 3, so detection must
    // fall back to the main input and match the instance without a sidechain.
    b.set (P::sidechainIndex, 1.0f);

    auto x = constant (2, 512, 0.7f, 0.7f), y = x;
    a.process (x);
    b.process (y);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;

    // Guards against both instances agreeing simply because neither one compressed.
    EXPECT_LT (y.getSample (0, 511), 0.5f);
}

TEST (CompressorProcessor, SidechainChannelsDriveTheDetector)
{
    Compressor x;
    x.set (P::thresholdIndex, -30.0f);
    x.set (P::sidechainIndex, 1.0f);

    juce::AudioBuffer<float> b (4, 512);

    for (int block = 0; block < 4; ++block)
    {
        b.clear();
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, 0.1f);

        x.process (b);
    }

    // A silent sidechain leaves the quiet main signal as it was.
    EXPECT_FLOAT_EQ (b.getSample (0, 511), 0.1f);

    // Only the sidechain channels are written now. Channels 0 and 1 still hold the 0.1 left by the
    // previous block, so a drop below 0.05 means the gain fell under one half within a single
    // block.
    for (int i = 0; i < 512; ++i)
        for (int ch = 2; ch < 4; ++ch)
            b.setSample (ch, i, 0.9f);

    x.process (b);
    EXPECT_LT (b.getSample (0, 511), 0.05f);
}

TEST (CompressorProcessor, MidSideWithDefaultSelectorsPassesTheSide)
{
    Compressor x;
    x.c.useMidSideMode = true;
    x.set (P::thresholdIndex, -40.0f);

    for (int block = 0; block < 4; ++block)
    {
        // Opposite signs make the mid zero and the side 0.8. That is far above the threshold of
        // -40 dB, yet the default selectors must leave the side uncompressed.
        auto b = constant (2, 512, 0.8f, -0.8f);   // pure side
        x.process (b);

        for (int i = 0; i < 512; i += 37)
        {
            ASSERT_FLOAT_EQ (b.getSample (0, i), 0.8f);
            ASSERT_FLOAT_EQ (b.getSample (1, i), -0.8f);
        }
    }
}

TEST (CompressorProcessor, AuditionOutputsTheDetectorSignal)
{
    Compressor x;
    x.c.audition = true;
    // The low threshold would reduce both channels strongly, so unchanged levels show that
    // auditioning sends out the detector signal without the gain applied.
    x.set (P::thresholdIndex, -40.0f);

    auto b = constant (2, 512, 0.6f, 0.2f);
    x.process (b);

    EXPECT_FLOAT_EQ (b.getSample (0, 100), 0.6f);   // link 0: the detector is L and R
    EXPECT_FLOAT_EQ (b.getSample (1, 100), 0.2f);
}

TEST (CompressorProcessor, DetectorEqKeepsPeaksAboveMinus6dBFS)
{
    Compressor x;
    x.c.audition = true;
    x.c.params[P::enableEQIndex]->setPlainValue (1.0f);
    // The compressor's EQ switch has to reach the embedded EQ's own enabled parameter, otherwise
    // the peak check below would pass with the EQ bypassed.
    ASSERT_NE (x.c.detectorEq.enabledParam.getPlainValue(), 0.0f);

    juce::AudioBuffer<float> b;

    for (int block = 0; block < 8; ++block)
    {
        b = EQTest::sine (1000.0, 48000.0, 512);
        b.applyGain (0.9f);
        x.process (b);
    }

    EXPECT_GT (b.getMagnitude (0, 0, 512), 0.85f);
}

TEST (CompressorProcessor, PostGainAtMinus80IsNotSilence)
{
    Compressor x;
    x.c.setCompressorMode (7);
    x.set (P::postGainIndex, -80.0f);

    juce::AudioBuffer<float> b;

    for (int block = 0; block < 30; ++block)   // past the 200 ms ramp
    {
        b = constant (2, 512, 1.0f, 1.0f);
        x.process (b);
    }

    // -80 dB is a factor of 10^-4. The lowest setting is therefore a real gain, not a mute.
    EXPECT_NEAR (b.getSample (0, 511), 1.0e-4f, 1.0e-7f);
}

TEST (CompressorProcessor, AutoMakeupKeepsItsGainThroughSilence)
{
    Compressor x;
    x.set (P::thresholdIndex, -30.0f);
    // The makeup gain follows the signal over time, so silence could let it drift. The test
    // settles it at 0.5, plays about 427 ms of silence, then requires the first block of signal to
    // end within 0.02 of the settled level.
    x.c.params[P::autoMakeupIndex]->setNormalisedValue (1.0f, false, 0.0f);

    auto run = [&] (float level, int blocks)
    {
        juce::AudioBuffer<float> b;
        for (int i = 0; i < blocks; ++i)
        {
            b = constant (2, 512, level, level);
            x.process (b);
        }
        return b.getSample (0, 511);
    };

    const auto settled = run (0.5f, 40);
    EXPECT_GT (settled, 0.0f);
    run (0.0f, 40);
    EXPECT_NEAR (run (0.5f, 1), settled, 0.02f);
}

TEST (CompressorProcessor, HistoryRateAboveTheSampleRateIsHarmless)
{
    Compressor x (8000.0, 64);
    // At 8 kHz this rate asks for a history point every 0.4 samples. The interval must not end up
    // as a step of zero, and points must still reach the queue.
    x.c.historyRate = 20000.0f;
    auto b = constant (2, 64, 0.5f, 0.5f);
    x.process (b);
    EXPECT_GT (x.c.gainHistoryQueue->getNumReady(), 0);
}

TEST (CompressorProcessor, ExtraStateRoundTripsWithTheDetectorEq)
{
    Compressor a;
    a.c.setCompressorMode (P::expandDown);
    a.c.midCompBy = P::bySide;
    a.c.sideCompBy = P::byMid;
    a.c.useMidSideMode = true;
    a.c.detectorEq.setBandFilterMode (2, 3);

    juce::ValueTree saved ("state");
    a.c.saveExtraState (saved);
    // The property belongs to the detector EQ, so this shows that the EQ saves into the same tree
    // as the compressor's own settings.
    EXPECT_TRUE (saved.hasProperty ("filterType2"));

    Compressor b;
    b.c.loadExtraState (saved);
    EXPECT_EQ (b.c.compressorMode.load(), (int) P::expandDown);
    EXPECT_EQ (b.c.midCompBy.load(), (int) P::bySide);
    EXPECT_EQ (b.c.sideCompBy.load(), (int) P::byMid);
    EXPECT_TRUE (b.c.useMidSideMode.load());

    juce::ValueTree again ("state");
    b.c.saveExtraState (again);
    EXPECT_TRUE (again.isEquivalentTo (saved));
}

TEST (CompressorProcessor, ProcessesWithoutAllocatingOnTheAudioThread)
{
    Compressor x (48000.0, 512);
    x.set (P::lookaheadIndex, 5.0f);
    x.set (P::autoReleaseIndex, 1.0f);
    x.c.params[P::enableEQIndex]->setPlainValue (1.0f);
    auto b = EQTest::sine (440.0, 48000.0, 512);
    // Four channels and 3000 samples bring in the sidechain input and blocks far longer than the
    // prepared 512. Alternating with the short stereo block also changes the channel count between
    // calls.
    juce::AudioBuffer<float> longBlock (4, 3000);
    longBlock.clear();

    const auto allocations = allocationsOnAudioThread ([&] { x.process (b); }, [&]
    {
        for (int i = 0; i < 8; ++i)
        {
            x.process (b);
            x.process (longBlock);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

TEST (CompressorProcessor, ANewCompressorWorksWithAnAttackOf1msAndAReleaseOf50ms)
{
    // A step up to a level 20 dB over the threshold, held, then silence: the gain reduction
    // moves 63 % of its way within a small multiple of the time constant each way (the envelope
    // follows the level, and the reduction its decibels over the threshold).
    constexpr double rate = 48000.0;
    Compressor x (rate, 512);
    x.set (P::thresholdIndex, -30.0f);
    x.set (P::kneeIndex, 0.0f);

    const auto level = std::pow (10.0f, -10.0f / 20.0f);
    std::vector<float> gains;

    for (int block = 0; block < 40; ++block)
    {
        // The step down falls at sample 20 * 512 = 10240, about 213 ms in. That leaves the attack
        // time to settle, and the release as long again to finish.
        auto b = constant (2, 512, block < 20 ? level : 0.0f, block < 20 ? level : 0.0f);
        x.process (b);

        for (int i = 0; i < 512; ++i)
            gains.push_back (x.c.getGainCurve (0)[i]);
    }

    // The floor of 1.0e-6 keeps the logarithm finite when a gain is zero.
    const auto decibels = [] (float g) { return 20.0f * std::log10 (juce::jmax (g, 1.0e-6f)); };
    const auto held = decibels (gains[20 * 512 - 1]);
    ASSERT_LT (held, -6.0f) << "the held level is compressed";

    // Samples from the step until the reduction has come 63 % of the way from `from` to `to`.
    const auto timeConstant = [&] (size_t start, float from, float to)
    {
        for (auto i = start; i < gains.size(); ++i)
            if (std::abs (decibels (gains[i]) - from) >= 0.632f * std::abs (to - from))
                return (double) (i - start);

        // When the mark is never reached, the full length is returned. That is about 427 ms, above
        // the upper limit in both cases, so the test fails instead of passing unnoticed.
        return (double) gains.size();
    };

    struct Case { const char* what; double measuredMs, expectedMs; };
    const Case cases[] =
    {
        { "attack",  1000.0 * timeConstant (0, 0.0f, held) / rate,          1.0 },
        { "release", 1000.0 * timeConstant (20 * 512, held, 0.0f) / rate,   50.0 },
    };

    for (const auto& c : cases)
    {
        // The limits are wide because the curve is measured in decibels while the envelope moves
        // in level: 0.25 to 2 ms for the attack, 12.5 to 100 ms for the release.
        EXPECT_GT (c.measuredMs, 0.25 * c.expectedMs) << c.what;
        EXPECT_LT (c.measuredMs, 2.0 * c.expectedMs) << c.what;
    }
}

} // namespace CompressorProcessorTestFile
