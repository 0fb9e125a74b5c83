/*
 * Shows and edits the processor's morph switch and edited bank. A click on the switch writes to
 * the processor first, then refresh reads the state back into the controls. Bank clicks and
 * switching off both go through chooseBank, which sets the buttons, updates the processor and
 * notifies listeners.
 */
#include "gui/effect_editors/vorlane/VorlaneMorphPanel.h"

#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int switchOffIconSlot = 0;   // enabled
    constexpr int switchOnIconSlot = 77;   // power up

    std::unique_ptr<juce::Drawable> switchImage (int slot, juce::Colour colour)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        // With no default style sheet the path stays empty, so the button still works but shows no
        // icon.
        if (auto* sheet = StyleSheet::getDefault())
            d->setPath (sheet->getIconPath (slot));

        d->setStrokeFill (colour);
        d->setStrokeType (juce::PathStrokeType (1.5f));
        d->setFill (juce::Colours::transparentBlack);
        return d;
    }
}

VorlaneMorphPanel::VorlaneMorphPanel (VorlaneAP& p)
    : VorlaneFloatingPanel ("Morph"),
      morphKnob (p.params[VorlaneAP::morphIndex]),
      processor (p)
{
    // The button copies the drawables, so the temporaries may die at the end of the statement. The
    // first image is for off, the fifth for on.
    enableSwitch.setImages (switchImage (switchOffIconSlot, StyleSheet::fixedColour (*this, StyleSheet::greyColourId)).get(), nullptr, nullptr, nullptr,
                            switchImage (switchOnIconSlot, StyleSheet::fixedColour (*this, StyleSheet::goldColourId)).get());
    enableSwitch.setClickingTogglesState (true);
    enableSwitch.onClick = [this]
    {
        processor.setMorphEnabled (enableSwitch.getToggleState());
        refresh();
    };

    for (auto* b : { &aButton, &bButton })
    {
        b->setColour (juce::TextButton::textColourOffId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
        b->setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
        b->setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (*this, StyleSheet::shadeColourId));
    }

    aButton.onClick = [this] { chooseBank (false); };
    bButton.onClick = [this] { chooseBank (true); };

    for (auto* c : std::initializer_list<juce::Component*> { &enableSwitch, &morphKnob, &aButton, &bButton })
        addAndMakeVisible (c);

    setBounds (10, 10, 120, 75);
    refresh();
}

VorlaneMorphPanel::~VorlaneMorphPanel() = default;

void VorlaneMorphPanel::chooseBank (bool isB)
{
    // No notification is sent for these toggles, so setting them from code does not run the click
    // handlers.
    aButton.setToggleState (! isB, juce::dontSendNotification);
    bButton.setToggleState (isB, juce::dontSendNotification);

    // refresh comes through here each time it runs with morphing off, so the bank is written only
    // if it differs.
    if (processor.isBankBEdited() != isB)
        processor.setEditedBank (isB);

    // Sent even if the bank was already the chosen one, so listeners must tolerate repeats.
    sendChangeMessage();
}

void VorlaneMorphPanel::refresh()
{
    const auto on = processor.isMorphEnabled();
    enableSwitch.setToggleState (on, juce::dontSendNotification);
    aButton.setEnabled (on);
    bButton.setEnabled (on);
    morphKnob.setEnabledByOwner (on);

    if (! on)
        chooseBank (false);   // the edited bank sounds: A while morphing is off
    else
    {
        aButton.setToggleState (! processor.isBankBEdited(), juce::dontSendNotification);
        bButton.setToggleState (processor.isBankBEdited(), juce::dontSendNotification);
    }
}

void VorlaneMorphPanel::resized()
{
    enableSwitch.setBounds (2, 2, 18, 18);
    // At 120 by 75 the knob spans 35 to 85, with A at 6 and B at 89.
    morphKnob.setBounds (getWidth() / 2 - 25, 20, 50, getHeight() - 28);
    aButton.setBounds (morphKnob.getX() - 29, getHeight() / 2, 20, 20);
    bButton.setBounds (morphKnob.getRight() + 4, getHeight() / 2, 20, 20);
}
