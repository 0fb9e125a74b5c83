/*
 * Checks the band dynamics processor's mapping from level to gain, its band split and output gain,
 * and how it treats saved state, the transport and the audio thread. Most tests share a fixture
 * that owns a prepared processor, writes curve points, rebuilds the table made from them and feeds
 * a continuous sine through processInternal. Gains are read straight from lookupGainDb, or after
 * enough blocks for smoothing to settle. Curve coordinates run from 0 to 1 on both axes and stand
 * for -60 to 0 dB.
 */
#include "effects/processors/vorlane/VorlaneAP.h"

#include "framework/state/MySharedData.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    /** A prepared band dynamics processor. */
    struct Vorlane
    {
        explicit Vorlane (double rate = 44100.0, int block = 512)
        {
            // Both switches are set before prepareToPlay: a default preset must not replace what a
            // test sets up, and the limiter must not alter the levels it measures.
            processor.loadDefaultPresetOnPrepare = false;
            processor.limiter.enabled = false;
            processor.prepareToPlay (rate, block);
        }

        MidiParam& param (int index)                             { return *processor.params[index]; }

        void setCurve (int bank, std::vector<std::pair<float, float>> xy)
        {
            std::vector<CurvePoint> points;
            for (auto [x, y] : xy)
            {
                CurvePoint p;
                p.x = x;
                p.y = y;
                p.curveType = 0;
                points.push_back (p);
            }
            // lookupGainDb reads a table, not the points, so new points do not reach it until this
            // bank's table is rebuilt.
            processor.curves[(size_t) bank].setPoints (points);
            processor.rebuildTransferTable (bank);
        }

        /** Runs blocks of a sine through processInternal; returns the last block. */
        const juce::AudioBuffer<float>& run (float frequency, float amplitude, int blocks, int channels = 2)
        {
            // The returned buffer belongs to the fixture, and the next run with the same channel
            // count overwrites it. Blocks are 512 samples and the sine assumes 44100 Hz, whatever
            // the constructor was given.
            auto& block = channels == 1 ? mono : stereo;

            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (c, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) (phase + i) / 44100.0f));

                // The phase carries over between calls, so a second run at the same frequency
                // continues the sine without a jump.
                phase += 512;
                processor.processInternal (block, midi);
            }

            return block;
        }

        VorlaneAP processor;
        juce::AudioBuffer<float> mono { 1, 512 }, stereo { 2, 512 };
        juce::MidiBuffer midi;
        int phase = 0;
    };

    float settledGainFor (float level)
    {
        Vorlane v;
        juce::AudioBuffer<float> band (2, 512);

        // Forty blocks are 20480 samples, about 0.46 s at 44100 Hz, which lets the smoothed gain
        // settle before its last sample is read.
        for (int b = 0; b < 40; ++b)
        {
            band.clear();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (band.getWritePointer (c), level, 512);
            v.processor.computeBandGains (band);
        }

        return v.processor.getBandGains (0)[511];
    }

    float rms (const juce::AudioBuffer<float>& b, int channel)
    {
        return b.getRMSLevel (channel, 0, b.getNumSamples());
    }
}

//==============================================================================
TEST (VorlaneAP, DefaultCurveGivesMinusThreeDecibelsAtFullScaleAndPlusTwentyAtMinusForty)
{
    // A gain of -3 dB is 10^(-3/20) = 0.7079. A level of 0.01 is -40 dB, so a gain of 20 dB puts
    // the output at -20 dB.
    EXPECT_NEAR (settledGainFor (1.0f), 0.7079458f, 1.0e-4f);
    EXPECT_NEAR (20.0f * std::log10 (settledGainFor (0.01f)), 20.0f, 0.1f);
}

TEST (VorlaneAP, FlatCurveHoldsTheBandAtTheFloorAndSilenceGetsTheFloorPointsGain)
{
    Vorlane v;
    // Zero has no finite level in dB, so it is looked up at the curve's left end, where the gain
    // is -60 - (-60) = 0 dB.
    EXPECT_NEAR (v.processor.lookupGainDb (0.0f, 0.0f), 0.0f, 1.0e-3f);     // default curve at -60 dB: (0, 0)

    // With y = 0 the output is -60 dB for any input, so an input of -20 dB gets a gain of -40 dB.
    v.setCurve (0, { { 0.0f, 0.0f }, { 1.0f, 0.0f } });
    for (float e : { -50.0f, -20.0f, 0.0f })
        EXPECT_NEAR (v.processor.lookupGainDb (std::pow (10.0f, e / 20.0f), 0.0f), -60.0f - e, 1.0e-3f) << e;
}

TEST (VorlaneAP, MorphAveragesTheBanksInDecibels)
{
    Vorlane v;
    v.setCurve (0, { { 0.0f, 0.0f }, { 1.0f, 1.0f } });         // output = input
    v.setCurve (1, { { 0.0f, 0.5f }, { 1.0f, 0.5f } });         // output -30 dB
    const auto level = std::pow (10.0f, -40.0f / 20.0f);
    // At -40 dB in, bank A gives 0 dB and bank B gives -30 - (-40) = 10 dB. Halfway is 5 dB;
    // averaging the linear gains 1 and 3.162 would give about 6.4 dB and fail.
    EXPECT_NEAR (v.processor.lookupGainDb (level, 0.0f), 0.0f, 1.0e-2f);
    EXPECT_NEAR (v.processor.lookupGainDb (level, 1.0f), 10.0f, 1.0e-2f);
    EXPECT_NEAR (v.processor.lookupGainDb (level, 0.5f), 5.0f, 1.0e-2f);
}

TEST (VorlaneAP, EditedBankSoundsWhileTheMorphIsNotTouched)
{
    Vorlane v;
    v.setCurve (1, { { 0.0f, 0.0f }, { 1.0f, 0.0f } });
    v.processor.setEditedBank (true);
    EXPECT_TRUE ((bool) v.processor.getStateProperty ("bankB", false));
    juce::AudioBuffer<float> band (2, 512);
    for (int b = 0; b < 40; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (band.getWritePointer (c), 1.0f, 512);
        v.processor.computeBandGains (band);
    }
    // Bank B turns 0 dB into -60 dB, a gain of 0.001. Bank A still has the default curve, which
    // would give 0.708 here.
    EXPECT_NEAR (v.processor.getBandGains (0)[511], 0.001f, 1.0e-4f);
}

TEST (VorlaneAP, BandOnlyRemovesWhatLiesOutsideTheBand)
{
    Vorlane v;
    v.setCurve (0, { { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    v.param (VorlaneAP::loCrossoverIndex).setPlainValue (1000.0f);
    v.param (VorlaneAP::hiCrossoverIndex).setPlainValue (4000.0f);

    EXPECT_GT (rms (v.run (100.0f, 0.1f, 20), 0), 0.05f);
    v.processor.bandOnly = true;
    // The bound is 0.001, about 37 dB below the sine's own RMS of 0.0707. Only the last of the 20
    // blocks is measured, after the switch to band only has had time to take effect.
    EXPECT_LT (rms (v.run (100.0f, 0.1f, 20), 0), 0.1f * 0.01f);
    EXPECT_GT (rms (v.run (2000.0f, 0.1f, 20), 0), 0.05f);
}

TEST (VorlaneAP, AutoMakeupRestoresHalfTheLevelChange)
{
    Vorlane v;
    v.setCurve (0, { { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    v.param (VorlaneAP::driveIndex).setPlainValue (-12.0f);
    v.param (VorlaneAP::autoMakeupIndex).setPlainValue (1.0f);
    v.run (1000.0f, 0.1f, 60);
    // The drive takes 12 dB away and half of it comes back: 6 dB is 10^(6/20) = 1.9953.
    EXPECT_NEAR (v.processor.getOutputGain(), 1.9952623f, 0.01f);
}

TEST (VorlaneAP, PostGainAtItsMinimumIsMinusEightyDecibels)
{
    Vorlane v;
    v.param (VorlaneAP::postGainIndex).setPlainValue (-80.0f);
    v.run (1000.0f, 0.1f, 10);
    // -80 dB is 10^(-80/20) = 0.0001, so the bottom of the range is a very small gain and not a
    // mute.
    EXPECT_NEAR (v.processor.getOutputGain(), 0.0001f, 1.0e-7f);
}

TEST (VorlaneAP, CurvesRoundTripAndStatesWithoutCurvesKeepTheTables)
{
    Vorlane a;
    a.setCurve (1, { { 0.0f, 0.25f }, { 0.5f, 0.75f }, { 1.0f, 0.5f } });
    auto p = a.processor.curves[0].getPoints();
    p[2].bend = 0.2f;
    p[2].active = true;
    p[2].curveX = 0.9f;
    a.processor.curves[0].setPoints (p);

    juce::ValueTree tree ("extra");
    a.processor.saveExtraState (tree);
    EXPECT_EQ ((int) tree.getProperty ("numCntlPointsB"), 3);
    EXPECT_TRUE (tree.getChildWithName ("cntlB2").isValid());

    Vorlane b;
    b.processor.loadExtraState (tree);
    // curveX does not survive the round trip: 0.9 went in and 0.5 comes back, while bend and
    // active are kept.
    p[2].curveX = 0.5f;
    EXPECT_EQ (b.processor.curves[0].getPoints(), p);
    auto bankB = b.processor.curves[1].getPoints();
    ASSERT_EQ (bankB.size(), 3u);
    EXPECT_NEAR (bankB[1].y, 0.75f, 1.0e-6f);
    // Equal gains show that the load rebuilt the table as well as the points.
    EXPECT_NEAR (b.processor.lookupGainDb (0.01f, 1.0f), a.processor.lookupGainDb (0.01f, 1.0f), 1.0e-4f);

    const auto before = b.processor.lookupGainDb (0.01f, 0.0f);
    b.processor.loadExtraState (juce::ValueTree ("extra"));
    EXPECT_EQ (b.processor.curves[0].getNumPoints(), 0);
    // A tree without curve data empties the points but leaves the table alone, so the gain is
    // exactly what it was.
    EXPECT_EQ (b.processor.lookupGainDb (0.01f, 0.0f), before);
}

TEST (VorlaneAP, ACraftedPointCountIsCappedAndCreatesNoTrees)
{
    Vorlane v;
    juce::ValueTree tree ("extra");
    tree.setProperty ("numCntlPoints", 1000000000, nullptr);
    v.processor.loadExtraState (tree);
    EXPECT_LE (v.processor.curves[0].getNumPoints(), Curve::maxPoints);
    // A juce::ValueTree is a shared handle, so children added by the load would show up here.
    // Absent points have to be looked up without creating them.
    EXPECT_EQ (tree.getNumChildren(), 0);
}

TEST (VorlaneAP, StoppedTransportPushesNoHistory)
{
    struct StoppedHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (false);
            info.setBpm (120.0);
            return info;
        }
    } stopped;

    Vorlane v;
    v.processor.sharedData->playHead.syncFromHost (&stopped);
    v.run (1000.0f, 0.1f, 10);
    // The stopped run has to come first: the test never drains the histories, so these zero checks
    // could not hold after a playing run.
    EXPECT_EQ (v.processor.inputHistory->getNumReady(), 0);
    EXPECT_EQ (v.processor.gainHistory->getNumReady(), 0);

    struct PlayingHead : StoppedHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            auto info = *StoppedHead::getPosition();
            info.setIsPlaying (true);
            return info;
        }
    } playing;

    v.processor.sharedData->playHead.syncFromHost (&playing);
    v.run (1000.0f, 0.1f, 10);
    EXPECT_GT (v.processor.inputHistory->getNumReady(), 0);
    EXPECT_GT (v.processor.gainHistory->getNumReady(), 0);
}

TEST (VorlaneAP, MonoBlocksAreProcessedOnTheirOneChannel)
{
    Vorlane v;
    const auto out = v.run (1000.0f, 0.1f, 10, 1);
    EXPECT_GT (rms (out, 0), 0.01f);
}

TEST (VorlaneAP, SteadyStateProcessingAllocatesNothingOffTheMessageThread)
{
    Vorlane v;
    v.param (VorlaneAP::autoMakeupIndex).setPlainValue (1.0f);
    v.run (1000.0f, 0.1f, 4);
    std::size_t allocations = 0;

    std::thread audio ([&]
    {
        // These two blocks run before the counter exists, so whatever is set up on first use on
        // this thread is not counted.
        v.run (1000.0f, 0.1f, 2);
        AllocationCounter counter;
        v.run (1000.0f, 0.1f, 20);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
}

TEST (VorlaneAP, FactoryMakesItForTypeNineteen)
{
    std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (VorlaneAP::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Vorlane");
    EXPECT_EQ (p->params.size(), 14);
}

TEST (VorlaneAP, CoefficientsUpdatedOnlyWhileGlidingGiveTheSameBits)
{
    Vorlane fast, reference;
    reference.processor.recomputeCrossoversEverySample = true;

    for (auto* v : { &fast, &reference })
    {
        v->param (VorlaneAP::loCrossoverIndex).setPlainValue (300.0f);
        v->param (VorlaneAP::hiCrossoverIndex).setPlainValue (3000.0f);
    }

    for (int b = 0; b < 12; ++b)
    {
        const auto& a = fast.run (700.0f, 0.3f, 1);
        const auto& r = reference.run (700.0f, 0.3f, 1);

        // The comparison is exact and starts with the first block after the crossovers change, so
        // their glide is covered as well as the settled filters.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (c, i), r.getSample (c, i)) << b << " " << i;
    }
}
