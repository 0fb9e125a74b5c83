/*
 * Tests the pad's automate button and its Y fader: where the controls lie, and how the dot relates
 * to the two parameters. With the button off, the dot keeps its place when a parameter is set from
 * elsewhere; with it on, the dot takes the parameters' normalised values. The second test goes
 * off, on and off again on one pad, so its steps depend on their order.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/synth/XYSynthPad.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct AutoFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        // Declared before the pad because members are built in order and the pad is constructed
        // from it.
        juce::MidiKeyboardState state;
        XYSynthPad pad { state };
    };
}

TEST_F (AutoFixture, TheAutoButtonAndTheYFaderHaveTheirPlacesInsideThePad)
{
    pad.setSize (1066, 560);
    const auto area = pad.getLocalBounds();

    // The casts give the list one element type, which a braced list in a range-for needs.
    for (auto* c : { (juce::Component*) &pad.autoButton, (juce::Component*) pad.ySlider.get(),
                     (juce::Component*) &pad.keyBox, (juce::Component*) &pad.scaleBox, (juce::Component*) &pad.rangeBox })
    {
        EXPECT_FALSE (c->getBounds().isEmpty()) << c->getName();
        EXPECT_TRUE (area.contains (c->getBounds())) << c->getName();
        EXPECT_TRUE (c->isVisible()) << c->getName();
    }

    EXPECT_FALSE (pad.autoButton.getBounds().intersects (pad.rangeBox.getBounds()));
    EXPECT_EQ (pad.ySlider->getParam(), &pad.yParameter);
    EXPECT_GT (pad.ySlider->getHeight(), pad.ySlider->getWidth() * 4) << "a fader along the edge";
    EXPECT_EQ (pad.autoButton.getButtonText(), "automate");
}

TEST_F (AutoFixture, WithAutoOnTheDotFollowsTheValuesWhereverTheyAreSet)
{
    pad.setSize (560, 360);
    MouseDriver window (pad, { 0, 0 }, { 600, 400 });
    const auto start = pad.getDotPosition();

    // Off: a value set elsewhere leaves the dot where the mouse put it.
    pad.yParameter.setNormalisedValue (0.9f, true, 0.0f);
    // Running the loop gives a wrong, delayed update the time to show before the dot is compared.
    runMessageLoopFor (100);
    EXPECT_EQ (pad.getDotPosition(), start);

    // On: the dot follows at once and on every later change, without a mouse.
    window.click (pad.autoButton.getBounds().getCentre().toFloat());
    ASSERT_TRUE (pad.autoButton.getToggleState());
    // The 0.9 was set while the button was off; no loop is run explicitly after the click, so
    // switching on must itself pick up the current value.
    EXPECT_NEAR (pad.getDotPosition().y, 0.9f, 1.0e-6f);

    pad.yParameter.setNormalisedValue (0.2f, true, 0.0f);
    // A later change may arrive through the message loop, hence the wait of up to three seconds.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (pad.getDotPosition().y - 0.2f) < 1.0e-6f; }, 3000));
    EXPECT_NEAR (pad.getDotPosition().x, pad.xParameter.getNormalisedValue(), 1.0e-6f);

    EXPECT_TRUE (saveComponentSnapshot (pad, getSnapshotFolder().getChildFile ("XYSynthPad-auto.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (pad, getSnapshotFolder().getChildFile ("XYSynthPad-auto@2x.png"), 2.0f));

    // Off again: no timer keeps running.
    window.click (pad.autoButton.getBounds().getCentre().toFloat());
    EXPECT_FALSE (pad.autoButton.getToggleState());
    // The button's state alone would not show that the following has stopped as well.
    EXPECT_FALSE (pad.isFollowingValues());
}
