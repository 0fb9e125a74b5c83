/*
 * Checks a source that plays a curve over time: once per trigger with loop mode off, or round and
 * round with it on. configure fixes tempo, range and sync, so lengths in bars become whole numbers
 * of samples. renderSamples then advances a ModState whose stage and time carry over from call to
 * call, which is how the one-shot cases move from sweeping to finished to armed. The last case
 * saves and loads the source together with its curve.
 */
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/SourceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** The default curve (a straight line from 0 to 1), unipolar, at 48 kHz, 120 BPM in 4/4. */
    void configure (CurveMod& source, bool looping, float length)
    {
        SourceTest::prepare (source);
        source.loopModeParam->setValue (looping ? 1.0f : 0.0f);
        source.rangeParam->setValue (0.0f);
        source.syncParam->setValue (0.0f);
        // The length is in bars of 4 * 500 = 2000 ms: 1 gives 96000 samples, 0.5 gives 48000 and
        // 0.125 gives 12000.
        source.length->setPlainValue (length);
    }
}

TEST (CurveMod, OneShotOfOneBarSweepsFor2000msAndHoldsTheEnd)
{
    CurveMod source;
    configure (source, false, 1.0f);
    EXPECT_DOUBLE_EQ (source.getSweepLengthMs(), 2000.0);

    AutoMod::ModState state;
    state.inputLevel = 1.0f;
    const auto out = SourceTest::renderSamples (source, state, 120000);

    EXPECT_NEAR (out[0], 0.0f, 1.0e-4f);
    EXPECT_NEAR (out[48000], 0.5f, 1.0e-3f);        // 1000 ms in
    EXPECT_NEAR (out[95000], 95000.0f / 96000.0f, 1.0e-3f);
    // The sweep ends at sample 96000, and the rest of the 120000 samples hold the curve's last
    // value.
    EXPECT_FLOAT_EQ (out[96100], 1.0f);
    EXPECT_FLOAT_EQ (out.back(), 1.0f);
    EXPECT_EQ (state.stage, CurveMod::finishedStage);
    // The time stops at the sweep's length, although 2500 ms were rendered.
    EXPECT_FLOAT_EQ (state.time, 2000.0f);
}

TEST (CurveMod, OneShotRearmsOnlyAfterTheInputDropsToTheThreshold)
{
    CurveMod source;
    configure (source, false, 0.125f);              // a 250 ms sweep

    AutoMod::ModState state;
    state.inputLevel = 1.0f;
    // 24000 samples are 500 ms, twice the sweep, so the end is well past.
    SourceTest::renderSamples (source, state, 24000);
    EXPECT_EQ (state.stage, CurveMod::finishedStage);

    SourceTest::renderSamples (source, state, 4800);    // still above: stays finished
    EXPECT_EQ (state.stage, CurveMod::finishedStage);

    // A level of exactly 0.5 is enough to arm the source but not to start it, so a sweep needs a
    // level above the threshold.
    state.inputLevel = 0.5f;                        // at the threshold: armed again
    SourceTest::renderSamples (source, state, 480);
    EXPECT_EQ (state.stage, CurveMod::armedStage);

    // Armed below the threshold: the block writes nothing.
    state.inputLevel = 0.2f;
    // Emptied first, so that anything written by the block would show. process is called directly
    // here, and the block size therefore has to be set by hand.
    state.setOutputLength (0);
    state.blockSize = 480;
    source.process (state);
    EXPECT_TRUE (state.output.empty());
    EXPECT_EQ (state.stage, CurveMod::armedStage);

    state.inputLevel = 0.9f;
    // 480 samples are 10 ms of the 250 ms sweep, so it starts from the curve's beginning and is
    // still under way afterwards.
    const auto out = SourceTest::renderSamples (source, state, 480);
    EXPECT_EQ (state.stage, CurveMod::sweepingStage);
    EXPECT_NEAR (out[0], 0.0f, 1.0e-4f);
}

TEST (CurveMod, LoopingHalfABarIsA48000SampleCycle)
{
    CurveMod source;
    configure (source, true, 0.5f);

    AutoMod::ModState state;
    const auto out = SourceTest::renderSamples (source, state, 96000);

    EXPECT_NEAR (out[24000], 0.5f, 1.0e-3f);
    EXPECT_NEAR (out[47999], 1.0f, 1.0e-3f);
    // Sample 48000 is the first of the second cycle: the curve jumps from its end straight back to
    // its start.
    EXPECT_NEAR (out[48000], 0.0f, 1.0e-4f);

    for (int k : { 0, 1000, 30000 })
        EXPECT_FLOAT_EQ (out[(size_t) k], out[(size_t) k + 48000]) << k;
}

TEST (CurveMod, BipolarMapsTheCurveOntoMinusOneToOne)
{
    CurveMod source;
    configure (source, true, 0.5f);
    source.rangeParam->setValue (1.0f);

    AutoMod::ModState state;
    const auto out = SourceTest::renderSamples (source, state, 48000);
    // Bipolar output is 2y - 1, so the curve's start at 0 becomes -1 and its middle at 0.5 becomes
    // 0.
    EXPECT_NEAR (out[0], -1.0f, 1.0e-3f);
    EXPECT_NEAR (out[24000], 0.0f, 1.0e-3f);
}

TEST (CurveMod, StateRoundTripsWithItsCurve)
{
    CurveMod source;
    source.length->setPlainValue (2.0f);
    source.loopModeParam->setValue (0.0f);
    source.triggerLevel = 0.3f;

    CurvePoint mid;
    mid.active = true;
    mid.x = 0.4f;
    mid.y = 0.9f;
    source.curve.addPoint (mid);
    // Loading sorts the points too. Left unsorted here, they could come back in another order and
    // the saved bytes would differ.
    source.curve.updatePath (0.0f, 1.0f);       // sorts the points, as the editor does

    CurveMod copy;
    copy.loadState (SourceTest::saved (source));
    // The two end points of the default curve plus the one added.
    EXPECT_EQ (copy.curve.getNumPoints(), 3);
    EXPECT_FLOAT_EQ (copy.triggerLevel.load(), 0.3f);
    EXPECT_EQ (SourceTest::savedBytes (copy), SourceTest::savedBytes (source));

    const auto twice = SourceTest::saved (copy);
    // The tree already holds a saved state. Saving into it again must leave as many children as a
    // single save does.
    copy.saveState (twice);
    EXPECT_EQ (twice.getNumChildren(), SourceTest::saved (copy).getNumChildren());   // one "curve" child
}
