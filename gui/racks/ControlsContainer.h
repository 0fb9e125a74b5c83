#pragma once

#include "gui/racks/DynamicControl.h"

/** A card that shows one of the named controls its chain offers: one button per name, and the
    chosen control in place of the buttons until the load button clears it.

    Threads: message thread only.
*/
class ControlsContainer : public DynamicControl,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::AsyncUpdater
{
public:
    explicit ControlsContainer (EffectsHost* host);
    ~ControlsContainer() override;

    /** Shows a control (null is ignored); the container owns it. */
    void setContent (juce::Component* component);
    void clearContent();

    juce::Component* getContent() const noexcept                { return content.get(); }
    int getNumItemButtons() const noexcept                      { return itemButtons.size(); }
    juce::TextButton* getItemButton (int index) const noexcept  { return itemButtons[index]; }
    juce::DrawableButton& getLoadButton() noexcept              { return loadButton; }

    void resized() override;
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override                           { resized(); }
    juce::String getTooltip() override;

private:
    juce::OwnedArray<juce::TextButton> itemButtons;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsContainer)
};
