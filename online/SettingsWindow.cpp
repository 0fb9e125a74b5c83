/*
 * Puts a title strip and a close button above one component and sizes the panel from it; the
 * constructor's setSize leads to resized, which places the button and the content.
 */
#include "online/SettingsWindow.h"

SettingsWindow::SettingsWindow (const juce::String& title, juce::Component* contentToOwn, float scaleToUse)
    : content (contentToOwn), scale (scaleToUse * juce::Desktop::getInstance().getGlobalScaleFactor())
{
    setName (title);

    if (content != nullptr)
        addAndMakeVisible (*content);

    addAndMakeVisible (closeButton);
    closeButton.onClick = [this]
    {
        // Only detaches the panel; deleting it stays with whoever owns it.
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    };

    // Content of 400 by 300 gives a panel of 400 by 324, and resized hands the content its 300
    // back. These sizes are unscaled, as the transform does the enlarging.
    const auto w = content != nullptr ? content->getWidth() : 300;
    const auto h = (content != nullptr ? content->getHeight() : 300) + titleHeight;
    setTransform (juce::AffineTransform::scale (scale));
    setSize (w, h);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);
    g.setColour (background.contrasting (0.8f));
    g.setFont (juce::Font ((float) titleHeight * 0.6f));
    g.drawText (getName(), getLocalBounds().removeFromTop (titleHeight).reduced (6, 0), juce::Justification::centredLeft, true);
}

void SettingsWindow::resized()
{
    closeButton.setBounds (getWidth() - titleHeight, 0, titleHeight, titleHeight);

    if (content != nullptr)
        content->setBounds (0, titleHeight, getWidth(), getHeight() - titleHeight);
}
