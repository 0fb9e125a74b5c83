/*
 * These tests check the step sequence display, first through its static geometry functions, then
 * by painting it into an image, and finally by mouse inside the gater's panel. There, clicks and
 * drags on the upper half write straight into the gater's sequence, which the tests read back. The
 * geometry functions need no component, so their edge cases are tested with plain numbers.
 */
#include "effects/processors/glitch/GaterProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/glitch/ChanceSequenceUI.h"
#include "gui/effect_editors/glitch/GaterMachineUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

TEST (ChanceSequenceUI, PointerPositionsChooseStepsAndValues)
{
    constexpr int w = 320;
    struct Case { int x; int expectedStep; };

    // At 320 pixels a step is 20 wide, so 160 starts step 8. The right edge itself would give 16
    // and is held at 15, while positions beyond either edge give -1.
    for (const auto& c : { Case { 0, 0 }, Case { w, 15 }, Case { w / 2, 8 }, Case { w - 1, 15 },
                           Case { -1, -1 }, Case { w + 1, -1 } })
        EXPECT_EQ (ChanceSequenceUI::stepForX (c.x, w), c.expectedStep) << "x = " << c.x;

    EXPECT_FLOAT_EQ (ChanceSequenceUI::valueForY (0, 100), 1.0f);
    EXPECT_FLOAT_EQ (ChanceSequenceUI::valueForY (100, 100), 0.0f);
    // Unlike steps, heights outside the display are clamped, so a drag past the top or bottom
    // still gives 1 or 0.
    EXPECT_FLOAT_EQ (ChanceSequenceUI::valueForY (-30, 100), 1.0f);
    EXPECT_FLOAT_EQ (ChanceSequenceUI::valueForY (130, 100), 0.0f);
    EXPECT_FLOAT_EQ (ChanceSequenceUI::valueForY (25, 100), 0.75f);
}

TEST (ChanceSequenceUI, AnEmptyStepStillShowsAOnePixelLine)
{
    // An empty bar keeps one pixel, from 98 to 99, and a full one runs from 1 to 99. Of the 408
    // pixels, 8 are border, which leaves 25 per step; step 3 starts at 5 + 75 = 80.
    const auto empty = ChanceSequenceUI::stepBar (3, 0.0f, 408, 100);
    EXPECT_FLOAT_EQ (empty.getHeight(), 1.0f);
    EXPECT_FLOAT_EQ (empty.getBottom(), 99.0f);

    const auto full = ChanceSequenceUI::stepBar (3, 1.0f, 408, 100);
    EXPECT_FLOAT_EQ (full.getY(), 1.0f);
    EXPECT_FLOAT_EQ (full.getBottom(), 99.0f);
    EXPECT_FLOAT_EQ (full.getX(), 5.0f + 3.0f * 25.0f);
}

TEST (ChanceSequenceUI, ThePlayLineWrapsEveryBarOfTheTimeSignature)
{
    struct Case { double ppq; int numerator; int expectedX; };

    // The position within the bar is scaled to the width: 4.5 quarters in 3/4 are 1.5 into the
    // second bar, half of 400, so 200. A full bar returns to 0.
    for (const auto& c : { Case { 0.0, 4, 0 }, Case { 2.0, 4, 200 }, Case { 4.0, 4, 0 },
                           Case { 1.5, 3, 200 }, Case { 3.0, 3, 0 }, Case { 4.5, 3, 200 } })
        EXPECT_EQ (ChanceSequenceUI::playLineX (c.ppq, c.numerator, 400), c.expectedX)
            << c.ppq << " quarters in " << c.numerator << "/4";
}

TEST (ChanceSequenceUI, ADisplayNarrowerThan80PixelsPaintsNothing)
{
    ScopedStyleSheet sheet;
    ChanceSequence sequence { juce::Colours::darkblue, juce::Colours::orange };
    // A full step makes sure there is something to draw at the width that does paint.
    sequence.setStep (0, 1.0f);
    ChanceSequenceUI ui (sequence);

    for (const auto width : { 79, 80 })
    {
        ui.setSize (width, 60);
        // The image starts fully transparent, so any pixel with alpha proves that something was
        // painted.
        juce::Image image (juce::Image::ARGB, width, 60, true);
        juce::Graphics g (image);
        ui.paintEntireComponent (g, false);

        auto touched = false;

        for (int y = 0; y < 60 && ! touched; ++y)
            for (int x = 0; x < width && ! touched; ++x)
                touched = image.getPixelAt (x, y).getAlpha() != 0;

        EXPECT_EQ (touched, width >= ChanceSequenceUI::minWidth) << "width " << width;
    }
}

//==============================================================================
TEST (GaterMachineUI, ClicksAndDragsInTheWindowDrawTheGateSteps)
{
    ScopedStyleSheet sheet;
    GaterProcessor gater;
    std::unique_ptr<juce::Component> panel (gater.createProcessorUI());
    auto* ui = dynamic_cast<GaterMachineUI*> (panel.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->chance.getParentComponent(), ui);
    ASSERT_TRUE (ui->chance.isVisible());

    MouseDriver mouse (*ui, { 0, 0 }, { 450, 200 });
    const auto stepWidth = 450.0f / 16.0f;

    // A click on step 2 a quarter of the way down sets it to 0.75.
    mouse.click ({ stepWidth * 2.5f, 25.0f });
    // One pixel of the 100 high display is worth 0.01, so the tolerance allows for an error of one
    // pixel.
    EXPECT_NEAR (gater.sequence.getStep (2), 0.75f, 0.011f);

    // A drag from step 4 to step 9 along the bottom draws them all to 0.
    for (int k = 4; k <= 9; ++k)
        gater.sequence.setStep (k, 0.5f);

    // y 99 is the last row inside the display and gives 0.01; the drag then moves to y 100, just
    // past it, for exactly 0.
    mouse.press ({ stepWidth * 4.5f, 99.0f });

    for (int k = 4; k <= 9; ++k)
        mouse.drag ({ stepWidth * ((float) k + 0.5f), 100.0f });

    mouse.release ({ stepWidth * 9.5f, 100.0f });

    for (int k = 4; k <= 9; ++k)
        EXPECT_NEAR (gater.sequence.getStep (k), 0.0f, 0.011f) << "step " << k;

    EXPECT_FLOAT_EQ (gater.sequence.getStep (10), 0.0f);
    EXPECT_NEAR (gater.sequence.getStep (2), 0.75f, 0.011f);
}

TEST (GaterMachineUI, KnobsSitUnderTheStepsAndOverflowByFivePixels)
{
    GaterProcessor gater;
    std::unique_ptr<juce::Component> panel (gater.createProcessorUI());
    auto* ui = dynamic_cast<GaterMachineUI*> (panel.get());
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 450, 200));
    EXPECT_EQ (ui->chance.getBounds(), juce::Rectangle<int> (0, 0, 450, 100));
    ASSERT_EQ (ui->sliders.size(), 2);
    // A knob of 100 starting at 105 ends at 205, 5 pixels below the panel's height of 200.
    EXPECT_EQ (ui->sliders[0]->getBounds(), juce::Rectangle<int> (0, 105, 100, 100));
    EXPECT_EQ (ui->sliders[1]->getBounds(), juce::Rectangle<int> (100, 105, 100, 100));
}
