#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A sign-in choice: a label beside an optional picture, on a soft gradient. */
class LoginImageButton : public juce::ImageButton
{
public:
    explicit LoginImageButton (const juce::String& labelText);

    const juce::String& getLabel() const noexcept               { return label; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginImageButton)
};
