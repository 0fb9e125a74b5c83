/*
 * Checks the volume meter on the reverb's panel: the knob laid over it and the caption that
 * appears above it. The fixture puts the panel in a window, and the tests show or hide the meter
 * by clicking the controls button. The caption is tested by comparing pictures rendered before,
 * during and after the meter is shown.
 */
#include "effects/processors/reverb/CaveglassProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "gui/effect_editors/reverb/CaveglassUI.h"

#include <gtest/gtest.h>

namespace
{
    /** The reverb's panel on screen, with the stand-in service as the web service. */
    struct CaveglassMeterFixture : BrowserServiceFixture
    {
        CaveglassMeterFixture()
        {
            panel = std::make_unique<CaveglassUI> (processor);
            window = std::make_unique<MouseDriver> (*panel, juce::Point<int> (0, 0), juce::Point<int> (920, 460));
            // Runs the message loop until the panel can paint, for at most three seconds, so that
            // the tests do not compare pictures of a half-loaded panel.
            runMessageLoopUntil ([this] { return panel->isReadyToPaint(); }, 3000);
        }

        ~CaveglassMeterFixture() override
        {
            // The window goes first because it still shows the panel, and the panel goes before
            // the processor it was built on.
            window.reset();
            panel.reset();
        }

        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g (image);
            // Paints the children as well as the panel itself; paint() alone would leave out the
            // meter.
            panel->paintEntireComponent (g, true);
            return image;
        }

        void clickControlsToggle()
        {
            // The button's bounds are relative to the panel, which fills the window from (0, 0),
            // so its centre can be used directly as the mouse position.
            window->click (panel->controlsButton.getBounds().getCentre().toFloat());
        }

        ScopedStyleSheet sheet;
        CaveglassProcessor processor;
        std::unique_ptr<CaveglassUI> panel;
        std::unique_ptr<MouseDriver> window;
    };

    // Counts unequal pixels within the area; its right and bottom edges are exclusive, so an empty
    // area gives 0.
    int pixelsThatDiffer (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    }
}

TEST_F (CaveglassMeterFixture, TheMeterShowsItsKnobNamedVOverIt)
{
    clickControlsToggle();
    ASSERT_TRUE (panel->volumeMeter.isVisible());

    auto* knob = panel->volumeMeter.getSlider();
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getParameter(), processor.params[CaveglassProcessor::outIndex]);
    EXPECT_TRUE (panel->volumeMeter.isSliderShown());
    EXPECT_EQ (knob->getBounds(), panel->volumeMeter.getLocalBounds());
    EXPECT_EQ (knob->getName(), "V");
    EXPECT_EQ (knob->getLabel().getNameText(), "V");
}

TEST_F (CaveglassMeterFixture, TheMeterIsCaptionedGainWhileItShows)
{
    // Taken before the first click, this is the reference for both comparisons.
    const auto hidden = render();
    clickControlsToggle();
    runMessageLoopFor (50);
    const auto shown = render();

    const auto meter = panel->volumeMeter.getBounds();
    const auto caption = panel->getGainCaptionArea();
    EXPECT_EQ (caption.getCentreX(), meter.getCentreX());
    EXPECT_EQ (caption.getBottom(), meter.getY());
    EXPECT_EQ (caption.getHeight(), 20);
    EXPECT_EQ (caption.getWidth(), 200);

    // The words lie over the picture in the strip above the meter, clear of the column of knobs.
    const auto words = caption.withLeft (meter.getX()).withRight (meter.getRight());
    EXPECT_GT (pixelsThatDiffer (hidden, shown, words), 20);

    clickControlsToggle();
    runMessageLoopFor (50);
    // Not one pixel may differ, so hiding the meter has to remove the caption completely and the
    // picture behind it must not have moved.
    EXPECT_EQ (pixelsThatDiffer (hidden, render(), words), 0);
}
