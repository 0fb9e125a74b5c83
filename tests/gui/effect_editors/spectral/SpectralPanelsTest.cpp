/*
 * Checks the layout of the stereoizer and vocoder panels as their processors create them, in exact
 * pixels and without a window.
 */
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "effects/processors/spectral/Vocoder.h"
#include "gui/effect_editors/spectral/StereoizerUI.h"
#include "gui/effect_editors/spectral/VocoderUI.h"

#include <gtest/gtest.h>

TEST (StereoizerUI, OneRowOfKnobsOverThePhaseDisplay)
{
    StereoizerProcessor stereoizer;
    std::unique_ptr<StereoizerUI> ui (dynamic_cast<StereoizerUI*> (stereoizer.createProcessorUI()));
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->sliders.size(), 4);

    // The knobs are 95 pixels apart and 87 wide, which leaves a gap of 8: the first ends at 14 +
    // 87 = 101 and the next starts at 109.
    const int xs[] { 14, 109, 204, 299 };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (ui->sliders[i]->getBounds(), juce::Rectangle<int> (xs[i], 164, 87, 122)) << i;

    EXPECT_EQ (ui->goniometer->getBounds(), juce::Rectangle<int> (4, 4, 392, 292));
    // The first child is the one at the back, so the knobs are drawn over the display and get the
    // mouse first.
    EXPECT_EQ (ui->getChildren().getFirst(), ui->goniometer.get());

    // Slots of 8 pixels or less give zero-width knobs that never overlap.
    EXPECT_EQ (StereoizerUI::sliderBounds (1, 4, 52, 300).getWidth(), 0);
    EXPECT_EQ (StereoizerUI::sliderBounds (0, 4, 10, 10), juce::Rectangle<int> (14, 14, 0, 0));
}

TEST (VocoderUI, ThreeKnobs)
{
    Vocoder vocoder;
    std::unique_ptr<VocoderUI> ui (dynamic_cast<VocoderUI*> (vocoder.createProcessorUI()));
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    EXPECT_EQ (ui->sliders[2]->getBounds(), juce::Rectangle<int> (240, 10, 80, 80));
}
