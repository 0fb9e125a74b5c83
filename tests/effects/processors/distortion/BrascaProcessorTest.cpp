/*
 * Exercises the Brasca effect from creation by type id through its processing to saved state. A
 * small harness prepares an instance and feeds audio to its inner processing call in blocks, so a
 * test sets switches and bands, runs a buffer and compares samples. The reference may be the
 * untouched input, a separate graphic EQ, a second instance or values worked out by hand. State
 * tests run the message loop until loading has finished before they read restored values, because
 * the embedded compressor and graphic EQ take theirs on other threads.
 */
#include "effects/processors/distortion/BrascaProcessor.h"

#include "effects/processors/BlockLengthTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BrascaProcessorTestFile
{
namespace
{
    using P = BrascaProcessor;
    constexpr double rate = 48000.0;

    struct Brasca
    {
        // The preset flag is cleared before prepareToPlay, so that preparing doesn't replace the
        // values the tests rely on. Effects made by the factory start switched off, hence the
        // explicit enabled value.
        explicit Brasca (int block = 512, bool enabled = true)
        {
            b.loadDefaultPresetOnPrepare = false;
            b.enabledParam.setPlainValue (enabled ? 1.0f : 0.0f);
            b.prepareToPlay (rate, block);
        }

        void setSwitches (bool limiter, bool filter)
        {
            b.params[P::useLimiterIndex]->setPlainValue (limiter ? 1.0f : 0.0f);
            b.params[P::filterMixIndex]->setPlainValue (filter ? 1.0f : 0.0f);
        }

        void process (juce::AudioBuffer<float>& buffer, int block = 512)
        {
            juce::MidiBuffer midi;
            EQTest::inBlocks (buffer, block, [&] (juce::AudioBuffer<float>& v) { b.processInternal (v, midi); });
        }

        BrascaProcessor b;
    };

    /** Runs the message loop until both embedded processors have applied the states their owner
        handed them (each on its own load/save thread, started from the message thread).
    */
    bool waitUntilEmbeddedLoaded (BrascaProcessor& b)
    {
        // A load counts as finished when isLoading and stateLoadPending are both clear, for both
        // processors. Checking isLoading alone could end the wait while a state is still queued
        // and its load hasn't begun.
        return runMessageLoopUntil ([&]
        {
            return ! b.compressor.isLoading() && ! b.compressor.stateLoadPending.load()
                && ! b.graphicEQ.isLoading() && ! b.graphicEQ.stateLoadPending.load();
        }, 20000);
    }

    /** The saturator's two stages on one value. */
    std::pair<float, float> saturateAndClip (float x)
    {
        P::saturate (&x, 1);
        // Both stages work in place on x, so the first result has to be copied before softClip
        // overwrites it.
        const auto saturated = x;
        P::softClip (&x, 1);
        return { saturated, x };
    }
}

//==============================================================================
TEST (BrascaProcessor, IsMadeByItsTypeIdSwitchedOffWithItsParameters)
{
    std::unique_ptr<InternalPlugin> made (InternalPlugin::createProcessorOfType (P::typeId));
    auto* b = dynamic_cast<P*> (made.get());
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getName(), "Brasca");
    EXPECT_EQ (b->enabledParam.getPlainValue(), 0.0f);
    ASSERT_EQ (b->params.size(), 5 + P::numBands);

    EXPECT_EQ (b->params[P::useLimiterIndex]->getName (100), "Use Limiter");
    EXPECT_EQ (b->params[P::useLimiterIndex]->getParamName(), "Limit");
    EXPECT_EQ (b->params[P::filterMixIndex]->getName (100), "Filter Mix");
    EXPECT_EQ (b->params[P::filterMixIndex]->getParamName(), "Filter");
    EXPECT_EQ (b->params[P::filterMixIndex]->getNormalisedValue(), 1.0f);
    // Comparing the value objects by pointer proves that the knob and the embedded EQ's parameter
    // share one value. Equal numbers alone would also pass with two separate copies that later
    // drift apart.
    EXPECT_EQ (b->params[P::qIndex]->getValueObject(), b->graphicEQ.params[GraphicEQProcessor::qIndex]->getValueObject());
    EXPECT_EQ (b->params[P::qIndex]->getName (100), "Q");
    EXPECT_EQ (b->params[P::firstBandIndex]->getName (100), "0Band 21");
    EXPECT_EQ (b->params[P::firstBandIndex + 30]->getName (100), "30Band 20000");
    EXPECT_EQ (b->params[P::firstBandIndex + 30]->getValueObject(),
               b->graphicEQ.params[GraphicEQProcessor::firstBandIndex + 30]->getValueObject());

    EXPECT_FALSE (b->compressor.loadDefaultPresetOnPrepare);
    EXPECT_FALSE (b->graphicEQ.loadDefaultPresetOnPrepare);
    EXPECT_EQ (b->compressor.params[CompressorProcessor::autoReleaseIndex]->getPlainValue(), 1.0f);
    EXPECT_NEAR (b->compressor.params[CompressorProcessor::attackIndex]->getPlainValue(), 0.25f, 1.0e-4f);
    EXPECT_EQ (b->compressor.params[CompressorProcessor::autoMakeupIndex]->getPlainValue(), 1.0f);
}

TEST (BrascaProcessor, SaturatorPassesOneAndNeverFoldsBack)
{
    struct Case { float x, saturated, clipped; };
    // The saturated column equals tanh (x) / tanh (1), which is why 1 maps to 1 and 2 gives
    // 0.9640276 / 0.7615942 = 1.2658022. The clipped column is 1.5 s - 0.5 s^3 with s held to
    // -1..1: for x = 0.25, s = 0.3215868 gives 0.4823802 - 0.0166289 = 0.4657513.
    const Case cases[] =
    {
        { 0.0f, 0.0f, 0.0f }, { 0.25f, 0.3215868f, 0.4657513f }, { 0.5f, 0.6067761f, 0.7984636f },
        { 1.0f, 1.0f, 1.0f }, { 2.0f, 1.2658022f, 1.0f }, { -2.0f, -1.2658022f, -1.0f },
    };

    for (const auto& k : cases)
    {
        const auto [saturated, clipped] = saturateAndClip (k.x);
        EXPECT_NEAR (saturated, k.saturated, 1.0e-6f) << k.x;
        EXPECT_NEAR (clipped, k.clipped, 1.0e-6f) << k.x;
    }

    // Starts at the lowest value the clipper may return, so the first comparison of the sweep is
    // valid. From there the output may stay level or rise. A cubic applied without limiting its
    // input would turn back beyond 1 and fail here.
    auto previous = -1.0f;

    for (auto x = -20.0f; x <= 20.0f; x += 0.001f)
    {
        const auto y = saturateAndClip (x).second;
        ASSERT_GE (y, previous) << x;
        ASSERT_LE (std::abs (y), 1.0f) << x;
        previous = y;
    }
}

TEST (BrascaProcessor, ANewInstancePassesItsInputDry)
{
    // The limiter and filter are both switched on while the effect itself is off, so a switch that
    // ignored the enabled parameter would change the samples.
    Brasca x (512, false);
    x.setSwitches (true, true);
    auto b = EQTest::sine (3000.0, rate, 2048);
    const auto original = b;
    x.process (b);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (b.getSample (c, i), original.getSample (c, i)) << i;
}

// A standalone graphic EQ with the same two band gains serves as the reference. Brasca's bands are
// set after preparing and the reference's before it, so the sample-exact match also needs that
// order to make no difference.
TEST (BrascaProcessor, WithBothSwitchesOffTheOutputIsTheGraphicEQs)
{
    Brasca x;
    x.setSwitches (false, false);
    x.b.params[P::firstBandIndex + 12]->setPlainValue (6.0f);
    x.b.params[P::firstBandIndex + 25]->setPlainValue (-12.0f);

    GraphicEQProcessor eq (P::numBands);
    eq.loadDefaultPresetOnPrepare = false;
    eq.params[GraphicEQProcessor::firstBandIndex + 12]->setPlainValue (6.0f);
    eq.params[GraphicEQProcessor::firstBandIndex + 25]->setPlainValue (-12.0f);
    eq.prepareToPlay (rate, 512);

    auto a = EQTest::sine (440.0, rate, 4096);
    a.addFrom (1, 0, EQTest::sine (6000.0, rate, 4096), 0, 0, 4096);
    auto b = a;

    x.process (a);
    juce::MidiBuffer midi;
    EQTest::inBlocks (b, 512, [&] (juce::AudioBuffer<float>& v) { eq.processBlock (v, midi); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

TEST (BrascaProcessor, FilterIsAnEightKilohertzLowPass)
{
    // A new instance for each measurement keeps filter memory from one frequency out of the next.
    // The caller subtracts the gain with the filter off, so whatever else is in the path cancels
    // out and the filter's own response remains.
    const auto gainDb = [] (bool filter, double hertz)
    {
        Brasca x;
        x.setSwitches (false, filter);
        return EQTest::gainDbAt (hertz, rate, 512, 0, [&] (juce::AudioBuffer<float>& v)
        {
            juce::MidiBuffer midi;
            x.b.processInternal (v, midi);
        });
    };

    struct Case { double hertz, expectedDb, tolerance; };
    // -3.01 dB is half power, the usual mark of a cutoff frequency. The last case accepts anything
    // from -20 to -10 dB, so it checks that the slope falls without fixing its exact steepness.
    const Case cases[] = { { 500.0, 0.0, 0.05 }, { 8000.0, -3.01, 0.05 }, { 16000.0, -15.0, 5.0 } };

    for (const auto& k : cases)
        EXPECT_NEAR (gainDb (true, k.hertz) - gainDb (false, k.hertz), k.expectedDb, k.tolerance) << k.hertz;
}

TEST (BrascaProcessor, AMonoBlockProcessesItsOneChannel)
{
    Brasca mono, stereo;
    mono.setSwitches (true, true);
    stereo.setSwitches (true, true);

    auto m = EQTest::sine (200.0, rate, 3000, 1);
    // The gain of 3 takes the sine well past full scale, so the comparison covers the limiting
    // stages and not just their nearly linear range.
    m.applyGain (3.0f);
    auto s = EQTest::sine (200.0, rate, 3000, 2);
    s.applyGain (3.0f);

    mono.process (m);
    stereo.process (s);

    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (m.getSample (0, i), s.getSample (0, i)) << i;
}

TEST (BrascaProcessor, TheCompressorIsSavedAndRestoredButNotHeard)
{
    Brasca a, quiet;
    a.setSwitches (true, false);
    quiet.setSwitches (true, false);
    // These settings would change the sound clearly if the compressor were in the signal path: the
    // sine lies far above -50 dB, and the mode differs from the one in the quiet instance.
    a.b.compressor.params[CompressorProcessor::thresholdIndex]->setPlainValue (-50.0f);
    a.b.compressor.setCompressorMode (CompressorProcessor::expandDown);

    auto x = EQTest::sine (1000.0, rate, 2048);
    auto y = x;
    a.process (x);
    quiet.process (y);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;

    juce::ValueTree saved ("extra");
    a.b.saveExtraState (saved);
    ASSERT_EQ (saved.getNumChildren(), 2);

    Brasca b;
    b.b.loadExtraState (saved);

    // The embedded processors apply their state on their own load/save threads.
    ASSERT_TRUE (waitUntilEmbeddedLoaded (b.b));
    EXPECT_EQ (b.b.compressor.compressorMode.load(), (int) CompressorProcessor::expandDown);
    EXPECT_NEAR (b.b.compressor.params[CompressorProcessor::thresholdIndex]->getPlainValue(), -50.0f, 1.0e-3f);
}

TEST (BrascaProcessor, StateRoundTripsByteExact)
{
    // Declared before the processors, so it is destroyed after them and outlives their use of it.
    AppDataFolders folders;
    Brasca a, b;
    a.setSwitches (true, false);
    a.b.params[P::firstBandIndex + 3]->setPlainValue (-6.0f);
    a.b.compressor.params[CompressorProcessor::ratioIndex]->setPlainValue (0.8f);

    const auto chunk = chunkOf (a.b);
    b.b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.b));
    EXPECT_NEAR (b.b.compressor.params[CompressorProcessor::ratioIndex]->getPlainValue(), 0.8f, 1.0e-5f);

    // The second chunk may be taken only after the wait, as an earlier one could hold values from
    // before the load. Equality shows that saving, loading and saving again loses nothing, the
    // embedded compressor's ratio included.
    EXPECT_EQ (chunkOf (b.b), chunk);
    EXPECT_EQ (b.b.params[P::useLimiterIndex]->getPlainValue(), 1.0f);
    EXPECT_EQ (b.b.params[P::filterMixIndex]->getPlainValue(), 0.0f);
}

TEST (BrascaProcessor, NeverAllocatesAfterPrepareAtAnyBlockLength)
{
    Brasca x (512);
    x.setSwitches (true, true);
    // 2048 samples is four times the prepared block of 512, and the gain of 2 drives the signal
    // beyond full scale.
    auto in = EQTest::sine (300.0, rate, 2048);
    in.applyGain (2.0f);

    EXPECT_EQ (allocationsOverBlockLengths (x.b, in), 0u);
}

} // namespace BrascaProcessorTestFile
