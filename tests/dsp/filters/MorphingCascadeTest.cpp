/*
 * Tests the two morphing cascades, MetamorphFilter and MorphFilter, through their own types and
 * through the MorphingCascade base they share. A helper builds a ready circuit from a mode and
 * four knobs. The tests then read its stages, weights and displayed magnitude, or run audio
 * through it and compare the output with the display, a second circuit or a fixed limit. Knob
 * values keep one order throughout: cutoff, second knob, third knob, slope. In the stage tests
 * twelve units of slope make one stage, so a slope of 30 means two and a half.
 */
#include <gtest/gtest.h>

#include "dsp/filters/FilterMeasurement.h"
#include "dsp/filters/MetamorphFilter.h"
#include "dsp/filters/MorphFilter.h"

using namespace FilterMeasurement;

namespace
{
    // The mode is set before the knobs because it decides what they mean: the second is a
    // resonance in the pass modes but a boost in the shelf modes.
    template <typename Circuit>
    std::unique_ptr<Circuit> makeCascade (int mode, float cutoff, float second, float third, float slope)
    {
        auto circuit = std::make_unique<Circuit>();
        prepare (*circuit);
        circuit->setFilterMode (mode);
        // Restarting the counter makes the setParameters call below fall on a control tick, so
        // getters read straight afterwards already reflect these knobs.
        circuit->restartControlCounter();
        circuit->setParameters (cutoff, second, third, slope);
        return circuit;
    }
}

//==============================================================================
TEST (MorphingCascade, MorphWeightsGlideThroughTheirThreeResponses)
{
    using W = FilterTopology::MixWeight;
    // Mode 9 goes from low-pass through band-pass to high-pass, mode 10 from high-pass through low
    // plus high (a notch) to low-pass, and mode 11 from low shelf through peak to high shelf on
    // top of the direct signal. The last two rows cover the edges: mode 8 does not morph and stays
    // a low-pass, and position 7 counts as 1.
    const struct { int mode; float position; W weight; double value; } cases[] = {
        { 9, 0.0f, FilterTopology::lowPassWeight, 1.0 },  { 9, 0.0f, FilterTopology::highPassWeight, 0.0 },
        { 9, 0.5f, FilterTopology::lowPassWeight, 0.5 },  { 9, 0.5f, FilterTopology::bandPassWeight, 1.0 },
        { 9, 0.5f, FilterTopology::highPassWeight, 0.5 }, { 9, 1.0f, FilterTopology::highPassWeight, 1.0 },
        { 10, 0.0f, FilterTopology::lowPassWeight, 0.0 }, { 10, 0.0f, FilterTopology::highPassWeight, 1.0 },
        { 10, 0.5f, FilterTopology::lowPassWeight, 1.0 }, { 10, 0.5f, FilterTopology::highPassWeight, 1.0 },
        { 10, 1.0f, FilterTopology::lowPassWeight, 1.0 }, { 10, 1.0f, FilterTopology::highPassWeight, 0.0 },
        { 11, 0.25f, FilterTopology::lowShelfWeight, 0.5 }, { 11, 0.25f, FilterTopology::peakWeight, 0.5 },
        { 11, 0.75f, FilterTopology::peakWeight, 0.5 },   { 11, 0.75f, FilterTopology::highShelfWeight, 0.5 },
        { 11, 0.75f, FilterTopology::directWeight, 1.0 }, { 8, 0.3f, FilterTopology::lowPassWeight, 1.0 },
        { 9, 7.0f, FilterTopology::highPassWeight, 1.0 }
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MorphingCascade::morphWeights (c.mode, c.position)[(size_t) c.weight], c.value, 2e-4)
            << "mode " << c.mode << " position " << c.position << " weight " << (int) c.weight;
}

TEST (MorphingCascade, FractionalSlopeBlendsTheLastStageAndInterpolatesTheQualities)
{
    // Butterworth quality of one second-order stage in a cascade of count stages. For two stages
    // it gives 0.5412 and 1.3066, for three 0.5176, 0.7071 and 1.9319.
    const auto q = [] (int count, int stage)
    {
        return 1.0 / (2.0 * std::cos ((2.0 * stage + 1.0) * juce::MathConstants<double>::pi / (4.0 * count)));
    };

    // Both circuits are released into raw base pointers so that one list can hold the two types,
    // and each pass takes ownership of its own. Keep the checks in this loop non-fatal: returning
    // during the first pass would leak the second circuit.
    for (auto* circuit : { (MorphingCascade*) makeCascade<MetamorphFilter> (9, 1000.0f, 0.707f, 0.0f, 30.0f).release(),
                           (MorphingCascade*) makeCascade<MorphFilter> (9, 1000.0f, 0.707f, 50.0f, 30.0f).release() })
    {
        std::unique_ptr<MorphingCascade> owned (circuit);
        EXPECT_EQ (circuit->getActiveStages(), 3);
        EXPECT_EQ (circuit->getStageAmount (0), 1.0f);
        EXPECT_EQ (circuit->getStageAmount (1), 1.0f);
        EXPECT_NEAR (circuit->getStageAmount (2), 0.5f, 1e-5f);
        EXPECT_EQ (circuit->getStageAmount (3), 0.0f);
        // Halfway between two and three stages, each quality is the mean of the two designs:
        // (0.5412 + 0.5176) / 2 = 0.5294 here and 1.0068 for the next stage. The third stage has
        // no counterpart in the two-stage design, so it keeps its full 1.9319 and only its amount
        // is halved.
        EXPECT_NEAR (circuit->getStageQ (0), 0.5 * (q (2, 0) + q (3, 0)), 1e-5);
        EXPECT_NEAR (circuit->getStageQ (1), 0.5 * (q (2, 1) + q (3, 1)), 1e-5);
        EXPECT_NEAR (circuit->getStageQ (2), q (3, 2), 1e-5);
    }
}

TEST (MorphingCascade, SlopesBeyondTheKnobStayWithinEightStages)
{
    // 97 / 12 is just over 8, so without a limit even the first slope would ask for a ninth stage.
    for (const auto slope : { 97.0f, 120.0f, 1000.0f, 1.0e9f })
    {
        const auto circuit = makeCascade<MorphFilter> (9, 1000.0f, 0.707f, 50.0f, slope);
        EXPECT_EQ (circuit->getActiveStages(), 8) << slope;
        EXPECT_EQ (circuit->getStageAmount (7), 1.0f) << slope;
        // The last of eight Butterworth stages: 1 / (2 cos (15 pi / 32)) = 5.10115. A slope above
        // the limit must give the plain eight-stage design, not qualities extrapolated past it.
        EXPECT_NEAR (circuit->getStageQ (7), 5.10115f, 1e-4f) << slope;
        ASSERT_TRUE (std::isfinite (circuit->getMagnitudeForFrequency (1000.0f, 44100.0f)));
    }
}

TEST (MorphingCascade, DroppedStagesFadeOutAtEachControlTick)
{
    // Run four stages, then drop to one: the dropped stages' states halve at every tick, so
    // going back to four after many ticks starts them from rest (no burst).
    auto circuit = makeCascade<MorphFilter> (1, 500.0f, 5.0f, 0.0f, 48.0f);
    juce::Random random (2);

    for (int i = 0; i < 4096; ++i)
        circuit->processSample (random.nextFloat() - 0.5f);

    // 3840 silent samples also let the one remaining stage ring out, so a later peak could only
    // come from state left in the dropped stages.
    for (int i = 0; i < 64 * 60; ++i)
    {
        circuit->setParameters (500.0f, 5.0f, 0.0f, 12.0f);
        circuit->processSample (0.0f);
    }

    // Without the restart the return to four stages could wait for the next tick, and part of the
    // listening window would still run with one stage.
    circuit->restartControlCounter();
    circuit->setParameters (500.0f, 5.0f, 0.0f, 48.0f);
    float peak = 0.0f;

    for (int i = 0; i < 4096; ++i)
        peak = std::max (peak, std::abs (circuit->processSample (0.0f)));

    EXPECT_LT (peak, 1e-6f);
}

TEST (MetamorphFilter, MorphPositionFollowsTheCutoffOnTheMelScale)
{
    // A tolerance of 0 demands the exact end value, so cutoffs outside the morph range must be
    // clamped and not merely come close.
    const struct { float cutoff; float position; float tolerance; } cases[] = {
        { 800.0f, 0.49993f, 1e-4f }, { 20.0f, 0.0f, 0.0f }, { 140.0f, 0.0f, 0.0f }, { 3700.0f, 1.0f, 0.0f }, { 20000.0f, 1.0f, 0.0f }
    };

    for (const auto& c : cases)
        EXPECT_NEAR (makeCascade<MetamorphFilter> (9, c.cutoff, 0.707f, 0.0f, 12.0f)->getMorphPosition(), c.position, c.tolerance) << c.cutoff;

    // Together with the exact rows above, these strict bounds place the start of the travel
    // between 140 and 160 Hz and its end between 3500 and 3700 Hz.
    EXPECT_GT (makeCascade<MetamorphFilter> (9, 160.0f, 0.707f, 0.0f, 12.0f)->getMorphPosition(), 0.0f);
    EXPECT_LT (makeCascade<MetamorphFilter> (9, 3500.0f, 0.707f, 0.0f, 12.0f)->getMorphPosition(), 1.0f);
}

TEST (MorphingCascade, MeasuredResponseMatchesTheDisplay)
{
    // The mode 9 row with slope 30 has a half-blended third stage, so the display must follow the
    // blend and not only whole stages.
    const struct { int mode; float cutoff, second, third, slope; } cases[] = {
        { 9, 300.0f, 0.707f, 0.0f, 12.0f }, { 9, 1000.0f, 3.0f, 0.0f, 30.0f }, { 9, 5000.0f, 0.707f, 0.0f, 48.0f },
        { 10, 800.0f, 0.707f, 0.0f, 24.0f }, { 11, 800.0f, 6.0f, 30.0f, 24.0f }, { 11, 2000.0f, -9.0f, 80.0f, 18.0f },
        { 1, 1000.0f, 0.707f, 0.0f, 96.0f }, { 2, 1000.0f, 2.0f, 0.0f, 36.0f }, { 3, 1000.0f, 0.707f, 0.0f, 24.0f },
        { 4, 1000.0f, 0.707f, 0.0f, 12.0f }, { 5, 400.0f, 12.0f, 50.0f, 24.0f }, { 6, 4000.0f, -12.0f, 0.0f, 12.0f },
        { 7, 1000.0f, 9.0f, 100.0f, 12.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " cutoff " + juce::String (c.cutoff) + " slope " + juce::String (c.slope));
        // Metamorph's third knob is its drive in the pass modes: 0 keeps it linear.
        const auto third = FilterModes::isShelfMode (c.mode) ? c.third : 0.0f;
        expectDisplayMatchesMeasurement (*makeCascade<MetamorphFilter> (c.mode, c.cutoff, c.second, third, c.slope), 0.05);
        expectDisplayMatchesMeasurement (*makeCascade<MorphFilter> (c.mode, c.cutoff, c.second, c.third, c.slope), 0.05);
    }
}

TEST (MorphFilter, ModeTenRunsFromHighPassToLowPass)
{
    const auto highPass = makeCascade<MorphFilter> (10, 1000.0f, 0.707f, 0.0f, 24.0f);
    const auto lowPass = makeCascade<MorphFilter> (10, 1000.0f, 0.707f, 100.0f, 24.0f);
    // 100 Hz is a decade below the cutoff, where two high-pass stages fall by about 80 dB; -35 dB
    // is a loose bound that only tells the two ends of the morph apart.
    EXPECT_LT (toDb (highPass->getMagnitudeForFrequency (100.0f, 44100.0f)), -35.0);
    EXPECT_NEAR (toDb (highPass->getMagnitudeForFrequency (15000.0f, 44100.0f)), 0.0, 0.1);
    EXPECT_NEAR (toDb (lowPass->getMagnitudeForFrequency (100.0f, 44100.0f)), 0.0, 0.1);
    EXPECT_LT (toDb (lowPass->getMagnitudeForFrequency (10000.0f, 44100.0f)), -35.0);
}

TEST (MorphingCascade, AModeChangeIsHeardAtOnceWithSteadyKnobs)
{
    // Morph position 0 is a low-pass in mode 9 and a high-pass in mode 10: a tone well below the
    // cutoff must drop at once, without any further setParameters call. (Metamorph's position is
    // 0 for cutoffs up to about 150 Hz.)
    std::unique_ptr<MorphingCascade> morph = makeCascade<MorphFilter> (9, 2000.0f, 0.707f, 0.0f, 24.0f);
    std::unique_ptr<MorphingCascade> metamorph = makeCascade<MetamorphFilter> (9, 140.0f, 0.707f, 0.0f, 24.0f);
    const std::pair<MorphingCascade*, double> cases[] = { { morph.get(), 100.0 }, { metamorph.get(), 20.0 } };

    for (const auto& [circuit, tone] : cases)
    {
        // The test rests on position 0, the one end where modes 9 and 10 are plain opposites, so
        // it stops here if a circuit sits anywhere else.
        ASSERT_EQ (circuit->getMorphPosition(), 0.0f);
        const auto before = sineLevel (*circuit, tone);
        circuit->setFilterMode (10);
        const auto after = sineLevel (*circuit, tone, 4096, 4096);
        EXPECT_GT (before, 0.6) << tone;
        EXPECT_LT (after, before * 0.1) << tone;
    }
}

TEST (MorphingCascade, ShelfShapeActsOverItsWholeTravel)
{
    // The damping falls by 0.004 for each percent of shape: 0.707 - 0.004 x 25 = 0.607, down to
    // 0.307 at 100. The even steps rule out a shape that is clamped partway.
    const struct { float shape, damping; } cases[] = { { 0.0f, 0.707f }, { 25.0f, 0.607f }, { 50.0f, 0.507f }, { 100.0f, 0.307f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (makeCascade<MetamorphFilter> (5, 1000.0f, 6.0f, c.shape, 12.0f)->getStageDamping (0), c.damping, 1e-5f) << c.shape;
        EXPECT_NEAR (makeCascade<MorphFilter> (11, 1000.0f, 6.0f, c.shape, 12.0f)->getStageDamping (0), c.damping, 1e-5f) << c.shape;
    }
}

TEST (MetamorphFilter, NonFiniteInputResetsTheCircuit)
{
    const auto circuit = makeCascade<MetamorphFilter> (9, 800.0f, 2.0f, 50.0f, 48.0f);

    for (int i = 0; i < 100; ++i)
        circuit->processSample (0.3f);

    EXPECT_EQ (circuit->processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Exact equality with a circuit that never saw the NaN shows that the whole state was cleared
    // and that the knob settings survived.
    const auto fresh = makeCascade<MetamorphFilter> (9, 800.0f, 2.0f, 50.0f, 48.0f);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (circuit->processSample (0.3f), fresh->processSample (0.3f));
}

TEST (MorphFilter, NonFiniteInputResetsTheCircuitAndBlocksMatchSamples)
{
    const auto bySample = makeCascade<MorphFilter> (9, 800.0f, 2.0f, 40.0f, 42.0f);
    const auto byBlock = makeCascade<MorphFilter> (9, 800.0f, 2.0f, 40.0f, 42.0f);
    juce::Random random (4);
    std::vector<float> block (1000);

    for (auto& x : block)
        x = random.nextFloat() - 0.5f;

    // The infinity goes in before the copy is made, so both paths meet it at the same index.
    block[600] = std::numeric_limits<float>::infinity();
    auto expected = block;

    for (auto& x : expected)
        x = bySample->processSample (x);

    byBlock->processBlock (block.data(), (int) block.size());
    EXPECT_EQ (expected[600], 0.0f);

    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ (block[i], expected[i]) << i;

    // The two paths differ by design from here on: a block is silent from its non-finite sample to
    // its end, while the sample path drops only that one sample.
    for (size_t i = 600; i < block.size(); ++i)
        ASSERT_EQ (block[i], 0.0f) << i;

    // The sample path recovered at once after the non-finite sample.
    EXPECT_NE (expected[601], 0.0f);
    // Both circuits must still be usable afterwards, so the block path's silence ends with its
    // block.
    EXPECT_TRUE (std::isfinite (bySample->processSample (0.5f)) && std::isfinite (byBlock->processSample (0.5f)));
}
