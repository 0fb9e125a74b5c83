/*
 * Shows the slots of one chain as equal-width panels. The chain is reached through the referencer,
 * which also broadcasts the changes the rack listens for. A change is deferred to the message
 * loop, where refresh hands each panel its slot again; the panels themselves are built once and
 * reused.
 */
#include "gui/racks/EffectsRack.h"

#include "gui/racks/EffectPanel.h"

EffectsRack::EffectsRack (EffectsHost* host)
    : referencer (new EffectsReferencer())
{
    referencer->setHost (host);

    setName ("Effects Rack");
    setComponentID ("EffectsRack");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (false);
    // The rack's own area lets clicks through, while its panels still receive them.
    setInterceptsMouseClicks (false, true);

    for (int i = 0; i < numPanels; ++i)
    {
        auto slot = host != nullptr ? host->getSlot (i) : PluginReferencer::Ptr();
        addAndMakeVisible (panels.add (new EffectPanel (slot)));
    }

    referencer->addChangeListener (this);
    refresh();
    // Sizing comes after the panels are added, so resized lays them out at 100 px each.
    setSize (400, 200);
}

EffectsRack::~EffectsRack()
{
    referencer->removeChangeListener (this);
}

EffectsHost* EffectsRack::getHost() const
{
    return referencer->getHost();
}

int EffectsRack::getNumPanels() const noexcept
{
    return panels.size();
}

EffectPanel* EffectsRack::getPanel (int index) const noexcept
{
    return panels[index];
}

void EffectsRack::refresh()
{
    auto* host = referencer->getHost();

    // Without a host the panels keep the slots they had.
    if (host == nullptr || ! isReadyToPaint())
        return;

    for (int i = panels.size(); --i >= 0;)
        panels.getUnchecked (i)->setSlot (host->getSlot (i));
}

//==============================================================================
juce::String EffectsRack::getTooltip()
{
    return "Effects Rack\nQuick control of an effects chain";
}

void EffectsRack::resized()
{
    const auto n = panels.size();
    const auto w = getWidth(), h = getHeight();

    // Multiplying before dividing spreads the rounding: with w = 402 and four panels, the left
    // edges are 0, 100, 201 and 301. An empty array never reaches the division.
    for (int i = 0; i < n; ++i)
        panels.getUnchecked (i)->setBounds (i * w / n, 0, w / n, h);
}

void EffectsRack::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void EffectsRack::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == referencer.get())
        triggerAsyncUpdate();
}

void EffectsRack::handleAsyncUpdate()
{
    refresh();
}
