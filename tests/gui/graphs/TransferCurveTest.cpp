/*
 * Checks a compressor display that plots input level against output level and also edits threshold
 * and ratio by mouse. Level pairs go into the compressor's two queues from a helper thread that is
 * joined first; consumePairs then takes them out, moves the marker, fills the level bins and
 * draws. Mouse height becomes a threshold through the same decibel scale that the first test pins
 * down.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/TransferCurve.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct TransferCurveFixture : ::testing::Test
    {
        TransferCurveFixture()  { curve.setSize (300, 300); }

        /** Pushes pairs from another thread, as the audio thread does. */
        void feed (int n, float inputDb, float outputDb)
        {
            std::thread producer ([&]
            {
                for (int i = 0; i < n; ++i)
                {
                    // The floor of -200 turns a level of -200 dB into a gain of exactly 0, so true
                    // silence can be fed as well.
                    compressor.inputLevelQueue->pushValue (juce::Decibels::decibelsToGain (inputDb, -200.0f));
                    compressor.outputLevelQueue->pushValue (juce::Decibels::decibelsToGain (outputDb, -200.0f));
                }
            });
            producer.join();
        }

        int consume()
        {
            // The picture is thrown away; callers want only the count and the state left in curve.
            juce::Image scratch (juce::Image::ARGB, 300, 300, true);
            juce::Graphics g (scratch);
            return curve.consumePairs (g, 100.0f);
        }

        ScopedStyleSheet sheet;
        CompressorProcessor compressor;
        // Built from compressor, so it has to be declared after it.
        TransferCurve curve { compressor };
    };
}

TEST (TransferCurveScale, LevelProportionAndItsInverse)
{
    struct Case { float db, r; };

    // The scale fits level = -60 * r^1.5: r = 0.25 gives -60 * 0.125 = -7.5 dB and r = 0.5 gives
    // -21.21 dB. Levels outside -60 to 0 dB are held at the ends.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 6.0f, 0.0f }, Case { -60.0f, 1.0f }, Case { -100.0f, 1.0f },
                           Case { -7.5f, 0.25f }, Case { -21.213203f, 0.5f } })
    {
        EXPECT_NEAR (TransferCurve::levelProportion (c.db), c.r, 1.0e-5f) << c.db;

        // Held levels have no way back: 6 dB gives 0, which maps to 0 dB, so the inverse is
        // checked within the range only.
        if (c.db >= -60.0f && c.db <= 0.0f)
            EXPECT_NEAR (TransferCurve::proportionToLevel (c.r), c.db, 1.0e-3f) << c.db;
    }

    EXPECT_EQ (TransferCurve::proportionToLevel (-1.0f), 0.0f);
    EXPECT_EQ (TransferCurve::proportionToLevel (2.0f), -60.0f);
}

TEST_F (TransferCurveFixture, FourPairsOrFewerWaitAndNothingDecays)
{
    feed (5, -12.0f, -14.0f);
    ASSERT_EQ (consume(), 5);
    // auto makes a copy, so the later comparison is against the old values.
    const auto bins = curve.getInputBins();

    feed (4, -30.0f, -30.0f);
    EXPECT_EQ (consume(), 0);
    EXPECT_EQ (curve.getInputBins(), bins);

    // One more pair brings the waiting four to five, which shows that the refused call left them
    // in the queues.
    feed (1, -30.0f, -30.0f);
    EXPECT_EQ (consume(), 5);
}

TEST_F (TransferCurveFixture, SilenceSitsOnTheFloorAndLoudOutputsStayInRange)
{
    struct Case { float input, output; float markerX, markerY; int inBin, outBin; };

    // A negative markerX or inBin means that the field is not checked. Outputs of 6 and 20 dB both
    // end at marker 1 and the last bin, 59.
    for (const auto& c : { Case { -200.0f, -200.0f, 0.0f, 0.0f, 0, 0 }, Case { -1.0f, 6.0f, -1.0f, 1.0f, -1, 59 },
                           Case { -60.0f, 20.0f, 0.0f, 1.0f, 0, 59 } })
    {
        // A fresh curve per case keeps the bins of an earlier case out of the checks, although the
        // compressor's queues are shared.
        TransferCurve fresh (compressor);
        fresh.setSize (300, 300);
        {
            std::thread producer ([&]
            {
                for (int i = 0; i < 8; ++i)
                {
                    compressor.inputLevelQueue->pushValue (juce::Decibels::decibelsToGain (c.input, -200.0f));
                    compressor.outputLevelQueue->pushValue (juce::Decibels::decibelsToGain (c.output, -200.0f));
                }
            });
            producer.join();
        }

        juce::Image scratch (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (scratch);
        ASSERT_EQ (fresh.consumePairs (g, 100.0f), 8);

        if (c.markerX >= 0.0f)
            EXPECT_NEAR (fresh.getMarker().x, c.markerX, 1.0e-4f) << c.input;

        EXPECT_NEAR (fresh.getMarker().y, c.markerY, 1.0e-4f) << c.output;

        if (c.inBin >= 0)
            EXPECT_EQ (fresh.getInputBins()[(size_t) c.inBin], 1.0f) << c.input;

        // Eight equal pairs still read 1, so a bin is not a count.
        EXPECT_EQ (fresh.getOutputBins()[(size_t) c.outBin], 1.0f) << c.output;
    }
}

TEST_F (TransferCurveFixture, AnInputAboveFullScaleDrawsNoDot)
{
    feed (8, 3.0f, -1.0f);
    juce::Image scratch (juce::Image::ARGB, 300, 300, true);
    {
        // The inner scope ends the Graphics before pixels are read from the image.
        juce::Graphics g (scratch);
        ASSERT_EQ (curve.consumePairs (g, 100.0f), 8);
    }

    for (int y = 0; y < 300; y += 3)
        for (int x = 0; x < 300; x += 3)
            ASSERT_EQ (scratch.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    for (auto b : curve.getInputBins())
        EXPECT_EQ (b, 0.0f);
}

TEST_F (TransferCurveFixture, PressAndDragShareOneMapping)
{
    auto* threshold = compressor.params[CompressorProcessor::thresholdIndex];
    MouseDriver mouse (curve, { 0, 0 }, { 320, 320 });

    // y = 75 of 300 is a proportion of 0.25, or -7.5 dB.
    mouse.press ({ 150.0f, 75.0f });
    const auto atPress = threshold->getPlainValue();
    EXPECT_NEAR (atPress, TransferCurve::proportionToLevel (0.25f), 0.05f);

    // Moves one pixel sideways at the same height: the threshold has to stay put while the ratio
    // follows x, to 151 / 300.
    mouse.drag ({ 151.0f, 75.0f });
    EXPECT_NEAR (threshold->getPlainValue(), atPress, 1.0e-3f);
    EXPECT_TRUE (threshold->isInGesture());
    mouse.release ({ 151.0f, 75.0f });
    EXPECT_FALSE (threshold->isInGesture());
    EXPECT_NEAR (compressor.params[CompressorProcessor::ratioIndex]->getNormalisedValue(), 151.0f / 300.0f, 0.01f);
}

TEST_F (TransferCurveFixture, Snapshot)
{
    // The setter takes a normalised value, so -20 dB is converted through the parameter's range
    // first.
    compressor.params[CompressorProcessor::thresholdIndex]->setNormalisedValue (
        compressor.params[CompressorProcessor::thresholdIndex]->getCurrentRange().convertTo0to1 (-20.0f), false, 0.0f);
    compressor.params[CompressorProcessor::ratioIndex]->setNormalisedValue (0.75f, false, 0.0f);

    for (int k = 0; k < 10; ++k)
    {
        // Inputs climb 3 dB per step and outputs 2 dB, from -40 and -40 to -13 and -22, so the
        // trail falls away from the line where both are equal.
        feed (20, -40.0f + 3.0f * (float) k, -40.0f + 2.0f * (float) k);
        juce::Image frame (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (frame);
        curve.paintEntireComponent (g, true);
    }

    EXPECT_TRUE (saveComponentSnapshot (curve, getSnapshotFolder().getChildFile ("TransferCurve.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (curve, getSnapshotFolder().getChildFile ("TransferCurve@2x.png"), 2.0f));
}
