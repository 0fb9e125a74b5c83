/*
 * Puts one rack slot on screen and keeps the controls bound to it. The panel's size picks one of
 * three layouts in resized; knobs are made when a layout first needs them and are then kept,
 * hidden while unused. refresh binds the controls and calls resized, and resized calls refresh
 * when it has made knobs; the second round makes no more, which ends the exchange. Change messages
 * from the slot reach refresh through an async update, and a plug-in dropped on the panel is
 * looked up in the known list and handed to the slot.
 */
#include "gui/racks/EffectPanel.h"

#include "framework/chain/NativeEffectList.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/EffectSelector.h"
#include "gui/racks/PresetWindows.h"
#include "gui/racks/RackIcons.h"
#include "gui/racks/RackPainting.h"
#include "gui/racks/XY_EffectPad.h"

namespace
{
    // Set while an accepted drag is over the panel; paint draws the accent frame from it.
    const juce::Identifier dragActiveProperty { "dragActive" };
}

// A null slot is allowed: the switch then has no parameter, and resized returns early, so no knobs
// are made until setSlot supplies a slot.
EffectPanel::EffectPanel (PluginReferencer::Ptr slotToShow)
    : slot (slotToShow),
      selector (std::make_unique<EffectSelector> (slotToShow)),
      enableButton (std::make_unique<TW_Button> (slotToShow != nullptr ? &slotToShow->getEffect()->enabled : nullptr)),
      pad (std::make_unique<XY_EffectPad>())
{
    setName ("Effects");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setRepaintsOnMouseActivity (true);

    addAndMakeVisible (*selector);
    enableButton->showPowerIconWhenNone();
    addAndMakeVisible (*enableButton);
    addChildComponent (*pad);

    viewButton.setButtonText ("viewPlugin");
    viewButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    RackIcons::setImages (viewButton, 40);
    viewButton.setAlwaysOnTop (true);
    viewButton.setWantsKeyboardFocus (false);
    viewButton.setTooltip ("View plugin controls and UI");
    viewButton.setColour (StyleSheet::strokeColourId, juce::Colours::transparentBlack);
    // Reads slot at the time of the click, so the handler needs no change when setSlot switches to
    // another slot.
    viewButton.onClick = [this]
    {
        if (slot != nullptr)
            slot->showPluginWindow();
    };
    addAndMakeVisible (viewButton);

    RackIcons::setImages (browseButton, 78);
    browseButton.setTooltip ("browse presets");
    browseButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setWantsKeyboardFocus (false);
    browseButton.setColour (StyleSheet::strokeColourId, juce::Colours::transparentBlack);
    browseButton.onClick = [this]
    {
        if (slot != nullptr)
            if (auto* native = slot->getEffect()->getNativeProcessor())
                PresetWindows::openBrowser (*native, 1.0f);
    };
    addAndMakeVisible (browseButton);

    if (slot != nullptr)
    {
        slot->addChangeListener (this);
        // The same indices as the two knobs that layOutPad puts beside the pad.
        pad->setParameters (slot->getOrCreateParam (0), slot->getOrCreateParam (1));
    }

    // Runs resized once all the children exist. With a slot, 50 x 200 gives the vertical layout
    // with three knobs.
    setSize (50, 200);
}

EffectPanel::~EffectPanel()
{
    // The slot is shared and may outlive the panel, so it must not keep a pointer to it.
    if (slot != nullptr)
        slot->removeChangeListener (this);
}

void EffectPanel::setSlot (PluginReferencer::Ptr newSlot)
{
    if (newSlot == nullptr)
        return;

    if (newSlot != slot)
    {
        // Must come before the assignment below, which gives up this panel's reference to the old
        // slot.
        if (slot != nullptr)
            slot->removeChangeListener (this);

        slot = newSlot;
        slot->addChangeListener (this);
        selector->setSlot (slot);
        // The switch gets its parameter when it is constructed, so a new one replaces it and takes
        // over the place and visibility of the old. refresh can't be relied on for that, since it
        // returns early while the panel isn't ready to paint.
        const auto buttonBounds = enableButton->getBounds();
        const auto buttonVisible = enableButton->isVisible();
        enableButton = std::make_unique<TW_Button> (&slot->getEffect()->enabled);
        enableButton->showPowerIconWhenNone();
        addChildComponent (*enableButton);
        enableButton->setBounds (buttonBounds);
        enableButton->setVisible (buttonVisible);
        pad->setParameters (slot->getOrCreateParam (0), slot->getOrCreateParam (1));

        for (int k = 0; k < knobs.size(); ++k)
            knobs.getUnchecked (k)->setParam (slot->params[k]);
    }

    refresh();
}

//==============================================================================
void EffectPanel::refresh()
{
    // A call that comes too early is dropped, not remembered for later.
    if (! isReadyToPaint())
        return;

    const auto loaded = slot != nullptr && slot->hasPluginInstance();
    ObjectWithParamArray* owner = loaded ? slot->getEffect() : nullptr;

    for (auto* knob : knobs)
    {
        knob->paramOwner = owner;
        knob->setEnabledByOwner (loaded);

        // The name test saves relabelling knobs that already show "-".
        if (! loaded && knob->getName() != "-")
        {
            knob->setName ("-");
            knob->updateNameLabel();
        }

        knob->refreshFromParam();
    }

    enableButton->setEnabled (loaded);
    viewButton.setEnabled (loaded);
    browseButton.setEnabled (loaded);

    resized();
    repaint();
}

int EffectPanel::getNumVisibleKnobs() const
{
    int n = 0;

    for (auto* knob : knobs)
        n += knob->isVisible() ? 1 : 0;

    return n;
}

//==============================================================================
EffectPanel::Layout EffectPanel::chooseLayout (int width, int height) noexcept
{
    // Heights of 0 and below end here too, so the division below never has a zero divisor.
    if (height < 100)
        return Layout::compact;

    // Both boundaries belong to the vertical layout: a panel twice as high as wide (each of a
    // rack's four panels at the rack's own size) shows its knobs.
    const auto q = (double) width / (double) height;
    // 50 x 200 gives 0.25 and 300 x 200 gives 1.5, both vertical; 200 x 200 gives 1.0, the pad.
    return (q <= 0.5 || q >= 1.5) ? Layout::vertical : Layout::xy;
}

// A knob counts as three quarters of the width, kept within 20 to 45, plus a gap of 4. For width
// 50 and free height 164 the side is 37.5, and 160 / 41.5 = 3.85 gives three knobs. A negative
// free height gives 0.
int EffectPanel::knobsForHeight (int width, int freeHeight) noexcept
{
    const auto knobSide = juce::jlimit (20.0, 45.0, 0.75 * width);
    return juce::jlimit (0, maxKnobs, (int) ((freeHeight - 4) / (knobSide + 4.0)));
}

// Fills the array up to k, so that a knob's position is also its macro's index; this is why knobs
// are hidden and not removed. A knob beyond the slot's parameters gets a null one. New knobs start
// hidden, and the caller places and shows them.
TW_Slider* EffectPanel::knobFor (int k)
{
    while (knobs.size() <= k)
    {
        const auto index = knobs.size();
        auto* param = slot != nullptr && index < slot->params.size() ? slot->params[index] : nullptr;
        auto* knob = knobs.add (new TW_Slider (param));
        addChildComponent (knob);
    }

    return knobs.getUnchecked (k);
}

void EffectPanel::resized()
{
    if (slot == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto before = knobs.size();

    switch (chooseLayout (w, h))
    {
        case Layout::compact:       layOutCompact (w);      break;
        case Layout::vertical:      layOutVertical (w, h);  break;
        case Layout::xy:            layOutPad (w, h);       break;
    }

    // Knobs just made have no owner or enabled state yet; refresh gives them both.
    if (knobs.size() != before)
        refresh();
}

void EffectPanel::layOutCompact (int w)
{
    selector->setBounds (2, 0, w - 4, 15);
    enableButton->setVisible (false);
    browseButton.setVisible (false);
    viewButton.setVisible (false);
    pad->setVisible (false);

    // Only the first knob stays, as a square below the selector. The others are hidden but kept,
    // so a higher panel can show them again.
    for (int k = 0; k < knobs.size(); ++k)
    {
        auto* knob = knobs.getUnchecked (k);
        knob->setVisible (k == 0);

        if (k == 0)
            knob->setBounds (0, 15, w, w);
    }
}

void EffectPanel::layOutVertical (int w, int h)
{
    pad->setVisible (false);
    selector->setBounds (2, 4, w - 4, 15);

    const auto t = selector->getBottom() + 2;
    // Three equal buttons in a row: a width of 50 gives c = 14, buttons at x = 4, 18 and 32, and a
    // height bh of 46 / 4 = 11.
    const auto c = (w - 8) / 3;
    const auto bh = selector->getWidth() / 4;

    enableButton->setBounds (4, t, c, bh);
    browseButton.setBounds (c + 4, t, c, bh);
    viewButton.setBounds (2 * c + 4, t, c, bh);

    for (auto* b : { (juce::Component*) enableButton.get(), (juce::Component*) &browseButton, (juce::Component*) &viewButton })
        b->setVisible (true);

    const auto y0 = enableButton->getBottom() + 4;
    const auto freeHeight = h - y0;
    const auto n = knobsForHeight (w, freeHeight);

    if (n > 0)
    {
        // The knobs share all of the free height, not just the side they were counted with. For
        // 164 and three knobs r is 152 / 3 = 50.67, so with y0 = 36 their tops are at 36, 90 and
        // 145.
        const auto r = (double) (freeHeight - 4 * n) / n;

        for (int k = 0; k < n; ++k)
        {
            auto* knob = knobFor (k);
            knob->setBounds (8, (int) (k * (r + 4.0) + y0), w - 16, (int) r);
            knob->setVisible (true);
        }
    }

    // Also hides every knob when n is 0.
    for (int k = n; k < knobs.size(); ++k)
        knobs.getUnchecked (k)->setVisible (false);
}

void EffectPanel::layOutPad (int w, int h)
{
    enableButton->setBounds (0, 0, 17, 17);
    enableButton->setVisible (true);
    selector->setBounds (21, 0, w / 2, 17);
    viewButton.setBounds (w - 17, 0, 17, 17);
    viewButton.setVisible (true);
    browseButton.setBounds (w - 34, 0, 17, 17);
    browseButton.setVisible (true);

    // Knobs 2 and 3 may still be showing from the vertical layout; 0 and 1 are shown again below.
    for (auto* knob : knobs)
        knob->setVisible (false);

    // Leaves 15 pixels plus a gap of 4 for a knob on the left and one below. At 200 x 200 the pad
    // is 177 x 159 at (19, 22); the lower knob has the same width and the left knob the same
    // height.
    pad->setBounds (19, 22, w - 23, h - 41);
    pad->setVisible (true);

    auto* xKnob = knobFor (0);
    xKnob->setBounds (19, h - 15, w - 23, 15);
    xKnob->setVisible (true);

    auto* yKnob = knobFor (1);
    yKnob->setBounds (0, pad->getY(), 15, h - pad->getY() - 19);
    yKnob->setVisible (true);
}

//==============================================================================
void EffectPanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    if (chooseLayout (getWidth(), getHeight()) == Layout::vertical)
        RackPainting::paintEffectPanelBackground (g, getLocalBounds(),
                                                  findColour (StyleSheet::secondaryFillColourId).withAlpha (0.7f));

    if ((bool) getProperties()[dragActiveProperty])
    {
        g.setColour (findColour (StyleSheet::accentColourId));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 6.0f, 2.0f);
    }
}

void EffectPanel::mouseDown (const juce::MouseEvent&)
{
    repaint();
}

void EffectPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Several changes of the slot in a row end in one refresh.
    if (source == slot.get())
        triggerAsyncUpdate();
}

void EffectPanel::handleAsyncUpdate()
{
    refresh();
}

//==============================================================================
bool EffectPanel::findDraggedPlugin (const SourceDetails& details, juce::PluginDescription& result) const
{
    // Used for the hover test and again for the drop, so a plug-in that has left the known list in
    // between loads nothing. The drag must carry the plug-in's identifier as a string, and result
    // is written only when true is returned.
    if (slot == nullptr || ! details.description.isString())
        return false;

    auto services = slot->getServices();

    if (services == nullptr)
        return false;

    if (auto found = NativeEffectList::findTypeForIdentifierString (services->getKnownPluginList(),
                                                                   details.description.toString()))
    {
        result = *found;
        return true;
    }

    return false;
}

bool EffectPanel::isInterestedInDragSource (const SourceDetails& details)
{
    juce::PluginDescription unused;
    return findDraggedPlugin (details, unused);
}

void EffectPanel::itemDragEnter (const SourceDetails&)
{
    getProperties().set (dragActiveProperty, true);
    repaint();
}

void EffectPanel::itemDragExit (const SourceDetails&)
{
    getProperties().set (dragActiveProperty, false);
    repaint();
}

void EffectPanel::itemDropped (const SourceDetails& details)
{
    juce::PluginDescription description;

    // Success implies a slot, so the next line needs no null test of its own.
    if (findDraggedPlugin (details, description))
        slot->setPluginDescription (description, false);

    // The frame goes whether or not the plug-in was found.
    getProperties().set (dragActiveProperty, false);
    repaint();
}
