#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The on/off symbol of the editors' enable switches (a power ring on a 24-unit grid): dim when
    off, lit in the accent colour when on.
*/
std::unique_ptr<juce::Drawable> makeEnableIcon (bool on, juce::Colour colour);

/** Gives an enable button its off and on images in a colour. */
void setEnableImages (juce::DrawableButton& button, juce::Colour colour);
