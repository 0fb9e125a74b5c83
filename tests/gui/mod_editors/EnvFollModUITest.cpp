/*
 * Checks the envelope follower's editor in a row: how its two-thumb range control stores decibels,
 * how its history image scrolls, and where its children sit. Range drags go through the mouse and
 * are read back from the follower, while the history is advanced by hand and its pixels are read.
 * The fixture's row owns the editor, and the tests reach its parts through a pointer taken once at
 * the start.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "gui/mod_editors/ModRowStandIn.h"

#include <gtest/gtest.h>

namespace
{
    // As the row creates the editor in its constructor, the cast can run in the fixture's body.
    // The pointer is valid only until the row rebuilds its editor.
    struct EnvFollEditorFixture : ::testing::Test
    {
        EnvFollEditorFixture()
        {
            ui = dynamic_cast<EnvFollModUI*> (row.editor.get());
        }

        ScopedStyleSheet sheet;
        std::unique_ptr<InternalPlugin> processor { makeProcessorWithSource (AutoMod::envelopeFollowerType) };
        ModRowStandIn row { *processor, 0, { 0, 0, 420, 180 } };
        MouseDriver mouse { row, { 10, 10 }, { 460, 220 } };
        EnvFollModUI* ui = nullptr;
    };
}

TEST_F (EnvFollEditorFixture, ThumbsThatMeetStoreARangeOneDecibelWide)
{
    ASSERT_NE (ui, nullptr);
    auto& range = ui->rangeControl;
    const auto x = (float) range.getWidth() / 2.0f;

    // `lo` and `hi` are the thumbs before the drag, `moveUpper` picks the one to drag and `to` is
    // its target. Where the thumbs meet, the stored range is widened upwards by 1 dB, except at 0,
    // where there is no room above and the lower end drops to -1.
    struct Case { const char* what; double lo, hi; bool moveUpper; double to; float storedLo, storedHi; };
    const Case cases[] {
        { "upper down onto -30", -30.0, -10.0, true, -30.0, -30.0f, -29.0f },
        { "lower up onto 0", -20.0, 0.0, false, 0.0, -1.0f, 0.0f },
        { "upper down onto -60", -60.0, -20.0, true, -60.0, -60.0f, -59.0f },
        { "apart", -50.0, -10.0, true, -25.0, -50.0f, -25.0f },
    };

    for (const auto& c : cases)
    {
        // Set without notification, so the follower's stored range comes from the drag and not
        // from this preparation.
        range.setMinAndMaxValues (c.lo, c.hi, juce::dontSendNotification);
        const auto from = (float) range.getPositionOfValue (c.moveUpper ? c.hi : c.lo);
        const auto to = (float) range.getPositionOfValue (c.to);
        mouse.press (row.pointOf (range, { x, from }));
        mouse.drag (row.pointOf (range, { x, (from + to) / 2.0f }));
        // At the ends of the scale the drag overshoots by 10 pixels, so the thumb is pressed
        // against its limit. Screen y grows downwards, so past -60 is +10 and past 0 is -10.
        mouse.drag (row.pointOf (range, { x, to + (c.to <= -60.0 ? 10.0f : c.to >= 0.0 ? -10.0f : 0.0f) }));
        mouse.release (row.pointOf (range, { x, to }));

        const auto stored = ui->follower->getRange();
        // Pixels are coarse here: 60 dB over a control 140 pixels high is about 0.43 dB a pixel,
        // which the tolerance of 0.6 has to absorb.
        EXPECT_NEAR (stored.minDb, c.storedLo, 0.6f) << c.what;
        EXPECT_NEAR (stored.maxDb, c.storedHi, 0.6f) << c.what;
        EXPECT_GE (stored.maxDb - stored.minDb, 0.99f) << c.what;
    }

    // The rule itself, exactly.
    struct Pair { float lo, hi, storedLo, storedHi; };
    // Crossed ends are covered too: for -20 and -40 the lower end wins and the upper becomes -19.
    // A range already wide enough, such as -50 to -10, passes unchanged.
    for (const auto& p : { Pair { -30, -30, -30, -29 }, Pair { 0, 0, -1, 0 }, Pair { -60, -60, -60, -59 }, Pair { -20, -40, -20, -19 }, Pair { -50, -10, -50, -10 } })
    {
        const auto r = EnvFollModUI::RangeTrigger::rangeFor (p.lo, p.hi);
        EXPECT_EQ (r.minDb, p.storedLo);
        EXPECT_EQ (r.maxDb, p.storedHi);
    }
}

TEST_F (EnvFollEditorFixture, TheHistoryScrollsTwoPixelsPerFrame)
{
    ASSERT_NE (ui, nullptr);
    auto& graph = ui->history;
    const auto& image = graph.getHistory();
    ASSERT_EQ (image.getWidth(), graph.getWidth());
    ASSERT_EQ (image.getHeight(), graph.getHeight());

    graph.advance (1.0f, 1.0f);
    const auto accent = graph.findColour (StyleSheet::accentColourId);
    const auto yTop = 4;    // a value of 1

    // Looks in rows 3 to 6, around the line for a value of 1, and allows each colour channel to be
    // off by less than 40, so a blended edge of the line still counts.
    auto columnHasAccent = [&] (int x)
    {
        for (int y = yTop - 1; y <= yTop + 2; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - accent.getRed()) < 40 && std::abs (c.getGreen() - accent.getGreen()) < 40 && std::abs (c.getBlue() - accent.getBlue()) < 40)
                return true;
        }
        return false;
    };

    EXPECT_TRUE (columnHasAccent (image.getWidth() - 1));
    // New columns enter at the right edge, so two more steps of 2 pixels take the one at width - 1
    // to width - 5.
    graph.advance (1.0f, 1.0f);
    graph.advance (1.0f, 1.0f);
    // The first drawn column has moved 4 pixels to the left.
    EXPECT_TRUE (columnHasAccent (image.getWidth() - 5));

    // Never larger than 1280 x 720.
    graph.setSize (2000, 1000);
    // The image is capped separately from the component, so its size equals the graph's only up to
    // this limit.
    EXPECT_EQ (graph.getHistory().getWidth(), 1280);
    EXPECT_EQ (graph.getHistory().getHeight(), 720);
}

TEST_F (EnvFollEditorFixture, LayoutWithSyncHiddenAndNarrowSizesKeepTheChildren)
{
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->rangeControl.getBounds(), juce::Rectangle<int> (5, 22, 20, 140));
    EXPECT_EQ (ui->history.getBounds(), juce::Rectangle<int> (45, 0, 375, 90));
    EXPECT_EQ (ui->attack.getBounds(), juce::Rectangle<int> (35, 94, 50, 50));
    // The slope knob is centred under the attack knob: 35 + 25 and 48 + 12 both give 60. Its top
    // is 4 pixels below, at 94 + 50 + 4 = 148.
    EXPECT_EQ (ui->attackSlope.getBounds(), juce::Rectangle<int> (48, 148, 24, 24));
    EXPECT_FALSE (ui->sync.isVisible());
    // The hidden control still gets bounds, so it already has a place when it is made visible.
    EXPECT_FALSE (ui->sync.getBounds().isEmpty());

    std::vector<juce::Rectangle<int>> before;
    for (auto* c : ui->getChildren())
        before.push_back (c->getBounds());

    // The row passes its new size on to the editor, so the editor itself does become 59 wide; only
    // its children must stay where they were.
    row.setSize (59, 180);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (ui->getChildren()[(int) i]->getBounds(), before[i]);
}
