#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The account page of the main menu's "My Account". So far only its place: a 400 x 300 page
    that names the signed-in account.
*/
class AccountUI : public juce::Component
{
public:
    explicit AccountUI (InternalPlugin* processor);

    void paint (juce::Graphics&) override;

private:
    juce::String email;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
