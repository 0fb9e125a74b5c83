#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A pop-up menu item with a vector icon and a text, optionally ticked. Owned by its menu.
    Message thread.
*/
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    CustomMenuItem (const juce::DrawablePath& iconToCopy, const juce::String& itemText, bool isTicked);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

    juce::DrawablePath icon;
    juce::String text;
    bool ticked = false;
};
