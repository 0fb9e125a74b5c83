#pragma once

#include "gui/look/ColorShiftingComponent.h"

class InternalPlugin;

/** Minimal stand-in for the modulation rack the racks provide: a titled strip naming the
    processor's modulation sources. Constructed on the processor as the rack is.

    Threads: message thread.
*/
class ModRowStandIn : public ColorShiftingComponent
{
public:
    explicit ModRowStandIn (InternalPlugin* processor);

    void paint (juce::Graphics&) override;

private:
    InternalPlugin* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRowStandIn)
};
