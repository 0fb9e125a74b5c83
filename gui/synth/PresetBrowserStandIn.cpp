/*
 * Lists the processor's preset names and has it load the one clicked. The names are copied when
 * the component becomes visible, and both drawing and clicks index that copy. Presets added while
 * it is showing therefore appear only after it is hidden and shown again.
 */
#include "gui/synth/PresetBrowserStandIn.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/look/StyleSheet.h"

PresetBrowserStandIn::PresetBrowserStandIn (InternalPlugin* p)
    : processor (p)
{
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);
}

void PresetBrowserStandIn::visibilityChanged()
{
    if (isVisible() && processor != nullptr)
    {
        names = processor->getPresetNameList();
        // The list box has to be told when the row count may have changed.
        list.updateContent();
    }
}

void PresetBrowserStandIn::resized()
{
    // The list starts at y 26, below the title, which paint draws from y 1 to 21.
    list.setBounds (getLocalBounds().reduced (8).withTrimmedTop (18));
}

void PresetBrowserStandIn::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (findColour (StyleSheet::panelFillColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (StyleSheet::lightPanelColourId));
    g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
    g.drawText (names.isEmpty() ? "PRESETS (NONE INSTALLED)" : "PRESETS", area.withHeight (20.0f).reduced (10.0f, 0.0f),
                juce::Justification::centred);
}

void PresetBrowserStandIn::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (findColour (StyleSheet::accentColourId).withAlpha (0.25f));

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    // A row past the last name draws as empty text, since StringArray returns an empty string for
    // an index out of range.
    g.drawText (names[row], 8, 0, width - 16, height, juce::Justification::centredLeft);
}

void PresetBrowserStandIn::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (processor != nullptr && juce::isPositiveAndBelow (row, names.size()))
        processor->loadPresetByName (names[row], true);
}
