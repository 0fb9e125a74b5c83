/*
 * Passes its own explicit colours down two levels of child components whenever they change.
 */
#include "gui/editor/TW_AudioDevSelector.h"

#include "gui/look/StyleSheet.h"

TW_AudioDevSelector::TW_AudioDevSelector (juce::AudioDeviceManager& manager)
    : juce::AudioDeviceSelectorComponent (manager, 0, 16, 0, 16, true, true, true, false)
{
}

void TW_AudioDevSelector::colourChanged()
{
    for (auto* child : getChildren())
    {
        copyAllExplicitColoursTo (*child);
        // Set after the copy, which would otherwise overwrite it with the selector's own thumb
        // colour, if it has one.
        child->setColour (juce::Slider::thumbColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));

        for (auto* grandChild : child->getChildren())
        {
            copyAllExplicitColoursTo (*grandChild);
            grandChild->setColour (juce::Slider::thumbColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
        }
    }
}
