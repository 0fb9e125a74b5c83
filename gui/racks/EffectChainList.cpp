/*
 * Shows an effect chain as a scrolling column of cards and keeps the column in step with the
 * chain. The constructor makes the cards and subscribes to the chain's referencer; after that a
 * change message leads through an async update to makeCards, but only when the slot count differs
 * from slotsShown. Resizes, visibility changes and removals of cards all meet in layOutCards,
 * which is guarded because setting a card's bounds calls back into this class as its component
 * listener.
 */
#include "gui/racks/EffectChainList.h"

#include "gui/editor/Screen.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/DynamicControl.h"
#include "gui/racks/PluginRow.h"
#include "gui/windows/SettingsWindow.h"

EffectChainList::EffectChainList (EffectsHost* host)
    : referencer (new EffectsReferencer (host))
{
    setName ("Effect Chain");
    setComponentID ("EffectChainList");
    setFocusContainerType (FocusContainerType::focusContainer);

    viewport.setViewedComponent (&column, false);
    viewport.setScrollBarsShown (true, true);
    addAndMakeVisible (viewport);

    makeCards();
    referencer->addChangeListener (this);
    // Last, since it triggers resized: the layout inside makeCards still saw a viewport of width
    // 0.
    setSize (defaultWidth, defaultHeight);
}

EffectChainList::~EffectChainList()
{
    referencer->removeChangeListener (this);

    for (auto* card : cards)
        card->removeComponentListener (this);
}

SettingsWindow* EffectChainList::openFor (EffectsHost& host)
{
    auto* window = new SettingsWindow ("Effect Chain", new EffectChainList (&host), 1.0f, host.getOwner());
    new Screen (window, nullptr);
    return window;
}

EffectsHost* EffectChainList::getHost() const
{
    return referencer->getHost();
}

//==============================================================================
void EffectChainList::makeCards()
{
    for (auto* card : cards)
        card->removeComponentListener (this);

    // Deletes the old cards, so the list must have stopped listening to them before this.
    cards.clear();
    auto* host = getHost();
    slotsShown = host != nullptr ? host->getNumSlots() : 0;

    if (host == nullptr)
        return;

    for (auto* card : host->createUI())
    {
        // A row shows or hides itself with its slot's effect; every other card is shown.
        if (dynamic_cast<PluginRow*> (card) == nullptr)
            card->setVisible (true);

        cards.add (card);
        column.addChildComponent (card);
        card->addComponentListener (this);

        if (auto* dynamic = dynamic_cast<DynamicControl*> (card))
        {
            dynamic->onRemove = [this] (DynamicControl* removed)
            {
                auto* list = this;   // the card, and this function with it, is deleted next
                removed->removeComponentListener (list);
                list->cards.removeObject (removed);
                list->layOutCards();
            };
        }
    }

    layOutCards();
}

void EffectChainList::layOutCards()
{
    if (layingOut)
    {
        movedWhileLayingOut = true;   // e.g. a row that sized itself to its new editor
        return;
    }

    const juce::ScopedValueSetter<bool> busy (layingOut, true);

    // A card resized during a pass sets movedWhileLayingOut instead of recursing, and the next
    // pass places the cards below it by its new height. Three passes are the limit if cards keep
    // changing.
    for (int pass = 0; pass < 3; ++pass)
    {
        movedWhileLayingOut = false;
        layOutPass();

        if (! movedWhileLayingOut)
            break;
    }
}

void EffectChainList::layOutPass()
{
    const auto width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    auto columnWidth = width;
    auto y = 0;

    for (auto* card : cards)
    {
        if (! card->isVisible())
            continue;

        if (auto* dynamic = dynamic_cast<DynamicControl*> (card))
        {
            // As wide as the list within the card's own limits: a row's buttons need the room.
            const auto& limits = dynamic->getConstrainer();
            // With limits of 200 to 600, a width of 472 is kept and 150 becomes 200, so the column
            // scrolls sideways. The inner jmax keeps the range valid if the maximum lies below the
            // minimum.
            card->setBounds (0, y, juce::jlimit (limits.getMinimumWidth(), juce::jmax (limits.getMinimumWidth(), limits.getMaximumWidth()), width),
                             card->getHeight());
        }
        else
        {
            card->setBounds (0, y, width, mixStripHeight);      // the mix card: a strip across the list
        }

        columnWidth = juce::jmax (columnWidth, card->getRight());
        y = card->getBottom() + gap;
    }

    // Takes off the gap added after the last card; with no visible card, -4 becomes 0.
    column.setSize (columnWidth, juce::jmax (0, y - gap));
}

//==============================================================================
void EffectChainList::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void EffectChainList::resized()
{
    viewport.setBounds (getLocalBounds());
    layOutCards();
}

void EffectChainList::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Plain moves are ignored, as the layout itself moves cards.
    if (wasResized)
        layOutCards();
}

void EffectChainList::componentVisibilityChanged (juce::Component&)
{
    layOutCards();
}

void EffectChainList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Several changes in a row lead to one update.
    triggerAsyncUpdate();
}

void EffectChainList::handleAsyncUpdate()
{
    if (auto* host = getHost(); host != nullptr && host->getNumSlots() != slotsShown)
        makeCards();
}
