/*
 * Checks a stereo scope by feeding known left and right signals into two lock-free queues and
 * reading back pixels, level and drift values. A helper thread pushes the samples and is joined
 * before a frame is drawn, so the frame finds them all waiting. The drift test also moves the play
 * head in MySharedData, which is state shared beyond the fixture.
 */
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/Goniometer.h"
#include "gui/look/StyleSheet.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    constexpr int size = 200;

    struct GoniometerFixture : ::testing::Test
    {
        GoniometerFixture()
        {
            goniometer.setSize (size, size);
        }

        /** Pushes n sample pairs from another thread, as the audio thread does. */
        void feed (int n, std::function<float (int)> left, std::function<float (int)> right)
        {
            // The lambda borrows the arguments by reference, so the join has to come before feed
            // returns. It also makes the number of waiting samples exact for the caller.
            std::thread producer ([&]
            {
                for (int i = 0; i < n; ++i)
                {
                    leftQueue->pushValue (left (i));
                    rightQueue->pushValue (right (i));
                }
            });
            producer.join();
        }

        // The reference pixel is (10, 100). At x = 10 the diagonals pass through y = 10 and y =
        // 190, so it lies 90 pixels from both.
        bool isMarked (const juce::Image& image, int x, int y) const
        {
            // Away from both diagonals the picture is the faded background everywhere.
            return image.getPixelAt (x, y) != image.getPixelAt (10, size / 2);
        }

        // Members are built in this order and destroyed in reverse: the style sheet exists before
        // the component, and the queues before the Goniometer that takes them.
        ScopedStyleSheet sheet;
        LockFreeQueue::Ptr leftQueue { new LockFreeQueue() }, rightQueue { new LockFreeQueue() };
        Goniometer goniometer { leftQueue, rightQueue };
        juce::Image background { goniometer.getImages()[1].createCopy() };
    };

    // Runs from -1 at i = 0 to +1 at i = 399, so 400 samples sweep a line through the centre.
    float ramp (int i)   { return -1.0f + 2.0f * (float) i / 399.0f; }
}

TEST_F (GoniometerFixture, FewerThanTwentySamplesDrawNothing)
{
    background = goniometer.getBackImage().createCopy();
    feed (19, ramp, ramp);

    EXPECT_FALSE (goniometer.drawFrame());
    // A refused frame must leave its samples queued, so that they count towards a later one.
    EXPECT_EQ (leftQueue->getNumReady(), 19);
    EXPECT_EQ (goniometer.getBackImage().getPixelAt (size / 2, size / 2), background.getPixelAt (size / 2, size / 2));
}

TEST_F (GoniometerFixture, InPhaseAndOppositeSignalsDrawTheTwoDiagonals)
{
    struct Case { const char* name; float sign; };

    for (const auto& c : { Case { "L = R", 1.0f }, Case { "L = -R", -1.0f } })
    {
        // A new component per case starts with its own picture; a diagonal left from the first
        // case would otherwise upset the off-diagonal check of the second.
        Goniometer g (leftQueue, rightQueue);
        g.setSize (size, size);
        background = g.getBackImage().createCopy();
        const auto sign = c.sign;
        feed (400, ramp, [sign] (int i) { return sign * ramp (i); });

        ASSERT_TRUE (g.drawFrame()) << c.name;
        const auto& image = g.getBackImage();

        for (const int d : { 20, 40 })
        {
            // Image y grows downwards. For d = 20, L = R is looked for at (120, 120) and its
            // mirror (80, 80), with (120, 80) unmarked; L = -R swaps (120, 120) and (120, 80).
            const auto onX = size / 2 + d, onY = size / 2 + (int) sign * d;
            const auto offX = size / 2 + d, offY = size / 2 - (int) sign * d;
            EXPECT_TRUE (isMarked (image, onX, onY)) << c.name << " at " << d;
            EXPECT_TRUE (isMarked (image, size - onX, size - onY)) << c.name << " at " << -d;
            EXPECT_FALSE (isMarked (image, offX, offY)) << c.name << " off the diagonal at " << d;
        }
    }
}

TEST_F (GoniometerFixture, SilencePlotsTheCentreAndTheLevelDecays)
{
    feed (400, [] (int) { return 0.9f; }, [] (int) { return 0.9f; });
    ASSERT_TRUE (goniometer.drawFrame());
    const auto loud = goniometer.getLevel();
    EXPECT_GT (loud, 0.0f);

    // A second component is needed because the first already holds the loud plot in its picture.
    Goniometer quiet (leftQueue, rightQueue);
    quiet.setSize (size, size);
    feed (400, [] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    ASSERT_TRUE (quiet.drawFrame());
    const auto centre = quiet.getBackImage().getPixelAt (size / 2, size / 2);
    const auto text = quiet.findColour (StyleSheet::textColourId);
    EXPECT_NEAR (centre.getSaturation(), 0.4f, 0.05f);
    EXPECT_NEAR (centre.getHue(), text.getHue(), 0.02f);

    feed (400, [] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    ASSERT_TRUE (goniometer.drawFrame());
    EXPECT_LT (goniometer.getLevel(), loud);
}

TEST_F (GoniometerFixture, DriftMovesOnlyOnTheFirstBeatWhilePlaying)
{
    /** A host transport at a chosen place. */
    struct Host : juce::AudioPlayHead
    {
        Host (bool p, double q) : playing (p), ppq (q) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return info;
        }

        bool playing;
        double ppq;
    };

    auto& playHead = MySharedData::getInstance()->playHead;
    struct Case { const char* name; bool playing; double ppq; bool drifts; };
    // The position counts quarter notes, so in 4/4 both 0.0 and 4.0 fall on beat 1, and 1.0 falls
    // on beat 2.
    const Case cases[] = { { "stopped on beat 1", false, 0.0, false }, { "playing on beat 2", true, 1.0, false },
                           { "playing on beat 1", true, 4.0, true } };

    for (const auto& c : cases)
    {
        Host host (c.playing, c.ppq);
        playHead.syncFromHost (&host);
        Goniometer g (leftQueue, rightQueue);
        g.setSize (size, size);
        feed (400, ramp, ramp);
        ASSERT_TRUE (g.drawFrame()) << c.name;

        // Exact comparison works because values that did not drift still hold these starting
        // constants.
        const auto moved = g.getZoom() != 1.05f || g.getRotation() != 0.0f || g.getPersistence() != 0.75f;
        EXPECT_EQ (moved, c.drifts) << c.name;
    }

    Host restart (true, 0.0);
    playHead.syncFromHost (&restart);

    // Steps drift directly, without drawing, to give small changes time to add up and run into the
    // limits checked below.
    for (int i = 0; i < 500; ++i)
        goniometer.drift();

    EXPECT_GE (goniometer.getZoom(), 0.95f);
    EXPECT_LE (goniometer.getZoom(), 1.5f);
    EXPECT_LE (std::abs (goniometer.getRotation()), 0.05f);
    EXPECT_GE (goniometer.getPersistence(), 0.5f);
    EXPECT_LE (goniometer.getPersistence(), 0.99f);
}

TEST_F (GoniometerFixture, SmallSizesKeepTheLayout)
{
    // A width of 80 leaves the 200 by 200 image from the fixture's own setSize in place.
    goniometer.setSize (80, 300);
    EXPECT_EQ (goniometer.getImages()[0].getBounds(), juce::Rectangle<int> (size, size));
}

TEST_F (GoniometerFixture, Snapshot)
{
    const EditorOnScreen onScreen;
    MouseDriver window (goniometer, { 10, 10 }, { 240, 240 });

    for (int frame = 0; frame < 6; ++frame)
    {
        // Only the left signal uses the phase, so the figure changes shape from frame to frame.
        const auto phase = (float) frame * 0.3f;
        feed (400, [phase] (int i) { return 0.8f * std::sin (0.05f * (float) i + phase); },
                   [phase] (int i) { return 0.6f * std::sin (0.07f * (float) i); });
        juce::Image scratch (juce::Image::ARGB, size, size, true);
        juce::Graphics g (scratch);
        goniometer.paintFrame (g);
    }

    EXPECT_TRUE (saveComponentSnapshot (goniometer, getSnapshotFolder().getChildFile ("Goniometer.png"), 2.0f));
}
