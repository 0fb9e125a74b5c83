/*
 * Checks the ADSR modulator's panel: the layout of threshold, graph, knobs and sync control, and
 * how the threshold sets the envelope's trigger level. The first test clicks an editor inside a
 * ModRowStandIn through a MouseDriver. The second sizes a bare ADSRModUI and reads its bounds.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/ADSRModUI.h"
#include "gui/mod_editors/ModRowStandIn.h"

#include <gtest/gtest.h>

TEST (ADSRModUI, TheThresholdRunsFromMinus60dBAtTheBottomTo0dBAtTheTop)
{
    ScopedStyleSheet sheet;
    auto processor = makeProcessorWithSource (AutoMod::adsrType);
    ModRowStandIn row (*processor, 0, { 0, 0, 400, 160 });
    MouseDriver mouse (row, { 10, 10 }, { 440, 200 });
    auto* ui = dynamic_cast<ADSRModUI*> (row.editor.get());
    ASSERT_NE (ui, nullptr);

    auto& threshold = ui->threshold;
    EXPECT_EQ (threshold.getBounds(), juce::Rectangle<int> (2, 22, 12, 134));

    const auto x = (float) threshold.getWidth() / 2.0f;
    struct Case { const char* where; float y, expected; };
    // -60 dB is 10^(-60/20) = 0.001 as a gain. The lowest pixel row is height - 1.
    const Case cases[] { { "bottom", (float) threshold.getHeight() - 1.0f, 0.001f }, { "top", 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        ui->envelope->triggerLevel = 0.5f;
        mouse.click (row.pointOf (threshold, { x, c.y }));
        EXPECT_NEAR (ui->envelope->triggerLevel.load(), c.expected, c.expected * 1.0e-3f) << c.where;
    }

    // A change that is not the user's (no button held) leaves the envelope alone.
    ui->envelope->triggerLevel = 0.5f;
    threshold.setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (ui->envelope->triggerLevel.load(), 0.5f);
}

TEST (ADSRModUI, TheGraphAndKnobsShareTheRightOfTheThreshold)
{
    ScopedStyleSheet sheet;
    ADSRMod::Ptr env (new ADSRMod());
    ADSRModUI ui (*env);
    ui.setSize (300, 150);

    EXPECT_EQ (ui.graph.getBounds(), juce::Rectangle<int> (22, 0, 278, 90));
    // The graph's 278 pixels are what 300 leaves after the first 22. One unit is 61.8, so the
    // release knob starts at 22 + 185.3, rounded to 207.
    const auto k = 278.0f / 4.5f;
    EXPECT_EQ (ui.attack.getBounds().getX(), 22);
    EXPECT_EQ (ui.release.getBounds().getX(), juce::roundToInt (22.0f + 3.0f * k));
    EXPECT_FALSE (ui.sync.getBounds().isEmpty());
    EXPECT_TRUE (ui.sync.isVisible());
    EXPECT_EQ (ui.attack.getName(), "A");
    EXPECT_EQ (ui.release.getName(), "R");
}
