#pragma once

#include "gui/look/ColorShiftingComponent.h"

class EffectsHost;

/** Minimal stand-in for the effects rack the racks provide: shows the effect chain's slots with
    the names of the effects they hold. Constructed on the chain as the rack is.

    Threads: message thread.
*/
class EffectsRackStandIn : public ColorShiftingComponent,
                           private juce::ChangeListener
{
public:
    explicit EffectsRackStandIn (EffectsHost* host);
    ~EffectsRackStandIn() override;

    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { repaint(); }

    EffectsHost* host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRackStandIn)
};
