/*
 * Tests a level meter and its fader: the scale of the bar, the peak marker, the naming, the size
 * rule, the reset click and the skipped repaints, ending with a saved picture. The fixture gives
 * each test a fresh node and style sheet. Where a test needs a click or a frame, a MouseDriver
 * puts the meter in a window.
 */
#include "framework/processor/AudioNode.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    struct MeterFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        AudioNode node { "Out" };
    };
}

TEST_F (MeterFixture, LevelsMapOntoTheBar)
{
    AudioLevelIndicator meter (nullptr, "Out");   // the default -80..0 dB scale

    struct Case { float level; float proportion; };
    // Decibels run evenly along the bar: 0.01 is -40 dB, the middle of -80..0. 1.0e-5 is -100 dB
    // and 2.0 about +6 dB, so both are held at the ends.
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0e-5f, 0.0f }, { 0.01f, 0.5f }, { 1.0f, 1.0f }, { 2.0f, 1.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (meter.levelToProportion (c.level), c.proportion, 1.0e-4f) << c.level;
}

TEST_F (MeterFixture, PeakMarkerFallsFivePercentPerPaintAndFlashesNearFullScale)
{
    EXPECT_FLOAT_EQ (AudioLevelIndicator::nextHeldPeak (0.5f, 0.8f), 0.8f);
    // The held peak loses 5% of its distance to the current level, not 5% of itself: 0.8 over 0.4
    // falls by 0.05 * 0.4 to 0.78. A louder level is taken at once.
    EXPECT_FLOAT_EQ (AudioLevelIndicator::nextHeldPeak (0.8f, 0.0f), 0.76f);
    EXPECT_FLOAT_EQ (AudioLevelIndicator::nextHeldPeak (0.8f, 0.4f), 0.78f);

    EXPECT_FLOAT_EQ (AudioLevelIndicator::flashAlpha (0.97f), 0.0f);
    // The three values fit a straight ramp from 0.975 up to 0.33 at full scale: 0.015 / 0.025 *
    // 0.33 = 0.198.
    EXPECT_NEAR (AudioLevelIndicator::flashAlpha (0.99f), 0.198f, 0.001f);
    EXPECT_NEAR (AudioLevelIndicator::flashAlpha (1.0f), 0.33f, 1.0e-5f);
}

TEST_F (MeterFixture, AnEmptyNameTakesTheParameters)
{
    AudioLevelIndicator meter (&node, {});
    EXPECT_EQ (meter.getName(), node.volume.getName (10));
    EXPECT_EQ (meter.getSlider()->getName(), meter.getName());
    EXPECT_EQ (meter.getSlider()->getStyle(), SliderStyle::fader);
}

TEST_F (MeterFixture, TheFaderHidesOnSmallMeters)
{
    AudioLevelIndicator meter (&node, "Out");
    struct Case { int w, h; bool shown; };

    // Both sides must pass their limit: more than 10 wide and more than 30 high.
    for (const auto& c : { Case { 10, 100, false }, Case { 20, 30, false }, Case { 11, 31, true }, Case { 30, 120, true } })
    {
        meter.setSize (c.w, c.h);
        EXPECT_EQ (meter.getSlider()->isVisible(), c.shown) << c.w << " x " << c.h;
    }
}

TEST_F (MeterFixture, TheFaderResetsToZeroDecibelsAndLeavesTheDefaultAlone)
{
    const auto defaultBefore = node.volume.getDefaultValue();
    AudioLevelIndicator meter (&node, "Out");
    EXPECT_EQ (node.volume.getDefaultValue(), defaultBefore);
    EXPECT_EQ (meter.getDisplayRange(), node.volume.getCurrentRange().getRange());

    // Start away from 0 dB, so that only the reset click can bring the value there.
    node.volume.setPlainValue (-30.0f);
    meter.setSize (30, 160);
    MouseDriver mouse (meter);
    mouse.click ({ 15.0f, 80.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier));

    EXPECT_NEAR (node.volume.getPlainValue(), 0.0f, 1.0e-3f);
}

TEST_F (MeterFixture, AnUnchangedMeterIsNotRepainted)
{
    AudioLevelIndicator meter (&node, "Out");
    meter.setSize (30, 120);
    EXPECT_TRUE (meter.hasNewFrame());          // never painted (the window may paint it once it opens)
    MouseDriver window (meter);

    juce::Image image (juce::Image::ARGB, 30, 120, true);
    juce::Graphics g (image);
    meter.paintEntireComponent (g, true);
    EXPECT_FALSE (meter.hasNewFrame());         // silence, markers at rest
    EXPECT_FALSE (meter.onVBlank (1000.0));
}

TEST_F (MeterFixture, Snapshot)
{
    node.prepare (48000.0);
    juce::AudioBuffer<float> buffer (2, 4800);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.99f * std::sin (0.05f * (float) i));
    }

    AudioLevelIndicator meter (&node, "Out");
    meter.setSize (40, 160);
    MouseDriver window (meter);
    node.getRms (0);

    for (int block = 0; block < 10; ++block)
    {
        // Ten blocks of 4800 samples make one second of sound; each starts from the same untouched
        // signal.
        auto copy = buffer;
        node.process (copy);
    }

    EXPECT_TRUE (saveComponentSnapshot (meter, getSnapshotFolder().getChildFile ("AudioLevelIndicator.png"), 2.0f));
}
