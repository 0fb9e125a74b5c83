/*
 * Shows either a grid of buttons, one for each control name the host gave at construction, or the
 * control picked from it. content decides which: setContent and clearContent swap it and then call
 * resized, which lays out the state in force and may change the card's width to fit. A change
 * message from the referencer runs resized again through the async update, but leaves the list of
 * buttons as it is.
 */
#include "gui/racks/ControlsContainer.h"

#include "gui/look/StyleSheet.h"
#include "gui/racks/RackIcons.h"

ControlsContainer::ControlsContainer (EffectsHost* host)
    : DynamicControl ("Controls", host)
{
    setName ("Control");
    setColourShift (0.03f, 1.06f);
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    constexpr int allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                           | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
    loadButton.setConnectedEdges (allEdges);
    RackIcons::setImages (loadButton, 24);
    loadButton.setWantsKeyboardFocus (false);
    loadButton.addListener (this);
    addAndMakeVisible (loadButton);
    loadButton.toFront (false);

    if (cornerChild != nullptr)
        cornerChild->setVisible (false);

    expandedWidth = 120;

    if (host != nullptr)
    {
        juce::StringArray names;
        host->getControlNames (names);

        const auto base = findColour (StyleSheet::strokeColourId).withSaturation (0.2f);

        for (int i = 0; i < names.size(); ++i)
        {
            auto* b = itemButtons.add (new juce::TextButton (names[i]));
            b->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
            b->addListener (this);
            b->setWantsKeyboardFocus (false);
            b->setColour (juce::TextButton::buttonColourId, base.withRotatedHue (0.02f * (float) i).withMultipliedBrightness (0.8f));
            b->setColour (juce::TextButton::buttonOnColourId, base.withRotatedHue (0.02f * (float) i));
            addChildComponent (b);
        }
    }

    referencer->addChangeListener (this);
    // Comes after the buttons are built, because the resized it sets off places and shows them.
    setSize (120, 150);
}

ControlsContainer::~ControlsContainer()
{
    referencer->removeChangeListener (this);
}

void ControlsContainer::setContent (juce::Component* component)
{
    if (component == nullptr)
        return;

    setComponentID (component->getName());
    setName (component->getName());

    // Hands over just the colours set on this card itself; the control keeps its own for the other
    // ids.
    for (int id = StyleSheet::firstColourId; id <= StyleSheet::lastColourId; ++id)
        if (isColourSpecified (id))
            component->setColour (id, findColour (id));

    component->setFocusContainerType (FocusContainerType::focusContainer);
    component->setWantsKeyboardFocus (true);

    if (content != nullptr)
        removeChildComponent (content.get());

    // Deletes the control shown before, so the one passed in must not be the one already held.
    content.reset (component);
    addAndMakeVisible (*content);
    setSize (content->getWidth() + 25, getHeight());
    // setSize does nothing when the size stays the same, so the new content has to be placed by
    // this call.
    resized();
}

void ControlsContainer::clearContent()
{
    if (content != nullptr)
        removeChildComponent (content.get());

    content = nullptr;
    setName ("Control");
    resized();
    repaint();
}

void ControlsContainer::resized()
{
    DynamicControl::resized();

    const auto w = getWidth(), h = getHeight();

    if (content == nullptr)
    {
        loadButton.setSize (0, 0);
        const auto n = itemButtons.size();

        if (n == 0)
            return;

        // Ten names at a height of 150: 150 / 10 is raised to 20, 126 / 20 gives f = 6 rows, and
        // dd = 21 spreads them over the height. i / f is the column and i % f the row, so the last
        // button stands in the second column, ends at 160, and the card becomes 180 wide.
        const auto d = juce::jlimit (20, 25, h / n);
        const auto e = h - 24;
        const auto f = juce::jmax (1, e / d);       // at least one row per column
        const auto dd = (double) e / f;

        for (int i = 0; i < n; ++i)
        {
            auto* b = itemButtons.getUnchecked (i);
            b->setBounds (70 * (i / f) + 20, (int) ((i % f) * dd) + 20, 70, (int) dd);
            b->setVisible (w >= 51);
        }

        if (w >= 26)
        {
            const auto wanted = itemButtons.getLast()->getRight() + 20;

            // wanted does not depend on the width, so the resized run by setSize finds the two
            // equal and the recursion ends.
            if (wanted != w)
                setSize (wanted, h);
        }

        return;
    }

    loadButton.setBounds (w - 17, 2, 15, 15);
    content->setBounds (20, 20, juce::jmax (0, w - 30), juce::jmax (0, h - 25));

    // The content has just been made 30 narrower than the card, so this holds only when its own
    // resized kept it wider.
    if (w > 50 && w < content->getWidth() + 25)
        setSize (content->getWidth() + 20, h);

    for (auto* b : itemButtons)
        b->setVisible (false);
}

void ControlsContainer::buttonClicked (juce::Button* b)
{
    if (b == &loadButton)
    {
        clearContent();
        resized();
        return;
    }

    // The buttons stand in the order of the host's names, so their index is also the one the host
    // creates by. A null control is ignored by setContent, which leaves the buttons up.
    const auto index = itemButtons.indexOf (dynamic_cast<juce::TextButton*> (b));

    if (index >= 0)
        if (auto* host = getHost())
            setContent (host->createControlComponent (index));
}

bool ControlsContainer::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == this && (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey))
    {
        // The first press goes back to the buttons, the next removes the card.
        if (content != nullptr)
            clearContent();
        else
            removeCard();

        return true;
    }

    return false;
}

juce::String ControlsContainer::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (content.get()))
        return client->getTooltip();

    return "Dynamic Control\n select a control to view";
}
