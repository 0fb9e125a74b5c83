/*
 * Builds the row of cards for a chain: the mix card, then the controls, then one row per slot that
 * exists.
 */
#include "gui/racks/EffectsMixUI.h"

#include "core/realtime/MessageThread.h"
#include "framework/chain/EffectChainCards.h"
#include "gui/racks/ControlsContainer.h"
#include "gui/racks/EffectRowUI.h"

EffectsHost::EffectsMixUI::EffectsMixUI()
{
    setName ("Effects Mix");
    // An opaque component must cover its whole area; paint does so because fillColour has full
    // alpha.
    setOpaque (true);
}

void EffectsHost::EffectsMixUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}

//==============================================================================
juce::Array<juce::Component*> createEffectChainCards (EffectsHost& host)
{
    jassert (MessageThread::isCurrent());

    // The array holds plain pointers and deletes nothing, so ownership passes to the caller.
    juce::Array<juce::Component*> cards;
    cards.add (new EffectsHost::EffectsMixUI());
    cards.add (new ControlsContainer (&host));

    for (int i = 0; i < host.getNumSlots(); ++i)
        if (auto slot = host.getSlot (i))
            cards.add (new EffectRowUI (slot));

    return cards;
}
