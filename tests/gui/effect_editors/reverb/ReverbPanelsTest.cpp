/*
 * Checks the reverb editor and the impulse filter panel as their processors create them, without a
 * window or a message loop. Layout is compared in exact pixels. State is tested by changing a
 * parameter, or calling the panel, and reading the result at once, which works because change
 * messages are sent synchronously.
 */
#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "effects/processors/reverb/ReverbProcessor.h"
#include "gui/effect_editors/reverb/FIRImpulseFilterUI.h"
#include "gui/effect_editors/reverb/ReverbEditor.h"

#include <gtest/gtest.h>

TEST (ReverbEditor, LaysOutAt400By200)
{
    ReverbProcessor reverb;
    // The caller owns the returned panel. The cast gives null for any other type, so the pointer
    // is checked before use.
    std::unique_ptr<ReverbEditor> ui (dynamic_cast<ReverbEditor*> (reverb.createProcessorUI()));
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->sliders[ReverbProcessor::mixIndex]->getBounds(), juce::Rectangle<int> (33, 0, 66, 66));
    EXPECT_EQ (ui->sliders[ReverbProcessor::sizeIndex]->getBounds(), juce::Rectangle<int> (99, 0, 66, 66));
    EXPECT_EQ (ui->sliders[ReverbProcessor::widthIndex]->getBounds(), juce::Rectangle<int> (0, 59, 66, 66));
    EXPECT_EQ (ui->sliders[ReverbProcessor::preDelayIndex]->getBounds(), juce::Rectangle<int> (132, 59, 66, 66));
    EXPECT_EQ (ui->sliders[ReverbProcessor::lfoAmpIndex]->getBounds(), juce::Rectangle<int> (150, 150, 50, 50));
    EXPECT_EQ (ui->filterEnableButton.getBounds(), juce::Rectangle<int> (0, 135, 15, 15));
    // Both graphs end at the right edge, 202 + 198 = 400, and stacked they fill the height, 150 +
    // 50 = 200.
    EXPECT_EQ (ui->filterGraph.getBounds(), juce::Rectangle<int> (202, 0, 198, 150));
    ASSERT_NE (ui->lfoGraph, nullptr);
    EXPECT_EQ (ui->lfoGraph->getBounds(), juce::Rectangle<int> (202, 150, 198, 50));
    EXPECT_EQ (ui->sliders.size(), reverb.params.size() - 1);

    // The LFO graph and knobs carry the LFO's rate and amount, never the filter's slope or mode.
    EXPECT_EQ (ui->lfoGraph->getXParam(), reverb.params[ReverbProcessor::lfoFreqIndex]);
    EXPECT_EQ (ui->lfoGraph->getYParam(), reverb.params[ReverbProcessor::lfoAmpIndex]);

    for (auto index : { (int) ReverbProcessor::lfoFreqIndex, (int) ReverbProcessor::lfoAmpIndex })
    {
        EXPECT_FALSE (ui->sliders[index]->getName().contains ("Slope")) << index;
        EXPECT_FALSE (ui->sliders[index]->getName().contains ("Mode")) << index;
    }
}

TEST (ReverbEditor, SwitchingTheFilterOffGreysBothGraphs)
{
    ReverbProcessor reverb;
    std::unique_ptr<ReverbEditor> ui (dynamic_cast<ReverbEditor*> (reverb.createProcessorUI()));
    auto* filterOn = reverb.params[ReverbProcessor::firstFilterIndex];

    // Off comes first and on second, so the test also shows that the graphs come back.
    for (const auto on : { false, true })
    {
        filterOn->setNormalisedValue (on ? 1.0f : 0.0f, true, 0.0f);
        // Runs the editor's listener inside the call, so the graphs can be checked on the next
        // line.
        filterOn->sendSynchronousChangeMessage();
        EXPECT_EQ (ui->filterGraph.isEnabled(), on);
        EXPECT_EQ (ui->lfoGraph->isEnabled(), on);
    }
}

TEST (FIRImpulseFilterUI, LayoutFrameBrightnessAndSafeLoads)
{
    ConvolutionProcessor convolution;
    std::unique_ptr<FIRImpulseFilterUI> ui (dynamic_cast<FIRImpulseFilterUI*> (convolution.createProcessorUI()));
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    EXPECT_EQ (ui->loadButton.getBounds(), juce::Rectangle<int> (258, 2, 40, 40));
    EXPECT_EQ (ui->sliders[0]->getBounds(), juce::Rectangle<int> (10, 10, 20, 100));
    EXPECT_EQ (ui->histogram.getBounds(), juce::Rectangle<int> (10, 48, 280, 70));

    const auto stroke = juce::Colour (0xff808080), panel = juce::Colour (0xff404040);
    // 280 is the histogram's width from the layout above. The two flags are switched on one after
    // the other, and both colours of the frame have to get brighter at each step.
    const auto [a0, b0] = IR_Histogram::frameColours (stroke, panel, 280, false, false);
    const auto [a1, b1] = IR_Histogram::frameColours (stroke, panel, 280, true, false);
    const auto [a2, b2] = IR_Histogram::frameColours (stroke, panel, 280, true, true);
    // With neither flag set the stroke has half its brightness: 0x80 is about 0.50, so about 0.25
    // is expected.
    EXPECT_NEAR (a0.getBrightness(), stroke.getBrightness() * 0.5f, 0.01f);
    EXPECT_GT (a1.getBrightness(), a0.getBrightness());
    EXPECT_GT (b1.getBrightness(), b0.getBrightness());
    EXPECT_GT (a2.getBrightness(), a1.getBrightness());
    EXPECT_GT (b2.getBrightness(), b1.getBrightness());

    // A file that is not audio loads nothing and changes nothing.
    juce::TemporaryFile text (".wav");
    ASSERT_TRUE (text.getFile().replaceWithText ("not audio"));
    EXPECT_FALSE (ui->loadChosenFile (text.getFile()));
    EXPECT_FALSE (ui->loadChosenFile (juce::File()));
    EXPECT_TRUE (convolution.getImpulsePath().isEmpty());
}
