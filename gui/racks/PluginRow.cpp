/*
 * Ties a card to a chain slot for the card's lifetime and draws instruments differently from other
 * plug-ins. The constructor registers with the slot and the destructor unregisters; a null slot is
 * allowed and leaves a card without a host. Change messages pass through the async updater to
 * refresh, which subclasses override.
 */
#include "gui/racks/PluginRow.h"

#include "gui/look/StyleSheet.h"

PluginRow::PluginRow (const juce::String& name, PluginReferencer::Ptr slotToShow)
    : DynamicControl (name), slot (slotToShow)
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setSize (20, 150);
    setColourShift (-0.02f, 1.0f);

    if (slot != nullptr)
        slot->addChangeListener (this);
}

PluginRow::~PluginRow()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);
}

EffectsHost* PluginRow::getHost()
{
    return slot != nullptr ? slot->getHost() : nullptr;
}

void PluginRow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Several changes arriving before the message loop runs collapse into a single refresh.
    triggerAsyncUpdate();
}

void PluginRow::paint (juce::Graphics& g)
{
    auto* instance = slot != nullptr ? slot->getEffect()->getInstance() : nullptr;

    // Empty slots and plug-ins that are not instruments keep the base card.
    if (instance == nullptr || ! instance->getPluginDescription().isInstrument)
    {
        DynamicControl::paint (g);
        return;
    }

    shiftColoursFromParent();

    if (isBeingAnimated())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The hue turn at the bottom of both gradients grows with the card's width.
    const auto t = w / (float) StyleSheet::hueDriftDivisor;
    const auto back = findColour (StyleSheet::backgroundColourId);
    const auto surface = findColour (StyleSheet::surfaceColourId);

    g.setGradientFill (juce::ColourGradient (back, 0.0f, 0.0f, back.withMultipliedBrightness (0.75f).withRotatedHue (t), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (surface, 0.0f, 0.0f, surface.withMultipliedBrightness (1.2f).withRotatedHue (t), 0.0f, h, false));
    // The inset is half the 1.5 stroke, which keeps the whole outline inside the component.
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);
}
