#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The collapse and link buttons the meta and MIDI panels share. */
namespace PanelButtons
{
    /** A text toggle with a transparent body: grey text when off, white when on. */
    void setUpCollapseButton (juce::TextButton& button);

    /** The link toggle: icon 90 outlined grey (2.3) when off, white (2.5) when on. */
    void setUpLinkButton (juce::DrawableButton& button, const juce::String& tooltip);

    /** The rounded panel card and its title. */
    void paintPanel (juce::Graphics& g, juce::Component& panel, const juce::String& title, bool collapsed,
                     float openBrightness, float collapsedBrightness, float titleAlpha, juce::Rectangle<int> titleArea);
}
