/*
 * Shows the user's email at the top of the page; the address is read once on construction, so a
 * later change does not appear.
 */
#include "online/AccountUI.h"

#include "framework/state/MySharedData.h"

AccountUI::AccountUI (InternalPlugin*)
    : email (MySharedData::getInstance()->getUserEmail())
{
    setSize (400, 300);
}

void AccountUI::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.drawText (email, getLocalBounds().reduced (10), juce::Justification::centredTop, true);
}
