/*
 * Tests the overdrive at three levels: its static curves as plain functions, the oversampled
 * shaper alone, and the whole processor with its ramps, saved state and block handling. The curve
 * tests compare single values with closed formulas, while the shaper test measures harmonics in a
 * processed sine. Whole-processor tests go through a harness that prepares an instance without its
 * default preset and calls the inner processing directly. The effect starts switched off, so a
 * test that wants distortion has to enable it first.
 */
#include "effects/processors/distortion/OverdriveProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace OverdriveProcessorTestFile
{
namespace
{
    using P = OverdriveProcessor;

    struct Overdrive
    {
        explicit Overdrive (double rate = 48000.0, int block = 512)
        {
            o.loadDefaultPresetOnPrepare = false;
            o.prepareToPlay (rate, block);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            o.processInternal (buffer, midi);
        }

        OverdriveProcessor o;
    };
}

//==============================================================================
TEST (OverdriveProcessor, NewProcessorIsOffAndPassesItsInput)
{
    Overdrive x;
    EXPECT_EQ (x.o.enabledParam.getPlainValue(), 0.0f);
    // One distortion is turned fully up, so an unchanged output must come from the disabled state
    // and not from amounts that are all zero.
    x.o.params[P::distCIndex]->setPlainValue (1.0f);

    auto b = EQTest::sine (440.0, 48000.0, 512);
    const auto original = b;
    x.process (b);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.getSample (0, i), original.getSample (0, i)) << i;
}

// The expected values fit (1 + k) x / (1 + k |x|). With x = 0.5 and k = 12 that is 6.5 / 7 =
// 0.9285714. With k = 0 it returns x, and an input of -1 or 1 stays where it is for any positive
// k.
TEST (OverdriveProcessor, FattenCurve)
{
    EXPECT_NEAR (P::fatten (0.5f, 12.0f), 0.9285714f, 1.0e-6f);
    EXPECT_EQ (P::fatten (0.5f, 0.0f), 0.5f);
    EXPECT_NEAR (P::fatten (-1.0f, 12.0f), -1.0f, 1.0e-6f);
}

TEST (OverdriveProcessor, ShapersAreChebyshevPolynomialsOnClampedInput)
{
    struct Case { int shape; float x, expected; };
    // The odd shapes are the plain polynomials: 4x^3 - 3x at 0.5 is 0.5 - 1.5 = -1. The even ones
    // leave out the constant term, so silence stays at zero: 2x^2 gives 0.5, and 8x^4 - 8x^2 gives
    // 0.5 - 2 = -1.5. Inputs beyond 1 are clamped first, so 15.8 counts as 1.
    const Case cases[] =
    {
        { 2, 0.5f, 0.5f }, { 3, 0.5f, -1.0f }, { 4, 0.5f, -1.5f }, { 5, 0.5f, 0.5f },
        { 3, 1.0f, 1.0f }, { 5, -1.0f, -1.0f },
        { 5, 15.8f, 1.0f }, { 4, -15.8f, 0.0f }, { 3, -40.0f, -1.0f },   // +24 dB drive stays bounded
    };

    for (const auto& k : cases)
        EXPECT_NEAR (OversampledShaper::shapeSample (k.shape, k.x), k.expected, 1.0e-5f) << k.shape << " " << k.x;
}

TEST (OverdriveProcessor, DistCTriplesAFullScaleSine)
{
    constexpr double rate = 48000.0;
    OversampledShaper shaper;
    shaper.setShape (3);
    shaper.prepare ((int) rate, 512);

    auto b = EQTest::sine (1000.0, rate, 8192);
    EQTest::inBlocks (b, 512, [&] (juce::AudioBuffer<float>& block) { shaper.process (block); });

    const auto* y = b.getReadPointer (0);
    // The third-order polynomial turns a full-scale sine into its third harmonic, so 3 kHz should
    // have amplitude 1 and 1 kHz should vanish. The measurement starts at sample 2048 to leave out
    // the settling of the oversampling filters.
    EXPECT_NEAR (EQTest::amplitudeAt (y, 2048, 8192, 3000.0, rate), 1.0, 0.02);
    EXPECT_LT (EQTest::amplitudeAt (y, 2048, 8192, 1000.0, rate), 0.01);
}

TEST (OverdriveProcessor, DistAmountsRampOverFiveMilliseconds)
{
    Overdrive x (44100.0, 512);
    x.o.enabledParam.setPlainValue (1.0f);
    x.o.params[P::distBIndex]->setPlainValue (1.0f);

    // Five milliseconds at 44.1 kHz is 220.5 samples, a ramp of 220 whole steps. After 219 samples
    // one step remains, and the single sample processed next completes it.
    juce::AudioBuffer<float> b (2, 219);
    b.clear();
    x.process (b);
    EXPECT_TRUE (x.o.getDistAmount (0).isSmoothing());

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    x.process (one);
    EXPECT_FALSE (x.o.getDistAmount (0).isSmoothing());
    EXPECT_EQ (x.o.getDistAmount (0).getCurrentValue(), 1.0f);
}

TEST (OverdriveProcessor, LoadGivesDriveItsDefaultAndRestoresTheCompressor)
{
    Overdrive a;
    a.o.compressor.setCompressorMode (CompressorProcessor::expandDown);
    a.o.compressor.useMidSideMode = true;
    juce::ValueTree saved ("extra");
    a.o.saveExtraState (saved);
    ASSERT_EQ (saved.getNumChildren(), 2);

    Overdrive b;
    b.o.loadExtraState (saved);
    // Read directly after loadExtraState, without running the message loop: the new default
    // doesn't wait for the embedded processors' threads.
    EXPECT_NEAR (b.o.params[P::driveIndex]->getDefaultValue(), 0.5f, 1.0e-5f);   // the host value of 0 dB

    // The embedded processors apply their extra state on their load/save threads.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return b.o.compressor.useMidSideMode.load(); }, 20000));
    EXPECT_EQ (b.o.compressor.compressorMode.load(), (int) CompressorProcessor::expandDown);
    EXPECT_TRUE (b.o.compressor.useMidSideMode.load());
}

TEST (OverdriveProcessor, EveryDistortionOnStaysBoundedWithoutAllocating)
{
    Overdrive x (48000.0, 512);
    x.o.enabledParam.setPlainValue (1.0f);
    x.o.params[P::fattenIndex]->setPlainValue (1.0f);

    for (int s = 0; s < P::numShapers; ++s)
        x.o.params[P::distBIndex + s]->setPlainValue (1.0f);

    auto b = EQTest::sine (220.0, 48000.0, 2000);
    b.applyGain (15.8f);   // what +24 dB of drive makes of a full-scale input
    auto worst = 0.0f;

    // Processing overwrites its buffer, so work is refilled from b before each run. Otherwise
    // later runs would distort an already distorted signal.
    juce::AudioBuffer<float> work (b);

    const auto allocations = allocationsOnAudioThread ([&] { x.process (work); }, [&]
    {
        // The lengths mix blocks below, at and far above the prepared 512, in no sorted order, so
        // storage that grows with the block or depends on the previous length would show up.
        for (int n : { 512, 64, 1000, 2000, 7 })
        {
            // This constructor refers to the channels of work and copies no samples, so the test
            // itself adds no allocation to the count.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, 0, n);
            block.copyFrom (0, 0, b, 0, 0, n);
            block.copyFrom (1, 0, b, 1, 0, n);
            x.process (block);
            worst = juce::jmax (worst, block.getMagnitude (0, n));
        }
    });

    EXPECT_EQ (allocations, 0u);

    EXPECT_TRUE (std::isfinite (worst));
    EXPECT_LT (worst, 20.0f);
}

} // namespace OverdriveProcessorTestFile
