/*
 * Draws a rack card, remembers its open width and lets it remove itself. Both constructors share
 * setUpCommon and differ in whether the card has a host and passes clicks on to its children.
 * resized stores the width of the open card, paint chooses between a narrow strip and an open card
 * by the current width, and the delete keys lead through removeCard to a removal posted to the
 * message loop.
 */
#include "gui/racks/DynamicControl.h"

#include "gui/look/StyleSheet.h"

DynamicControl::DynamicControl (const juce::String& name)
    : referencer (new EffectsReferencer())
{
    setName (name);
    setComponentID (name);
    setUpCommon();
    setInterceptsMouseClicks (true, false);
    setMouseClickGrabsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    constrainer.setSizeLimits (200, 100, 500, 300);
    setSize (400, 100);
    setColourShift (-0.05f, 1.05f);
}

DynamicControl::DynamicControl (const juce::String& name, EffectsHost* host)
    : referencer (new EffectsReferencer (host))
{
    setName (name);
    setComponentID (name);
    setUpCommon();
    setInterceptsMouseClicks (true, true);
    constrainer.setSizeLimits (200, 120, 600, 400);
    setSize (400, 100);
    setColourShift (-0.05f, 1.01f);
}

DynamicControl::~DynamicControl()
{
    // Clears the weak references first, so a removal still queued by removeCard finds null.
    masterReference.clear();
    removeKeyListener (this);
}

void DynamicControl::setUpCommon()
{
    addMouseListener (this, true);
    setRepaintsOnMouseActivity (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    resizer.setWantsKeyboardFocus (false);
    addAndMakeVisible (resizer);
}

EffectsHost* DynamicControl::getHost()
{
    return referencer->getHost();
}

void DynamicControl::setCornerChild (juce::Component* child)
{
    // Takes ownership and deletes the former child; null just removes it.
    cornerChild.reset (child);

    if (child != nullptr)
    {
        addAndMakeVisible (child);
        child->setAlwaysOnTop (true);
    }

    resized();
}

bool DynamicControl::isBeingAnimated() const
{
    // The cast is there because isAnimating takes a non-const pointer.
    return animator.isAnimating (const_cast<DynamicControl*> (this));
}

//==============================================================================
void DynamicControl::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto roomy = w >= 50 && h >= 50;

    // Widths passed through during an animation or held by a collapsed card are not recorded: a
    // card shrunk from 400 to 20 still has 400 here.
    if (roomy && ! isBeingAnimated())
        expandedWidth = w;

    resizer.setVisible (roomy);
    resizer.setBounds (w - 12, h - 12, 12, 12);

    if (cornerChild != nullptr)
        cornerChild->setBounds (2, 2, 16, 16);

    repaint();
}

void DynamicControl::removeCard()
{
    // Posted and not done at once, because this card's own keyPressed may be the caller and must
    // return before the object goes. The weak reference turns a second request into nothing once
    // the first has deleted the card.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<DynamicControl> (this)]
                                     {
                                         if (auto* card = safe.get())
                                         {
                                             if (card->onRemove != nullptr)
                                             {
                                                 // The callback takes over the card and may delete
                                                 // it, so nothing here touches it afterwards.
                                                 card->onRemove (card);
                                                 return;
                                             }

                                             if (auto* parent = card->getParentComponent())
                                                 parent->removeChildComponent (card);

                                             // Without a callback the card must have been made
                                             // with new and have no other owner.
                                             delete card;
                                         }
                                     });
}

bool DynamicControl::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == this && (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey))
        removeCard();

    return false;
}

juce::String DynamicControl::getTooltip()
{
    return "Dynamic Control\n select a control to view";
}

//==============================================================================
void DynamicControl::paintCard (juce::Graphics& g)
{
    shiftColoursFromParent();

    auto fill = findColour (StyleSheet::secondaryFillColourId);
    auto outline = findColour (StyleSheet::surfaceColourId);

    if (! isEnabled())
        fill = fill.withMultipliedSaturation (0.5f);

    if (isMouseOver (true))
    {
        fill = fill.withMultipliedBrightness (1.3f);
        outline = outline.withMultipliedBrightness (1.3f);
    }

    // The hover and desktop factors multiply: 1.3 * 1.5 = 1.95 for a card under the mouse on the
    // desktop.
    if (isOnDesktop())
    {
        fill = fill.withMultipliedBrightness (1.5f);
        outline = outline.withMultipliedBrightness (1.5f);
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (outline);
    // Inset by one pixel, so that the stroke centred on this edge stays inside the bounds.
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}

void DynamicControl::paint (juce::Graphics& g)
{
    paintCard (g);

    if (isBeingAnimated())
        return;

    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (StyleSheet::tintedTextColourId));

    // Turns text a quarter anticlockwise about (10, h - 10), on the middle line of its box, so it
    // reads upwards in the leftmost 20 pixels: at h = 120 it runs from about y = 118 up to 20. The
    // saved state keeps the turn out of later drawing.
    const auto drawTurned = [&g, h] (const juce::String& text)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (-1.57f, 10.0f, (float) h - 10.0f));
        g.drawText (text, 2, h - 20, h - 20, 20, juce::Justification::centred, true);
    };

    if (w <= 20)
    {
        auto title = getName();

        if (title.isEmpty())
            title = referencer->item.toString();

        g.setFont (StyleSheet::makeKernedFont (12.0f));

        // The turned box is h - 20 long, so at 20 or less there would be no length left for the
        // text.
        if (h > 20)
            drawTurned (title);
        else
            g.drawText (title, 0, 0, w, 20, juce::Justification::centred, true);

        return;
    }

    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    g.drawText (getName(), 20, 4, 100, 15, juce::Justification::centredLeft, true);

    // The host's name runs up the left edge, which the card's own name leaves free by starting at
    // x = 20.
    if (referencer->getHost() != nullptr)
    {
        g.setFont (StyleSheet::makeKernedFont (12.0f));
        drawTurned (referencer->getHostName());
    }
}
