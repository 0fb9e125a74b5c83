/*
 * Checks that a synthesiser panel with its own modulation rack keeps to that one rack, whichever
 * control shows or hides it. The menu item, the layout's automation button and the panel's own
 * button are used in turn. After each step the test waits for the animation, then counts the
 * visible racks; the layout height and button states show that the frame adds no band of its own
 * and stays in step.
 */
#include "gui/MouseDriver.h"
#include "gui/editor/AP_Editor.h"
#include "gui/racks/ModRow.h"
#include "gui/racks/RackTestSupport.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/SynthEditorFixture.h"

namespace AP_LayoutModsSupport
{
    /** The modulation racks that show in a component tree (faded-out panels hide). */
    int countShownModRacks (juce::Component& root)
    {
        int count = 0;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            // Returning here skips the whole subtree, so a rack inside a hidden or faded-out
            // parent is not counted although its own visibility and alpha say it shows.
            if (! c.isVisible() || c.getAlpha() <= 0.0f || c.getWidth() <= 0 || c.getHeight() <= 0)
                return;

            if (dynamic_cast<ModRow*> (&c) != nullptr)
                ++count;

            for (auto* child : c.getChildren())
                visit (*child);
        };

        visit (root);
        return count;
    }
}

using namespace AP_LayoutModsSupport;
using AP_LayoutMods = SynthEditorFixture;

TEST_F (AP_LayoutMods, MixModsAndTheAutomationButtonShowTheSynthesisersOwnRackNeverASecondOne)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (ap, nullptr);
    auto& layout = ap->getLayout();
    auto* ui = dynamic_cast<MorvelUI*> (layout.processorPanel.get());
    ASSERT_NE (ui, nullptr);

    MouseDriver window (*editor, { 0, 0 }, { editor->getWidth(), editor->getHeight() });

    const auto settle = [ui]
    {
        runMessageLoopUntil ([ui] { return ! ui->isAnimating(); }, 3000);
        runMessageLoopFor (50);   // the animator's change message hides faded panels
    };

    const auto click = [&] (juce::Component& button)
    {
        // The conversion to editor coordinates lets one helper click buttons of the layout and of
        // the panel alike.
        window.click (editor->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
        settle();
    };

    settle();
    ASSERT_EQ (countShownModRacks (*editor), 1) << "the panel shows its rack from the start";
    // Baseline for the later checks: a second rack in the frame would make the layout taller.
    const auto heightBefore = layout.getHeight();

    // "Mix Mods" from the main menu.
    layout.menuItemChosen (AP_Layout::modsItem);
    settle();
    EXPECT_EQ (countShownModRacks (*editor), 1) << "Mix Mods added a second copy of the rack";
    EXPECT_EQ (layout.getHeight(), heightBefore) << "the frame grew a band for a second rack";
    EXPECT_TRUE (ui->getPanelButton (MorvelUI::modsButton).getToggleState());

    // The panel's own button hides the rack; "Mix Mods" brings it back.
    click (ui->getPanelButton (MorvelUI::modsButton));
    EXPECT_EQ (countShownModRacks (*editor), 0);
    // "Mix Mods" shows the rack and does not toggle it: chosen above with the rack open it changed
    // nothing, and here it brings the hidden rack back.
    layout.menuItemChosen (AP_Layout::modsItem);
    settle();
    EXPECT_EQ (countShownModRacks (*editor), 1);

    // The automation button hides and shows the same rack.
    click (layout.automationButton);
    EXPECT_EQ (countShownModRacks (*editor), 0);
    EXPECT_FALSE (ui->getPanelButton (MorvelUI::modsButton).getToggleState());
    click (layout.automationButton);
    EXPECT_EQ (countShownModRacks (*editor), 1);
    EXPECT_TRUE (ui->getPanelButton (MorvelUI::modsButton).getToggleState());
    EXPECT_EQ (layout.getHeight(), heightBefore);

    snapshotAtBothScales (*editor, "AP_LayoutMixMods");
}
