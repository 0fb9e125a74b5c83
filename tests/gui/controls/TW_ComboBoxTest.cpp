/*
 * Checks that a combo box passes its name to a hidden label and its colours to its children, and
 * that it follows the parameter it was given. Repainting is tested in a MouseDriver window, since
 * paints are delivered only to a showing component and only while the message loop runs.
 */
#include "gui/controls/TW_ComboBox.h"
#include "gui/MouseDriver.h"

#include <gtest/gtest.h>

namespace
{
    /** Counts the paints the box receives. */
    struct CountingBox : TW_ComboBox
    {
        using TW_ComboBox::TW_ComboBox;
        void paint (juce::Graphics& g) override    { ++paints; TW_ComboBox::paint (g); }
        int paints = 0;
    };
}

TEST (TW_ComboBox, NameGoesToTheHiddenLabelAndColoursToTheChildren)
{
    TW_ComboBox box ("Filter type");

    EXPECT_EQ (box.getName(), "TW combobox");
    EXPECT_EQ (box.nameLabel.getText(), "Filter type");
    EXPECT_EQ (box.nameLabel.getName(), "namelabel");
    EXPECT_FALSE (box.nameLabel.isVisible());
    EXPECT_EQ (box.getParameter(), nullptr);

    box.setColour (juce::ComboBox::textColourId, juce::Colours::orange);

    for (auto* child : box.getChildren())
        EXPECT_EQ (child->findColour (juce::ComboBox::textColourId), juce::Colours::orange);
}

TEST (TW_ComboBox, RepaintsOnParameterChangesWhileShowingAndForgetsADeletedParameter)
{
    auto param = std::make_unique<MidiParam> ("Mode", juce::NormalisableRange<float> (0.0f, 3.0f, 1.0f));
    CountingBox box ("Mode", param.get());
    EXPECT_EQ (box.getParameter(), param.get());

    box.setSize (80, 20);
    MouseDriver window (box);
    runMessageLoopFor (50);

    // Paints caused by opening the window are dropped here, so only later ones count.
    box.paints = 0;
    param->sendSynchronousChangeMessage();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return box.paints > 0; }, 3000));

    // The box outlives its parameter, so it has to notice the deletion by itself.
    param.reset();
    EXPECT_EQ (box.getParameter(), nullptr);
    box.changeListenerCallback (nullptr);   // a late message from the gone parameter does nothing
}
