/*
 * Copies the preset names once, at construction, and paints them as 16-pixel rows until the next
 * would not fit: 380 usable pixels hold 23. Without a processor the page stays blank.
 */
#include "library/PresetBrowserLayout.h"

#include "framework/processor/InternalPlugin.h"

PresetBrowserLayout::PresetBrowserLayout (InternalPlugin* processor)
{
    if (processor != nullptr)
        names = processor->getPresetNameList();

    setSize (600, 400);
}

void PresetBrowserLayout::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    auto area = getLocalBounds().reduced (10);

    for (const auto& name : names)
    {
        if (area.getHeight() < 16)
            break;

        g.drawText (name, area.removeFromTop (16), juce::Justification::centredLeft, true);
    }
}
