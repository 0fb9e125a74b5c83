/*
 * Tests the flanger largely through its impulse response, in which the dry signal and the passes
 * through the delay show up as separate peaks. NarrowFlanger keeps the sweep so small and slow
 * that the delay barely moves while a response is recorded, and sumAndCentroid() reads the level
 * and position of an echo that falls between samples. Other tests feed sines to look at the spread
 * and at the limits of the delay ring, or save one instance and load it into another.
 */
#include "effects/processors/modulation/FlangerProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Flanger = PreparedEffect<FlangerProcessor>;
    // 8192 samples are about 186 ms at 44.1 kHz, which lets the start-up pass before the impulse
    // arrives.
    constexpr int impulseAt = 8192;

    /** A 44.1 kHz flanger with a 0.1 ms sweep at 0.1 Hz (nearly a fixed delay for a few ms). */
    struct NarrowFlanger : Flanger
    {
        // A spread of 100 leaves the stereo image as it is, unlike the effect's default of 150.
        // One cycle at 0.1 Hz lasts 441000 samples, and the 2048 recorded from the impulse on are
        // under half a percent of it.
        explicit NarrowFlanger (float feedbackPercent, float spreadPercent = 100.0f) : Flanger (44100.0, 512)
        {
            param (FlangerProcessor::depthIndex).setPlainValue (0.1f);
            param (FlangerProcessor::feedbackIndex).setPlainValue (feedbackPercent);
            param (FlangerProcessor::spreadIndex).setPlainValue (spreadPercent);
            param (FlangerProcessor::freqIndex).setPlainValue (0.1f);
        }

        /** The output for an impulse of 1 at impulseAt on both channels. */
        juce::AudioBuffer<float> impulseResponse()
        {
            auto in = makeSignal (2, impulseAt + 2048, [] (int, int i) { return i == impulseAt ? 1.0f : 0.0f; });
            return process (in);
        }
    };

    /** Sum and centroid of out[from .. to], positions counted from the impulse. */
    std::pair<double, double> sumAndCentroid (const juce::AudioBuffer<float>& out, int from, int to)
    {
        // An echo at a fractional delay is shared between neighbouring samples, and the centroid
        // recovers its place: 0.2 at 66 and 0.3 at 67 give a sum of 0.5, a moment of 33.3 and a
        // centroid of 66.6. The window must hold some signal, since a sum of zero gives no usable
        // centroid.
        auto sum = 0.0, moment = 0.0;

        for (int i = from; i <= to; ++i)
        {
            sum += out.getSample (0, impulseAt + i);
            moment += (double) i * out.getSample (0, impulseAt + i);
        }

        return { sum, moment / sum };
    }
}

//==============================================================================
TEST (FlangerProcessor, FactoryMakesItWithItsParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (FlangerProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Flanger");
    expectParameters (*p, { { "Mix", "Mix", 100.0f }, { "Depth", "Amp", 5.0f }, { "Feedback", "Feedback", 5.0f },
                            { "Freq", "Freq", 1.09f }, { "Warp", "Warp", 0.0f }, { "Tone", "Tone", 0.0f },
                            { "Tone Depth", "ToneDepth", 0.0f }, { "Spread", "Spread", 150.0f } });

    EXPECT_EQ (p->params[FlangerProcessor::freqIndex]->getUnits(), "Hz");
    EXPECT_EQ (p->params[FlangerProcessor::depthIndex]->getUnits(), "ms");
}

TEST (FlangerProcessor, ShortDepthWithoutFeedbackIsHalfTheInputPlusHalfOfItOneAndAHalfMillisecondsLater)
{
    NarrowFlanger f (0.0f);
    const auto out = f.impulseResponse();

    EXPECT_EQ (out.getSample (0, impulseAt), 0.5f);

    // Exact zeros are demanded on either side of 63 .. 73, because without feedback there is a
    // single echo. That window is a few samples wider than the delay's own range, which leaves
    // room for interpolation around the tap.
    for (int i = 1; i < 63; ++i)
        ASSERT_EQ (out.getSample (0, impulseAt + i), 0.0f) << i;

    for (int i = 74; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, impulseAt + i), 0.0f) << i;

    // 1.5 ms is 66.15 samples at 44.1 kHz; the sweep adds at most 0.1 ms (4.41 samples).
    const auto [sum, centroid] = sumAndCentroid (out, 63, 73);
    EXPECT_NEAR (sum, 0.5, 1e-3);
    EXPECT_GE (centroid, 66.15 - 0.01);
    EXPECT_LE (centroid, 70.56 + 0.01);
}

TEST (FlangerProcessor, HalfFeedbackMakesEachEchoHalfThePreviousOne)
{
    NarrowFlanger f (50.0f);
    const auto out = f.impulseResponse();
    const auto delay = sumAndCentroid (out, 63, 73).second;

    auto previous = sumAndCentroid (out, 63, 73).first;
    // Feedback acts from the second echo on, so the first keeps the level it has without feedback.
    EXPECT_NEAR (previous, 0.5, 1e-3);

    for (int k = 2; k <= 6; ++k)
    {
        // Echo k has been through the delay k times. With a delay of 68 samples the third is
        // sought around 204, in 184 .. 224; the margin of 20 takes in the smear that grows with
        // each pass, yet stays clear of the neighbours, at least 66 samples away.
        const auto centre = (int) std::lround (k * delay);
        const auto echo = sumAndCentroid (out, centre - 20, centre + 20).first;
        EXPECT_NEAR (echo / previous, 0.5, 0.01) << k;
        previous = echo;
    }
}

TEST (FlangerProcessor, SpreadNarrowsTheWetSignal)
{
    const auto in = makeSignal (2, 16384, [] (int c, int i) { return c == 0 ? 0.5f * (float) std::sin (0.05 * i) : 0.0f; });

    {
        NarrowFlanger unchanged (20.0f, 100.0f);
        const auto out = unchanged.process (in);

        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (1, i), 0.0f) << "a silent right channel stays silent " << i;
    }

    NarrowFlanger mono (20.0f, 0.0f);
    const auto out = mono.process (in);

    // The right input is silent, so the right output is wet signal alone. Taking the dry half off
    // the left must leave the same signal, since a spread of 0 makes both wet channels equal.
    for (int i = settledAt48k; i < in.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i) - 0.5f * in.getSample (0, i), out.getSample (1, i), 1e-6f) << i;
}

TEST (FlangerProcessor, TheRingKeepsItsPreparedSizeAtAnyTempoAndNothingIsAllocated)
{
    Flanger f (44100.0, 512);
    const auto prepared = f.processor.getRingLength();
    // 44100 * 0.0215 is 948.15, rounded up to 949; with 3 more the ring needs at least 952
    // samples.
    EXPECT_GE (prepared, (int) std::ceil (44100.0 * 0.0215) + 3);
    EXPECT_LT (prepared, 2048);

    // An if rather than a skip, because the ring length can be checked without the counter.
    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocationsWhileProcessing (f.processor, 512, { 100.0, 60.0, 30.0 }), 0u);

    EXPECT_EQ (f.processor.getRingLength(), prepared);
}

TEST (FlangerProcessor, TheLongestDepthStaysInsideTheRing)
{
    Flanger f (44100.0, 256);
    // 500 ms would be 22050 samples, more than ten times the bound on the ring in the test above,
    // so the processor has to limit the delay itself. The range is widened first so that the value
    // lies inside it.
    f.param (FlangerProcessor::depthIndex).setRange (0.1f, 500.0f);
    f.param (FlangerProcessor::depthIndex).setPlainValue (500.0f);
    f.param (FlangerProcessor::feedbackIndex).setPlainValue (50.0f);

    const auto in = makeSignal (2, 20000, [] (int c, int i) { return 0.5f * (float) std::sin (0.02 * i + c); });
    const auto out = f.process (in);

    EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 2.0f);
}

TEST (FlangerProcessor, StateKeepsTheLFOAtFullAmplitude)
{
    Flanger a, b;
    a.processor.lfo.generator->setWaveType (4);
    a.param (FlangerProcessor::feedbackIndex).setPlainValue (30.0f);
    // Moves the amplitude of b away from that of a, so the 100 checked below has to come from the
    // load.
    b.processor.lfo.amp->setPlainValue (40.0f);

    const auto chunk = chunkOf (a.processor);
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_EQ (b.processor.lfo.generator->getWaveType(), 4);
    EXPECT_FLOAT_EQ (b.processor.lfo.amp->getPlainValue(), 100.0f);
    EXPECT_NEAR (b.param (FlangerProcessor::feedbackIndex).getPlainValue(), 30.0f, 1e-3f);
    EXPECT_EQ (b.param (FlangerProcessor::feedbackIndex).getCurrentRange().end, 50.0f);
}
