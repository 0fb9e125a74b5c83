/*
 * Drives the sequencer editor with simulated mouse input and reads the result back from the
 * sequencer's points, so each test covers the path from pixel to stored value. The tests share one
 * fixture that hosts the editor in a row 400 pixels wide, and each first checks that the editor
 * was found. Heights map linearly to values from 1 at the top to -1 at the bottom, and a fraction
 * of the graph's width selects the step.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/ModRowStandIn.h"
#include "gui/mod_editors/SeqModUI.h"

#include <gtest/gtest.h>

namespace
{
    /** A sequencer's editor in a row of a real window; its graph is 101 pixels high. */
    struct SeqEditorFixture : ::testing::Test
    {
        // The members are built before this body runs, so the row already has its editor. The cast
        // gives null for an editor of another type, which is why each test asserts on ui before
        // using it.
        SeqEditorFixture()
        {
            ui = dynamic_cast<SeqModUI*> (row.editor.get());
        }

        SeqMod& seq() const                                    { return *ui->sequencer; }
        juce::Component& graph() const                         { return ui->graph; }

        juce::Point<float> inGraph (float x, float y) const    { return row.pointOf (ui->graph, { x, y }); }

        ScopedStyleSheet sheet;
        // Declared before the row, which takes a reference to it, so it is destroyed after the
        // row. The ui pointer below only borrows the row's editor.
        std::unique_ptr<InternalPlugin> processor { makeProcessorWithSource (AutoMod::sequencerType) };
        ModRowStandIn row { *processor, 0, { 0, 0, 400, 169 } };
        MouseDriver mouse { row, { 10, 10 }, { 440, 220 } };
        SeqModUI* ui = nullptr;
    };
}

TEST_F (SeqEditorFixture, PressesSetTheStepFromTheirHeight)
{
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (graph().getHeight(), 101);
    // The last pixel row is 100 for a height of 101, so the middle falls on 50 and the quarter on
    // 25, where 1 - 2 * 25 / 100 gives 0.5.
    const auto bottom = (float) graph().getHeight() - 1.0f;

    struct Case { const char* where; float y, expected; };
    const Case cases[] { { "top", 0.0f, 1.0f }, { "bottom", bottom, -1.0f }, { "middle", bottom / 2.0f, 0.0f }, { "quarter", bottom / 4.0f, 0.5f } };

    for (const auto& c : cases)
    {
        const auto x = 0.3f * (float) graph().getWidth();
        // Every case presses the same step, so the 0 expected for the middle must replace the -1
        // left by the bottom press.
        mouse.click (inGraph (x, c.y));
        EXPECT_NEAR (seq().getPoints()[(size_t) seq().getStepStart (0.3f)], c.expected, 1.0e-4f) << c.where;
    }
}

TEST_F (SeqEditorFixture, ADragDrawsEveryStepItPasses)
{
    ASSERT_NE (ui, nullptr);
    const auto w = (float) graph().getWidth();
    mouse.press (inGraph (0.01f * w, 0.0f));

    for (float x = 0.05f; x < 0.5f; x += 0.05f)
        mouse.drag (inGraph (x * w, 0.0f));

    mouse.release (inGraph (0.5f * w, 0.0f));

    const auto n = (int) seq().steps->getPlainValue();

    // The steps that start before the half are checked: with n = 8 these are steps 0 to 3, at 0,
    // 0.125, 0.25 and 0.375.
    for (int s = 0; s < n / 2; ++s)
        EXPECT_NEAR (seq().getPoints()[(size_t) seq().getStepStart ((float) s / (float) n)], 1.0f, 1.0e-4f) << "step " << s;

    // Lies beyond the release at half the width, so a drag that filled the whole pattern would
    // fail here.
    EXPECT_NEAR (seq().getPoints()[(size_t) seq().getStepStart (0.75f)], 0.0f, 1.0e-4f);
}

TEST_F (SeqEditorFixture, ClearEmptiesTheStepsWhileRecording)
{
    ASSERT_NE (ui, nullptr);
    mouse.click (inGraph (10.0f, 0.0f));
    mouse.click (inGraph ((float) graph().getWidth() * 0.6f, 90.0f));
    ASSERT_NE (seq().getValueAt (0.0f), 0.0f);

    seq().setRecordTarget (processor->params[0]);
    ASSERT_TRUE (seq().isRecording());

    ASSERT_FALSE (ui->clearButton.getBounds().isEmpty());
    EXPECT_TRUE (ui->graph.getBounds().contains (ui->clearButton.getBounds()));
    mouse.click (row.centreOf (ui->clearButton));

    // The button lies over the graph, so this also shows that the click did not draw a step
    // beneath it.
    for (auto v : seq().getPoints())
        ASSERT_EQ (v, 0.0f);

    EXPECT_TRUE (seq().isRecording());
    seq().setRecordTarget (nullptr);
}

TEST_F (SeqEditorFixture, KnobsInTheirOrderWithTheTextOnlyOnes)
{
    ASSERT_NE (ui, nullptr);
    // Six full columns and a half one share the width: k is about 61.54, which puts the knobs at
    // 0, 62, 123, 185, 246 and 308, and the sync button at 369 with the range button directly
    // under it.
    const auto k = 400.0f / 6.5f;
    TW_Slider* row6[] { &ui->length, &ui->steps, &ui->dest, &ui->amount, &ui->shape, &ui->skew };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (row6[i]->getX(), juce::roundToInt ((float) i * k)) << i;

    EXPECT_TRUE (ui->length.textOnly);
    EXPECT_TRUE (ui->dest.textOnly);
    EXPECT_TRUE (ui->shape.textOnly);
    EXPECT_FALSE (ui->steps.textOnly);
    EXPECT_EQ (ui->sync.getX(), juce::roundToInt (6.0f * k));
    EXPECT_EQ (ui->range.getY(), ui->sync.getBottom());
}
