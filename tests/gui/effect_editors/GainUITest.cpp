/*
 * Checks the gain processor's panel, a single knob bound to the first parameter, and the size of
 * the editor window built around it.
 */
#include "framework/processor/GainProcessor.h"
#include "gui/effect_editors/GainUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

TEST (GainUI, OneKnobInTheCentreOfA150SquarePanel)
{
    std::unique_ptr<InternalPlugin> gain (InternalPlugin::createProcessorOfType (43));
    ASSERT_NE (gain, nullptr);

    std::unique_ptr<juce::Component> panel (gain->createProcessorUI());
    auto* ui = dynamic_cast<GainUI*> (panel.get());
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getWidth(), 150);
    EXPECT_EQ (ui->getHeight(), 150);
    ASSERT_EQ (ui->sliders.size(), 1);

    auto* knob = ui->sliders[0];
    // The 60-pixel knob is centred in 150 pixels: (150 - 60) / 2 = 45 on both axes.
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (45, 45, 60, 60));
    EXPECT_TRUE (knob->isVisible());
    EXPECT_EQ (knob->getStyle(), SliderStyle::automatic);
    // The same parameter object is expected, so moving the knob moves the processor's own gain.
    EXPECT_EQ (knob->getParameter(), gain->params[0]);
}

TEST (GainUI, EditorWindowHoldsThePanel)
{
    std::unique_ptr<InternalPlugin> gain (InternalPlugin::createProcessorOfType (43));
    std::unique_ptr<juce::AudioProcessorEditor> editor (gain->createEditor());

    ASSERT_NE (editor, nullptr);
    // The panel (raised to the smallest natural size, 300 x 200) under the 25-pixel top bar.
    EXPECT_EQ (editor->getWidth(), 308);
    // The frame adds 8 pixels in each direction: 300 + 8 = 308 across, and 200 + 25 + 8 = 233
    // down.
    EXPECT_EQ (editor->getHeight(), 233);
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("GainEditor.png"), 2.0f));
}
