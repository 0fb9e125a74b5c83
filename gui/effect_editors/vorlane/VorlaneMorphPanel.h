#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/vorlane/VorlaneFloatingPanel.h"

class VorlaneAP;

/** The curve dynamics' floating "Morph" panel: the morph switch, the "Morph" knob and the bank
    buttons "A" and "B" (exactly one on). The bank is the processor's edited bank ("bankB"), the
    switch its morph switch ("morphEnabled"); the knob and the bank buttons work only while the
    switch is on. Switching it off shows and sounds bank A. A change message follows every bank
    change.

    Threads: message thread only.
*/
class VorlaneMorphPanel : public VorlaneFloatingPanel,
                          public juce::ChangeBroadcaster
{
public:
    explicit VorlaneMorphPanel (VorlaneAP& processor);
    ~VorlaneMorphPanel() override;

    /** Shows the processor's bank and switch. */
    void refresh();

    /** The bank the buttons show: 0 (A) or 1 (B). */
    int getBank() const noexcept                        { return bButton.getToggleState() ? 1 : 0; }

    void resized() override;

    TW_Slider morphKnob;
    juce::TextButton aButton { "A" }, bButton { "B" };
    juce::DrawableButton enableSwitch { "enabled", juce::DrawableButton::ImageFitted };

private:
    void chooseBank (bool isB);

    VorlaneAP& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneMorphPanel)
};
