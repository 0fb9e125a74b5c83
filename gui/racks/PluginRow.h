#pragma once

#include "framework/chain/PluginReferencer.h"
#include "gui/racks/DynamicControl.h"

/** A card bound to one slot of an effect chain: it follows the slot's change messages with an
    asynchronous refresh. Message thread only.
*/
class PluginRow : public DynamicControl,
                  public juce::ChangeListener,
                  public juce::AsyncUpdater
{
public:
    PluginRow (const juce::String& name, PluginReferencer::Ptr slot);
    ~PluginRow() override;

    PluginReferencer* getSlot() const noexcept                  { return slot.get(); }

    /** The chain that owns the slot's effect. */
    EffectsHost* getHost() override;

    virtual void slotStateChanged() {}
    virtual void refresh() {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override                           { refresh(); }
    juce::String getTooltip() override                          { return "Plugin Row"; }
    void paint (juce::Graphics&) override;

protected:
    PluginReferencer::Ptr slot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRow)
};
