/*
 * Draws one slot's state as text with a drop-down arrow and listens to that slot for changes.
 * setSlot moves the listener registration along with the pointer, so the slot held is the one
 * listened to. A change ends in a repaint, and paint asks the slot for its text afresh, so no text
 * is cached.
 */
#include "gui/racks/EffectSelector.h"

#include "gui/look/StyleSheet.h"
#include "gui/racks/EffectMenu.h"

EffectSelector::EffectSelector (PluginReferencer::Ptr slotToShow)
{
    setName ("EffectSelector");
    setSlot (slotToShow);
}

EffectSelector::~EffectSelector()
{
    if (slot != nullptr)
        slot->removeChangeListener (this);
}

void EffectSelector::setSlot (PluginReferencer::Ptr newSlot)
{
    // A null slot given to the constructor also ends here, as the member starts out null.
    if (newSlot == slot)
        return;

    if (slot != nullptr)
        slot->removeChangeListener (this);

    slot = newSlot;

    if (slot != nullptr)
        slot->addChangeListener (this);

    repaint();
}

juce::String EffectSelector::getShownText() const
{
    if (slot == nullptr)
        return " - ";

    if (! slot->hasPluginInstance())
        return "<load>";

    return slot->getEffect()->getEffectName();
}

void EffectSelector::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (StyleSheet::backgroundColourId));
    g.fillRect (1, 1, w - 2, h - 2);

    const auto text = findColour (StyleSheet::textColourId);
    g.setColour (text);
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    g.drawFittedText (getShownText(), 3, 2, w - h, h - 4, juce::Justification::centredLeft, 1, 0.5f);

    // The arrow takes a square at the right end, which the text width w - h leaves free: at 100 x
    // 20, o is 80 and the tip is at (90, 13).
    const auto m = (float) juce::jmin (w, h), o = (float) w - m;
    juce::Path arrow;
    arrow.addTriangle (0.5f * m + o, 0.65f * m, 0.7f * m + o, 0.45f * m, 0.3f * m + o, 0.45f * m);
    g.setColour (text.withAlpha (0.15f * (isEnabled() ? 1.0f : 0.3f)));
    g.fillPath (arrow);
}

void EffectSelector::mouseDown (const juce::MouseEvent&)
{
    EffectMenu::show (slot, *this);
}

void EffectSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Several changes before the next message loop pass merge into one repaint.
    triggerAsyncUpdate();
}

void EffectSelector::handleAsyncUpdate()
{
    repaint();
}
