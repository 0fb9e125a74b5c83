#pragma once

#include "framework/chain/EffectsHost.h"
#include "gui/look/ColorShiftingComponent.h"

/** The first of a chain's cards (EffectsHost::createUI): a plain mix card in the chain's
    colour, opaque green.

    Threads: message thread only.
*/
class EffectsHost::EffectsMixUI : public ColorShiftingComponent
{
public:
    EffectsMixUI();

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 fillColour = 0xff008000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsMixUI)
};
