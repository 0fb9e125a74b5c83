/*
 * Shows one slot of a chain as a row that follows what the slot holds. refresh hides the row and
 * drops its editor when the slot is empty, then calls resized, which places the controls and
 * chooses the content: a native effect's own editor, or knobs for the parameters of a hosted
 * plug-in. A row with an editor enters itself in a shared list, through which releaseEditorsOf
 * takes down the row editors of one processor. Everything here belongs to the message thread.
 */
#include "gui/racks/EffectRowUI.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/hosting/PluginWindow.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/EffectMenu.h"
#include "gui/racks/PresetWindows.h"
#include "gui/racks/RackIcons.h"

namespace
{
    // Holds only the rows that show an editor, made on first use. The entries are plain pointers,
    // so a row must leave the list before it is destroyed, which the destructor and dropContent
    // see to.
    juce::Array<EffectRowUI*>& liveEffectRows()
    {
        static juce::Array<EffectRowUI*> rows;
        return rows;
    }

    constexpr int automationWidth = 250;
}

//==============================================================================
EffectRowUI::EffectRowUI (PluginReferencer::Ptr slotToShow)
    : PluginRow ("Effect", slotToShow),
      slotPointer (slotToShow.get())
{
    // Null without a slot; the meter, the mix slider and the switch are then made without a
    // processor or parameter.
    auto* fx = slot != nullptr ? slot->getEffect() : nullptr;

    meter = std::make_unique<AudioLevelIndicator> (fx, "name");
    presets = std::make_unique<PresetsComboBox> (slotToShow);
    mixSlider = std::make_unique<TW_Slider> (fx != nullptr ? &fx->mix : nullptr);
    mixSlider->setName ("%");

    auto* enable = new TW_Button (fx != nullptr ? &fx->enabled : nullptr);
    enable->setName ("enable");
    enable->showPowerIconWhenNone();
    enable->setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::goldenrodColourId).withAlpha (0.0f));
    enable->setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::goldenrodColourId).withAlpha (0.75f));
    // The card owns the button from here on, through its cornerChild pointer.
    setCornerChild (enable);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setOpaque (false);
    setName ("Effect");

    if (slot != nullptr && slot->hasPluginInstance())
        setComponentID ("Effect" + juce::String (slot->getSlotNumber()));

    const auto setUpButton = [this] (juce::DrawableButton& b, int edges, const juce::String& tip)
    {
        b.addListener (this);
        b.setWantsKeyboardFocus (false);
        b.setConnectedEdges (edges);
        b.setTooltip (tip);
        // Added hidden: resized decides which buttons show.
        addChildComponent (b);
    };

    constexpr int allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                           | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
    constexpr int sides = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;

    loadButton.setButtonText ("load");
    setUpButton (loadButton, allEdges, "Load\nLoad a sample, or manage the library");
    {
        // DrawableButton makes its own copies of the images, so these may go at the end of the
        // block. The second icon shows in the toggled state, which stands for a loaded slot, where
        // a click empties the slot.
        auto normal = RackIcons::copyOf (64);
        auto on = RackIcons::copyOf (24);
        loadButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }

    viewButton.setButtonText ("viewUI");
    setUpButton (viewButton, allEdges, "View Plugin\nView the UI");
    RackIcons::setImages (viewButton, 40);
    viewButton.setAlwaysOnTop (true);

    setUpButton (automationButton, sides, "Automation Control");
    automationButton.setClickingTogglesState (true);
    RackIcons::setImages (automationButton, 87);

    setUpButton (saveButton, sides, "save preset");
    RackIcons::setImages (saveButton, 20);

    setUpButton (browseButton, juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom, "browse presets");
    RackIcons::setImages (browseButton, 78);

    meter->setWantsKeyboardFocus (false);
    addAndMakeVisible (*meter);
    addChildComponent (*presets);
    addAndMakeVisible (*mixSlider);

    expandedWidth = 250;
    // Must come after the children are made, since it lays the row out; a native effect already
    // gets its editor here.
    refresh();
}

EffectRowUI::~EffectRowUI()
{
    liveEffectRows().removeAllInstancesOf (this);
    // Deletes the editor while the row's other members and its slot reference still exist.
    content = nullptr;
}

//==============================================================================
int EffectRowUI::getNumLiveRows()
{
    return liveEffectRows().size();
}

void EffectRowUI::refreshRowsFor (InternalPlugin* processor)
{
    auto& rows = liveEffectRows();

    // Runs backwards because dropContent takes the row out of this list, and refresh may append it
    // again with an editor for the next instance. Neither disturbs the indices still to come. Rows
    // are matched by the processor their editor was made for, not by what the slot holds now.
    for (int i = rows.size(); --i >= 0;)
    {
        auto* row = rows[i];

        if (row == nullptr || row->contentProcessor != processor)
            continue;

        // The slot is already empty or holds the next instance: only the editor goes.
        row->dropContent();
        row->loadButton.setToggleState (row->slot != nullptr && row->slot->hasPluginInstance(), juce::dontSendNotification);
        row->refresh();
    }
}

// The editor, contentProcessor and the entry in the live list go together, so a listed row always
// has an editor to drop. Calling this on a row without an editor changes nothing, which lets
// refresh do so for each empty slot.
void EffectRowUI::dropContent()
{
    if (content != nullptr)
    {
        removeChildComponent (content.get());
        content = nullptr;
    }

    contentProcessor = nullptr;
    liveEffectRows().removeAllInstancesOf (this);
}

//==============================================================================
void EffectRowUI::refresh()
{
    if (slot == nullptr)
        return;

    auto* fx = slot->getEffect();
    meter->setProcessor (fx);

    const auto loaded = slot->hasPluginInstance();

    // A shown editor whose processor left the slot goes at once.
    if (content != nullptr && contentProcessor != fx->getNativeProcessor())
        dropContent();

    if (loaded)
    {
        // The chain list listens for visibility changes and makes room for the row.
        setVisible (true);
    }
    else
    {
        dropContent();
        automationButton.setToggleState (false, juce::dontSendNotification);
        // The chain list hears of this as well and moves the rows below up.
        setVisible (false);
        setName ("Effect");
    }

    loadButton.setToggleState (loaded, juce::dontSendNotification);
    // Called directly because the row's size may be unchanged; for a newly filled slot this is the
    // step that makes the editor or the knobs.
    resized();
}

void EffectRowUI::removeEffect()
{
    if (slot != nullptr && slot->hasPluginInstance())
        slot->clearEffect();

    loadButton.setToggleState (false, juce::dontSendNotification);
    refresh();
}

//==============================================================================
int EffectRowUI::columnsFor (int numParams, int width, int height) noexcept
{
    // A cell is half the height less 25, for two rows of knobs. At height 130 a cell is 40, so 250
    // wide has room for 220 / 40 = 5 columns, but six parameters ask for only 6 / 2 + 1 = 4.
    // Heights below 52 leave no cell and give 0, which also guards the division.
    const auto cell = height / 2 - 25;

    if (cell <= 0 || numParams <= 0)
        return 0;

    return juce::jmax (0, juce::jmin (numParams / 2 + 1, (width - 30) / cell));
}

juce::Rectangle<int> EffectRowUI::knobBounds (int i, int columns, int height) noexcept
{
    // Knobs run from left to right, then down; columns must not be 0. With 4 columns and height
    // 130, knob 5 is in column 1 of row 1: x = 40 + 25 = 65, y = 50 + 35 = 85, size 35 x 25. Each
    // group of four columns is set off by 5 more pixels.
    const auto column = i % columns, row = i / columns;
    return { (column / 4) * 5 + (height / 2 - 25) * column + 25,
             row * (height / 2 - 15) + 35,
             juce::jmax (0, height / 2 - 30),
             juce::jmax (0, height / 2 - 40) };
}

void EffectRowUI::hideKnobs()
{
    for (auto* knob : parameterSliders)
        knob->setVisible (false);
}

void EffectRowUI::layOutNative (InternalPlugin& native)
{
    if (content == nullptr)
    {
        content.reset (native.createProcessorUI());

        // Without an editor nothing is registered, and the next layout asks the processor again.
        if (content == nullptr)
            return;

        // Done before setSize below: the resized it triggers must find the editor in place, so
        // that it fits that editor into the row and doesn't make a second one.
        contentProcessor = &native;
        liveEffectRows().addIfNotAlreadyThere (this);
        content->setFocusContainerType (FocusContainerType::focusContainer);
        content->setWantsKeyboardFocus (true);

        // Hands down just the colours set on the row itself, because findColour doesn't look at
        // parent components by default.
        for (int id = StyleSheet::firstColourId; id <= StyleSheet::lastColourId; ++id)
            if (isColourSpecified (id))
                content->setColour (id, findColour (id));

        const auto ew = content->getWidth(), eh = content->getHeight();
        constrainer.setSizeLimits ((int) (0.7 * ew), (int) (0.7 * eh), 2 * ew, 2 * ew);
        // An editor 400 wide gives a row of 420; from 430 up the row stays at 450.
        expandedWidth = juce::jmin (ew + 20, 450);
        addAndMakeVisible (*content);
        content->setTopLeftPosition (20, 22);
        setSize (expandedWidth, eh + 20);     // lays the row out again
        return;
    }

    if (getWidth() > 20)
        content->setBounds (20, 22, getWidth() - 40, getHeight() - 30);

    // Knobs may be left over from a hosted plug-in that was in the slot before.
    hideKnobs();
}

void EffectRowUI::layOutHosted (juce::AudioPluginInstance& instance, int w, int h)
{
    const auto numParams = instance.getParameters().size();
    const auto columns = columnsFor (numParams, w, h);

    if (numParams == 0)
        return;

    // Two rows at most: for six parameters, 4 columns show all six and 2 columns show the first
    // four.
    const auto shown = juce::jmin (2 * columns, numParams);
    auto* fx = slot->getEffect();

    for (int i = 0; i < shown; ++i)
    {
        // Knobs are added in order, so a knob's position is also its parameter's index.
        while (parameterSliders.size() <= i)
        {
            auto* param = fx->getOrCreateParam (parameterSliders.size());
            auto* knob = parameterSliders.add (new TW_Slider (param));
            // After the add, the new knob's index is size() - 1. The name is asked for with at
            // most ten characters.
            knob->setName (instance.getParameters()[parameterSliders.size() - 1]->getName (10));
            knob->updateNameLabel();
            addChildComponent (knob);
        }

        auto* knob = parameterSliders.getUnchecked (i);
        knob->setBounds (knobBounds (i, columns, h));
        knob->setVisible (true);
    }

    // When the row shrinks, the surplus knobs are hidden and kept for when it grows again.
    for (int i = shown; i < parameterSliders.size(); ++i)
        parameterSliders.getUnchecked (i)->setVisible (false);
}

// Works in two stages: first the content that suits the slot's state, then the load and view
// buttons, whose bounds from the second stage are the final ones. With an effect and a width of
// 300, the load button ends up at x = 283 and the view button at x = 268.
void EffectRowUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    auto* fx = slot != nullptr ? slot->getEffect() : nullptr;
    auto* instance = fx != nullptr ? fx->getInstance() : nullptr;

    // Hidden first, then shown again only for a loaded effect in a row wider than 140.
    presets->setVisible (false);
    saveButton.setVisible (false);
    browseButton.setVisible (false);

    if (instance != nullptr)
    {
        const auto description = instance->getPluginDescription();
        setComponentID ("Effect" + juce::String (fx->getSlotIndex()) + fx->getEffectName());

        if (w > 50)
        {
            if (w > 140)
            {
                // The preset box is centred with its two buttons right after it: at width 300 they
                // start at x = 100, 200 and 217.
                presets->setBounds (w / 2 - 50, 3, 100, 17);
                saveButton.setBounds (presets->getRight(), 3, 17, 17);
                browseButton.setBounds (saveButton.getRight(), 3, 17, 17);

                for (auto* c : { (juce::Component*) presets.get(), (juce::Component*) &saveButton, (juce::Component*) &browseButton })
                    c->setVisible (true);
            }

            automationButton.setVisible (false);
            automationButton.setBounds (viewButton.getX(), viewButton.getBottom(), 15, 15);
        }

        // The effect's own editor needs both a native processor and the category "Native";
        // anything else gets knobs if the row is wider than 50.
        if (auto* native = fx->getNativeProcessor(); native != nullptr && description.category == "Native")
        {
            // layOutNative may resize the row when it makes the editor, and w and h were read
            // before that. The flag lets this call stop instead of placing the controls by the old
            // size.
            const auto hadContent = content != nullptr;
            layOutNative (*native);

            if (! hadContent && content != nullptr)
                return;     // setSize laid the row out with its editor
        }
        else if (w > 50)
        {
            layOutHosted (*instance, w, h);
        }
    }
    else if (w < 51)
    {
        viewButton.setVisible (false);
        loadButton.setVisible (false);
        hideKnobs();
    }
    else
    {
        loadButton.setBounds (w / 2 - 10, h / 2 - 10, 20, 20);
        loadButton.setVisible (true);
        viewButton.setVisible (false);
        automationButton.setVisible (false);
        hideKnobs();
        repaint();
    }

    if (w < 51)
    {
        viewButton.setVisible (false);
        loadButton.setVisible (false);
    }
    else if (instance != nullptr)
    {
        loadButton.setVisible (true);
        loadButton.setToggleState (true, juce::dontSendNotification);
        loadButton.setBounds (w - 17, 2, 15, 15);
        viewButton.setBounds (loadButton.getX() - 15, 2, 15, 15);
        viewButton.setVisible (true);
    }
    else
    {
        loadButton.setBounds (w / 2 - 15, h / 2 - 17, 30, 30);
        viewButton.setVisible (false);
        automationButton.setVisible (false);
    }

    // At height 200 the slider runs from 20 to 145 and the meter below it from 150 to 190; in a
    // row under 75 high the slider shrinks to nothing.
    mixSlider->setBounds (w - 17, 20, 15, juce::jmax (0, h - 75));
    DynamicControl::resized();
    meter->setBounds (w - 15, h - 50, 10, 40);
}

//==============================================================================
void EffectRowUI::buttonClicked (juce::Button* b)
{
    if (slot == nullptr)
        return;

    auto* fx = slot->getEffect();

    if (b == &loadButton)
    {
        // The button has two roles: it empties a filled slot and opens the effect menu for an
        // empty one. The menu returns before anything is chosen, so there is nothing to refresh in
        // that case.
        if (slot->hasPluginInstance())
        {
            slot->clearEffect();
            loadButton.setToggleState (false, juce::dontSendNotification);
            refresh();
        }
        else
        {
            EffectMenu::show (slot, loadButton);
        }
    }
    else if (b == &viewButton)
    {
        if (auto* instance = fx->getInstance())
            PluginWindow::getWindowFor (instance, PluginWindow::normal);
    }
    else if (b == &automationButton)
    {
        setSize (getWidth() + (automationButton.getToggleState() ? automationWidth : -automationWidth), getHeight());
    }
    else if (b == &saveButton)
    {
        // Presets are offered for native processors only; for other effects no panel opens.
        if (auto* native = fx->getNativeProcessor())
            PresetWindows::openSavePanel (*native, 1.25f);

        resized();
    }
    else if (b == &browseButton)
    {
        if (auto* native = fx->getNativeProcessor())
            PresetWindows::openBrowser (*native, 1.25f);
    }
}

bool EffectRowUI::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only the row's own focus counts, so Delete typed into a child, such as a text field in the
    // editor, doesn't empty the slot. Returning false passes the key on.
    if (hasKeyboardFocus (false) && (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey))
    {
        removeEffect();     // clears the slot; the row itself stays (hidden until the slot is filled)
        return true;
    }

    return false;
}

juce::String EffectRowUI::getTooltip()
{
    // The editor's tooltip comes first if it has one to give. With no editor the cast gives null,
    // and the general text is used.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (content.get()))
        return client->getTooltip();

    return "Effect Control\nAdd an effect here";
}

//==============================================================================
void releaseEditorsOf (InternalPlugin& processor)
{
    // Rows live on the message thread, and so does every change of a slot's instance. The
    // preset pages the racks opened for the processor go with its editors.
    jassert (MessageThread::isCurrent());

    // The jassert does nothing in release builds, so the thread is tested again; on any other
    // thread the call leaves rows and preset pages as they are.
    if (MessageThread::isCurrent())
    {
        EffectRowUI::refreshRowsFor (&processor);
        PresetWindows::closeAllFor (processor);
    }
}
