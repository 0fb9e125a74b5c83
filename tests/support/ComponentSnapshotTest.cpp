/*
 * Paints a small component into a PNG, reads the file back to check its size and background, then
 * checks that a component without area is refused.
 */
#include <gtest/gtest.h>

#include "support/ComponentSnapshot.h"

TEST (ComponentSnapshot, WritesAPictureOfTheComponent)
{
    struct Painted final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkslateblue);
            g.setColour (juce::Colours::white);
            g.setFont (20.0f);
            g.drawText ("Morvel", getLocalBounds(), juce::Justification::centred);
        }
    };

    Painted component;
    component.setSize (160, 60);

    const auto file = getSnapshotFolder().getChildFile ("ComponentSnapshot.png");
    ASSERT_TRUE (saveComponentSnapshot (component, file));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 160);
    EXPECT_EQ (image.getHeight(), 60);
    // Near the corner, clear of the centred text, so the background colour is expected exactly.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::darkslateblue);

    // Never given a size, so it stays 0 by 0.
    Painted empty;
    EXPECT_FALSE (saveComponentSnapshot (empty, file));
}
