/*
 * Checks the ring modulator's panel: its full layout, the scope-only view it falls back to when
 * made smaller, and the three section switches. The switches work both ways, since a click writes
 * the section's parameter and a change message from that parameter updates the button and its
 * knobs. For that reason the switch test changes each section once from either side.
 */
#include "effects/processors/modulation/RingModProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/modulation/RingModUI.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<RingModUI> openRingModPanel (RingModProcessor& ringMod)
    {
        return std::unique_ptr<RingModUI> (dynamic_cast<RingModUI*> (ringMod.createProcessorUI()));
    }
}

TEST (RingModUI, LaysOutThePadOverTheScopeAndShowsOnlyTheScopeWhenSmaller)
{
    RingModProcessor ringMod;
    auto ui = openRingModPanel (ringMod);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 620, 420));
    // A property that was not set reads as false, so this also fails if the panel never sets it.
    EXPECT_TRUE ((bool) ui->getProperties()["miniview"]);
    EXPECT_EQ (ui->modGraph.getBounds(), juce::Rectangle<int> (13, 0, 413, 407));
    EXPECT_EQ (ui->waveGraph.getHeight(), 105);
    // Sliders 1 and 2 are 13-pixel strips along the pad's left and bottom edges, which is why the
    // pad starts at x = 13 and ends at y = 407.
    EXPECT_EQ (ui->sliders[1]->getBounds(), juce::Rectangle<int> (0, 0, 13, 407));
    EXPECT_EQ (ui->sliders[2]->getBounds(), juce::Rectangle<int> (13, 407, 413, 13));
    EXPECT_EQ (ui->scope.getBounds(), ui->getLocalBounds());
    EXPECT_EQ (ui->modGraph.getXParam(), ringMod.params[RingModProcessor::freqIndex]);
    EXPECT_EQ (ui->modGraph.getYParam(), ringMod.params[RingModProcessor::mixIndex]);
    EXPECT_FALSE (ui->sliders[18]->isVisible());
    EXPECT_FALSE (ui->sliders[19]->isVisible());

    // One pixel less than the full width is enough to switch to the scope alone.
    ui->setSize (619, 420);
    EXPECT_EQ (ui->scope.getBounds(), ui->getLocalBounds());
    EXPECT_TRUE (ui->scope.isVisible());
    EXPECT_FALSE (ui->modGraph.isVisible());
    EXPECT_FALSE (ui->flangerButton.isVisible());
    // Later children are drawn on top, so the scope is in front here. At full size it is the first
    // child again, behind the pad and the knobs.
    EXPECT_EQ (ui->getChildren().getLast(), &ui->scope);

    ui->setSize (620, 420);
    EXPECT_TRUE (ui->modGraph.isVisible());
    EXPECT_EQ (ui->getChildren().getFirst(), &ui->scope);
}

TEST (RingModUI, SectionSwitchesWriteTheirParametersAndFollowThemBack)
{
    ScopedStyleSheet sheet;
    RingModProcessor ringMod;
    auto ui = openRingModPanel (ringMod);
    MouseDriver mouse (*ui, { 0, 0 }, { 620, 420 });

    // The enable and knobs numbers share one index range: enable is used on the processor's params
    // and the knobs on the panel's sliders.
    struct Section { int button; int enable; std::vector<int> knobs; };
    const Section sections[] { { 0, 7, { 8, 9, 10 } }, { 1, 11, { 12, 13, 14 } }, { 2, 15, { 16, 17 } } };

    for (const auto& s : sections)
    {
        auto& button = ui->getSectionButton (s.button);
        EXPECT_FALSE (button.getToggleState());

        for (auto k : s.knobs)
            EXPECT_FALSE (ui->sliders[k]->isEnabled()) << k;

        mouse.click (button.getBounds().getCentre().toFloat());
        EXPECT_EQ (ringMod.params[s.enable]->getPlainValue(), 1.0f) << s.enable;

        for (auto k : s.knobs)
            EXPECT_TRUE (ui->sliders[k]->isEnabled()) << k;

        // Switched off elsewhere (automation, a preset): the panel follows.
        ringMod.params[s.enable]->setPlainValue (0.0f);
        // Sent synchronously, so the button and knobs can be checked at once, without running the
        // message loop.
        ringMod.params[s.enable]->sendSynchronousChangeMessage();
        EXPECT_FALSE (button.getToggleState()) << s.enable;

        for (auto k : s.knobs)
            EXPECT_FALSE (ui->sliders[k]->isEnabled()) << k;
    }
}
