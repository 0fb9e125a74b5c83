/*
 * Shows a processor's MIDI sources as a column of icon buttons beside one curve editor that they
 * share. rebuild creates the buttons and starts with the first source; selectSource then swaps the
 * editor's curve and publishes the choice in the shared data. The toggles are derived from the
 * selected source's type, not from the clicks. Collapsing hides the controls without deleting
 * them, so the selection survives.
 */
#include "gui/racks/MidiModPanel.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/graphs/CurveEditor.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/PanelButtons.h"
#include "gui/racks/RackIcons.h"

namespace
{
    // Source i uses icon 70 + i, so the six names take icons 70 to 75.
    constexpr int firstSourceIcon = 70;
}

MidiModPanel::MidiModPanel (InternalPlugin* processorToShow)
    : ModSourcePanel (processorToShow, { "MidiModPanel", ">>", "<<", "linkMidi", "Link this MIDI mod to a slider or knob" })
{
}

MidiModPanel::~MidiModPanel() = default;

// The order matters: a name's position is also its icon offset, its index in the MIDI list and the
// type number that refreshSourceToggles compares with.
const juce::StringArray& MidiModPanel::getSourceNames()
{
    static const juce::StringArray names { "Velocity", "Aftertouch", "MPE X", "MPE Y", "Note", "Release" };
    return names;
}

//==============================================================================
void MidiModPanel::rebuild()
{
    if (processor == nullptr)
        return;

    const auto list = processor->modulation.getMods (ModulationLists::midiList);

    if (list.size() == sourceButtons.size())
        return;

    // The editor works on a curve inside the selected source, so it is dropped before the pointer
    // to that source is cleared.
    curveEditor = nullptr;
    sourceButtons.clear();
    selected = nullptr;

    if (list.isEmpty())
        return;

    auto* first = dynamic_cast<MidiMod*> (list.getFirst().get());

    if (first == nullptr)
        return;

    selected = first;
    curveEditor = std::make_unique<CurveEditor> (&first->curve);
    addAndMakeVisible (*curveEditor);

    const auto& names = getSourceNames();

    // The buttons follow the six names and not the list, so the size check above ends later calls
    // early once the processor has six MIDI sources.
    for (int i = 0; i < names.size(); ++i)
    {
        auto* button = sourceButtons.add (new juce::DrawableButton (names[i], juce::DrawableButton::ImageFitted));
        auto off = RackIcons::painted (firstSourceIcon + i, StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.6f));
        auto on = RackIcons::painted (firstSourceIcon + i, StyleSheet::fixedColour (*this, StyleSheet::midiSourceColourId));
        // DrawableButton makes its own copies of the images, so the local ones may go at the end
        // of each pass. The fifth argument is the image for the toggled-on state.
        button->setImages (off.get(), nullptr, nullptr, nullptr, on.get());
        button->setClickingTogglesState (true);
        button->setTooltip (names[i] + " Modulation Source");
        button->setWantsKeyboardFocus (false);
        // Only the icon's colour marks the active source; without this the button would also fill
        // its background when on.
        button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        button->onClick = [this, i] { selectSource (i); };
        addAndMakeVisible (button);
    }

    refreshSourceToggles();
    resized();
}

void MidiModPanel::refreshSourceToggles()
{
    // Type -1 matches no button, so without a selection they are all off.
    const auto type = selected != nullptr ? selected->getMidiType() : -1;

    for (int i = 0; i < sourceButtons.size(); ++i)
        sourceButtons.getUnchecked (i)->setToggleState (i == type, juce::dontSendNotification);
}

void MidiModPanel::selectSource (int index)
{
    if (processor != nullptr)
    {
        if (auto* source = dynamic_cast<MidiMod*> (processor->modulation.getMod (index, ModulationLists::midiList).get()))
        {
            selected = source;

            if (curveEditor != nullptr)
                curveEditor->setCurve (&source->curve);

            sharedData->setSelectedMod (source);
        }
    }

    // Runs even when no source was found, because the click has already flipped its button.
    // Pressing the active source would otherwise switch its button off, and a failed choice would
    // leave two lit.
    refreshSourceToggles();
    refreshLinkButton();
}

//==============================================================================
void MidiModPanel::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (collapsed)
    {
        collapseButton.setBounds (w - 18, 2, 16, 16);

        if (curveEditor != nullptr)
            curveEditor->setVisible (false);

        for (auto* b : sourceButtons)
            b->setVisible (false);

        linkButton.setVisible (false);
        return;
    }

    collapseButton.setBounds (w - 19, 2, 17, 17);
    linkButton.setBounds (2, 2, 16, 16);
    refreshLinkButton();

    // Until rebuild has found a source there is nothing more to place; rebuild calls this method
    // again once the buttons exist.
    if (selected == nullptr || sourceButtons.isEmpty())
        return;

    // The height is shared by six cells below a 30 px header. At 200 x 244 the area is 192 x 210,
    // so cell and side are 35: button 2 sits at (6, 102) with a size of 31 x 31, and the editor
    // starts at x = 43 and is 149 wide. The jmax calls keep sizes from going negative in a small
    // panel.
    const juce::Rectangle<int> area (4, 30, juce::jmax (0, w - 8), juce::jmax (0, h - 34));
    const auto cell = area.getHeight() / 6;
    const auto side = juce::jmin (area.getWidth(), cell);

    for (int i = 0; i < sourceButtons.size(); ++i)
    {
        sourceButtons.getUnchecked (i)->setBounds (6, 32 + i * cell, juce::jmax (0, side - 4), juce::jmax (0, cell - 4));
        sourceButtons.getUnchecked (i)->setVisible (true);
    }

    if (curveEditor != nullptr)
    {
        curveEditor->setBounds (side + 8, 34, juce::jmax (0, w - side - 16), juce::jmax (0, h - 42));
        curveEditor->setVisible (true);
    }
}

//==============================================================================
void MidiModPanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    PanelButtons::paintPanel (g, *this, "MIDI", collapsed, 0.25f, -1.0f, collapsed ? 0.5f : 0.6f,
                              { 2, 2, getWidth() - 4, juce::jmin (getHeight(), 20) - 4 });
}

//==============================================================================
bool MidiModPanel::ownsSource (const AutoMod& source) const
{
    // Only the selected source counts as owned, not the other five.
    return selected.get() == &source;
}

bool MidiModPanel::refusesTarget (juce::Component& slider, const AutoMod& source) const
{
    // The selected source cannot be linked to a control at any depth inside this panel, which
    // includes the curve editor's children.
    return &source == selected.get() && isParentOf (&slider);
}

void MidiModPanel::globalMouseDown (const juce::MouseEvent& e)
{
    // Presses in an open panel need nothing here, since the source buttons act through onClick.
    if (collapsed && e.originalComponent != &collapseButton && isShowing())
        setCollapsed (false);
}
