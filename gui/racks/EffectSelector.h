#pragma once

#include "framework/chain/PluginReferencer.h"
#include "gui/look/ColorShiftingComponent.h"

/** The effect-name field of an effect panel: " - " without a slot, "<load>" for an empty slot,
    else the effect's name. A press opens the effect menu for the slot.

    Threads: message thread only.
*/
class EffectSelector : public ColorShiftingComponent,
                       public juce::ChangeListener,
                       public juce::AsyncUpdater
{
public:
    explicit EffectSelector (PluginReferencer::Ptr slot);
    ~EffectSelector() override;

    void setSlot (PluginReferencer::Ptr newSlot);

    /** The text the field shows now. */
    juce::String getShownText() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

private:
    PluginReferencer::Ptr slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSelector)
};
