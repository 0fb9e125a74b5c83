/*
 * Tests the limiter's control strip against a real SimpleLimiter. The limiter keeps attack and
 * release in samples while the knobs show milliseconds, so the control is given a function that
 * returns the sample rate. Refreshing carries values from limiter to knobs only; an edit on a knob
 * goes the other way. The remaining tests cover the gain reduction scale, the layout by width and
 * the on/off switch.
 */
#include "core/dsp/SimpleLimiter.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/common/LimiterControl.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

namespace
{
    // The limiter belongs to the fixture, so it outlives the control that each test creates on top
    // of it.
    struct LimiterControlFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        SimpleLimiter limiter;
    };
}

TEST (LimiterControlDrawing, ReductionFractionAndColour)
{
    struct Case { float gain, fraction; };

    // A gain of 0.5 is -6.02 dB, and 6.02 / 24 = 0.2509, so the scale spans 24 dB. A gain of 0.01
    // is -40 dB and is held at 1; gains above 1 are held at 0.
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 0.5f, 0.2509f }, Case { 0.0f, 1.0f }, Case { 0.01f, 1.0f }, Case { 2.0f, 0.0f } })
        EXPECT_NEAR (LimiterControl::reductionFraction (c.gain), c.fraction, 1.0e-3f) << c.gain;

    EXPECT_NEAR (LimiterControl::reductionColour (LimiterControl::reductionFraction (0.5f)).getBrightness(), 0.45f, 0.01f);
}

TEST_F (LimiterControlFixture, RefreshShowsTheOwnersRateAndNeverWritesBack)
{
    limiter.setThreshold (0.0f);      // outside the bar's range: shown clamped, never written back
    limiter.setAttack (250.0f);
    limiter.setRelease (10000.0f);

    LimiterControl control (limiter, [] { return 48000.0; });
    control.setSize (70, 200);
    MouseDriver window (control);
    control.refresh();

    // 250 samples at 48000 Hz are 250 / 48 = 5.208 ms, and 10000 samples are 208.3 ms.
    EXPECT_NEAR (control.attackSlider.getValue(), 5.208, 0.01);
    EXPECT_NEAR (control.releaseSlider.getValue(), 208.3, 0.1);
    EXPECT_EQ (control.thresholdSlider.getValue(), -3.0);
    // Gives a delayed slider notification time to arrive, so a late write to the limiter would be
    // caught too.
    runMessageLoopFor (50);

    EXPECT_EQ (limiter.getThreshold(), 0.0f);
    EXPECT_EQ (limiter.getAttack(), 250.0f);
    EXPECT_EQ (limiter.getRelease(), 10000.0f);

    // A user's edit writes, in samples at the owner's rate.
    control.attackSlider.setValue (10.0, juce::sendNotificationSync);
    // 10 ms x 48 samples per ms = 480 samples.
    EXPECT_NEAR (limiter.getAttack(), 480.0f, 0.01f);
}

TEST_F (LimiterControlFixture, NarrowPanelsHideTheKnobsAndTheSwitchTurnsTheLimiterOff)
{
    LimiterControl control (limiter, [] { return 48000.0; });
    // The limit lies between 50 and 51 pixels: at 50 the knobs are hidden, at 51 they appear.
    control.setSize (50, 200);
    EXPECT_FALSE (control.attackSlider.isVisible());
    control.setSize (51, 200);
    EXPECT_TRUE (control.attackSlider.isVisible());
    EXPECT_EQ (control.attackSlider.getBounds(), juce::Rectangle<int> (14, 50, 33, 33));

    MouseDriver mouse (control);
    ASSERT_TRUE (limiter.enabled.load());
    mouse.click ({ 10.0f, 10.0f });
    EXPECT_FALSE (limiter.enabled.load());

    control.setSize (70, 220);
    EXPECT_TRUE (saveComponentSnapshot (control, getSnapshotFolder().getChildFile ("LimiterControl.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (control, getSnapshotFolder().getChildFile ("LimiterControl@2x.png"), 2.0f));
}
