/*
 * Drives the audio follower's editor through a real row, with simulated mouse input and direct
 * writes to its source, and checks both what the editor shows and what reaches the follower. The
 * fixture builds a processor with one slot of that type, and the row creates the editor from the
 * slot. Actions travel from the mouse or the combo into the follower's parameters. Levels travel
 * the other way, from the follower's fields to a meter that repaints while the message loop runs.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/AudioModUI.h"
#include "gui/mod_editors/ModRowStandIn.h"

#include <gtest/gtest.h>

namespace
{
    // Member order matters: the row needs the processor, the mouse needs the row, and destruction
    // runs in reverse, so the editor goes before the processor it edits. `ui` is a plain pointer
    // into `row.editor` and dangles once the row rebuilds. A failed cast leaves it null, hence the
    // assertion that opens each test using it.
    struct AudioEditorFixture : ::testing::Test
    {
        AudioEditorFixture()
        {
            ui = dynamic_cast<AudioModUI*> (row.editor.get());
        }

        ScopedStyleSheet sheet;
        std::unique_ptr<InternalPlugin> processor { makeProcessorWithSource (AutoMod::audioFollowerType) };
        ModRowStandIn row { *processor, 0, { 0, 0, 480, 160 } };
        MouseDriver mouse { row, { 10, 10 }, { 520, 200 } };
        AudioModUI* ui = nullptr;
    };
}

TEST_F (AudioEditorFixture, TheShapeLabelStepsThroughItsThreeStops)
{
    ASSERT_NE (ui, nullptr);
    auto* shape = ui->follower->shape;
    auto& control = ui->shapeControl;

    // A click moves on to the next label's stop and wraps at the end: 80 shows Bloom and goes to
    // -100, which shows Punch and goes to 0. Values between the stops count too, so 10 already
    // reads Smooth and goes to 100.
    struct Case { float from; const char* label; float after; };
    const Case cases[] { { -50.0f, "Punch", 0.0f }, { 50.0f, "Smooth", 100.0f }, { 80.0f, "Bloom", -100.0f },
                         { -100.0f, "Punch", 0.0f }, { 10.0f, "Smooth", 100.0f } };

    for (const auto& c : cases)
    {
        shape->setPlainValue (c.from);
        EXPECT_EQ (AudioModUI::ShapeControl::labelFor (shape->getPlainValue()), c.label) << c.from;
        // The click lands near the top of the control, at y = 10; the drag test works 5 pixels
        // above the bottom edge instead.
        mouse.click (row.pointOf (control, { (float) control.getWidth() / 2.0f, 10.0f }));
        EXPECT_NEAR (shape->getPlainValue(), c.after, 1.0e-3f) << c.from;
    }
}

TEST_F (AudioEditorFixture, ADragAcrossTheWholeWidthCoversTheWholeRange)
{
    ASSERT_NE (ui, nullptr);
    auto* shape = ui->follower->shape;
    auto& control = ui->shapeControl;
    const auto w = (float) control.getWidth(), y = (float) control.getHeight() - 5.0f;

    shape->setPlainValue (-100.0f);
    // The press is at x = 0 with the value at its minimum, so the pointer's share of the width
    // equals the normalised value: w / 2 gives 0.5 and w gives 1, which is 100 plain.
    mouse.press (row.pointOf (control, { 0.0f, y }));
    mouse.drag (row.pointOf (control, { w / 2.0f, y }));
    EXPECT_NEAR (shape->getNormalisedValue(), 0.5f, 0.01f);
    mouse.drag (row.pointOf (control, { w, y }));
    mouse.release (row.pointOf (control, { w, y }));
    EXPECT_NEAR (shape->getPlainValue(), 100.0f, 1.0e-3f);
    // The release has to close the parameter's change gesture that the drag may have opened.
    EXPECT_FALSE (shape->isInGesture());
}

TEST_F (AudioEditorFixture, TheSourceListGivesTheComboItsItems)
{
    ASSERT_NE (ui, nullptr);
    // An empty list: the two defaults, ids 0 and 1.
    ASSERT_EQ (ui->source.getNumItems(), 2);
    EXPECT_EQ (ui->source.getItemText (0), "Input");
    EXPECT_EQ (ui->source.getItemText (1), "Sidechain");
    EXPECT_EQ (ui->getSelectedSourceId(), 0);

    ui->source.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (ui->getSelectedSourceId(), 1);

    // A stored index beyond the list selects its last item.
    ui->follower->setAudioSources ({ { 0, false, nullptr }, { 2, false, nullptr }, { 0, true, nullptr }, { 0, true, nullptr }, { 0, true, nullptr } });
    juce::ValueTree stored ("mod");
    stored.setProperty ("sourceIndex", 7, nullptr);
    ui->follower->loadState (stored);
    // Called directly after the list and the stored index are in place, so the combo can be
    // checked without running the message loop. Index 7 of five entries becomes 4, the last.
    ui->rebuildSourceItems();

    ASSERT_EQ (ui->source.getNumItems(), 5);
    EXPECT_EQ (ui->source.getItemText (2), "Osc 1");
    EXPECT_EQ (ui->source.getItemText (4), "Osc 3");
    EXPECT_EQ (ui->getSelectedSourceId(), 4);
    EXPECT_EQ (ui->follower->getSourceIndex(), 4);
}

TEST_F (AudioEditorFixture, BelowSixtyPixelsTheChildrenKeepTheirBounds)
{
    ASSERT_NE (ui, nullptr);
    std::vector<juce::Rectangle<int>> before;

    for (auto* c : ui->getChildren())
        before.push_back (c->getBounds());

    // Each size falls below 60 in one dimension only, so width and height are tested separately:
    // 59 is just under the limit, and 480 x 50 is wide enough but too low.
    for (auto size : { juce::Point<int> (59, 160), juce::Point<int> (480, 50) })
    {
        row.setSize (size.x, size.y);

        // Children are matched by position, so this also relies on their order staying the same.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (ui->getChildren()[(int) i]->getBounds(), before[i]) << size.x << " x " << size.y;
    }

    // The layout that was kept: e = w / 8.
    EXPECT_EQ (ui->source.getBounds(), juce::Rectangle<int> (4, 4, 52, 24));
    // With w = 480, e is 60: x is 3 * 60 + 4 = 184 and the width is 2 * 60 - 8 = 112.
    EXPECT_EQ (ui->shapeControl.getBounds(), juce::Rectangle<int> (184, 4, 112, 112));
}

TEST_F (AudioEditorFixture, TheMetersShowTheFollowersLevels)
{
    EXPECT_NEAR (AudioModUI::InputLevelMeter::barFor (1.0f, false), 1.0f, 1.0e-3f);
    EXPECT_NEAR (AudioModUI::InputLevelMeter::barFor (0.0009f, false), 0.0f, 1.0e-6f);   // -60 dB with the meter's floor
    // With a floor of 0.0001 added, 0.0999 becomes 0.1, which is -20 dB; on a scale from -60 to 0
    // dB that is 40 / 60 of the bar. The `true` case below is linear, so 0.5 stays 0.5.
    EXPECT_NEAR (AudioModUI::InputLevelMeter::barFor (0.0999f, false), 2.0f / 3.0f, 1.0e-4f);
    EXPECT_NEAR (AudioModUI::InputLevelMeter::barFor (0.5f, true), 0.5f, 1.0e-6f);

    ASSERT_NE (ui, nullptr);

    // The window's own paints may come late on a loaded machine: wait for a stretch without one.
    for (int tries = 0; tries < 40; ++tries)
    {
        const auto before = ui->inputMeter.getNumPaints();
        runMessageLoopFor (200);

        if (ui->inputMeter.getNumPaints() == before)
            break;
    }

    // Read after the wait, so late window paints are not counted. The loop above gives up after 40
    // tries of 200 ms, and the check below then fails if paints are still arriving.
    const auto idle = ui->inputMeter.getNumPaints();
    runMessageLoopFor (300);
    EXPECT_EQ (ui->inputMeter.getNumPaints(), idle);

    ui->follower->peakLevel = 0.5f;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ui->inputMeter.getNumPaints() > idle; }, 1000));
}
