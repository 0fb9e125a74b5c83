#pragma once

#include "framework/chain/EffectsHost.h"
#include "gui/look/ColorShiftingComponent.h"

class EffectPanel;

/** The quick-control view of one effect chain: four effect panels side by side, one per slot.

    Each panel shows the slot's effect, opens the effect menu, switches the slot, opens its window
    or preset browser and turns up to four of the slot's macros (or two through an XY pad when the
    panel is about as wide as high). The rack re-points its panels at the chain's slots whenever
    the chain announces a change of itself.

    Threads: message thread only.
*/
class EffectsRack : public ColorShiftingComponent,
                    public juce::TooltipClient,
                    public juce::ChangeListener,
                    public juce::AsyncUpdater
{
public:
    explicit EffectsRack (EffectsHost* host);
    ~EffectsRack() override;

    /** Points panel i at slot i of the chain (last to first), once the rack can paint. */
    void refresh();

    int getNumPanels() const noexcept;
    EffectPanel* getPanel (int index) const noexcept;

    EffectsHost* getHost() const;

    static constexpr int numPanels = 4;

    //==============================================================================
    juce::String getTooltip() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

private:
    juce::ReferenceCountedObjectPtr<EffectsReferencer> referencer;
    juce::OwnedArray<EffectPanel> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRack)
};
