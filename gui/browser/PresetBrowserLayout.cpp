/*
 * Stacks a search page above a properties box. A valid record given to showProperties() fills the
 * box and opens it along the bottom; an invalid one closes it and gives the space back to the
 * search. After a load the box calls onLoaded, which hides the enclosing settings window, or the
 * page itself when it has none.
 */
#include "gui/browser/PresetBrowserLayout.h"

#include "gui/browser/PropertiesBox.h"
#include "gui/browser/SearchLayout.h"
#include "gui/look/StyleSheet.h"
#include "gui/windows/SettingsWindow.h"

PresetBrowserLayout::PresetBrowserLayout (InternalPlugin* processor)
{
    setName ("PresetBrowserLayout");
    searchLayout = std::make_unique<SearchLayout> (processor);
    propertiesBox = std::make_unique<PropertiesBox> (processor);
    propertiesBox->onLoaded = [this] { hidePage(); };

    addAndMakeVisible (*searchLayout);
    addChildComponent (*propertiesBox);
    setRepaintsOnMouseActivity (true);
    setSize (550, 600);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    propertiesBox->onLoaded = nullptr;
}

void PresetBrowserLayout::showProperties (const juce::ValueTree& record)
{
    if (record.isValid())
    {
        propertiesBox->setItem (record);
        propertiesBox->setVisible (true);
    }
    else
    {
        propertiesBox->setItem ({});
        propertiesBox->setVisible (false);
    }

    // Showing or hiding a child does not resize this page, so the split is worked out again here.
    resized();
}

void PresetBrowserLayout::hidePage()
{
    if (auto* frame = findParentComponentOfClass<SettingsWindow>())
        frame->setVisible (false);
    else
        setVisible (false);
}

void PresetBrowserLayout::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void PresetBrowserLayout::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (propertiesBox->isVisible())
    {
        // At 550 by 600 the search gets 530 by 540 and the box starts at y = 550, ending 10 pixels
        // above the edge.
        searchLayout->setBounds (10, 10, w - 20, h - 60);
        propertiesBox->setBounds (10, h - 50, w - 20, 40);
    }
    else
    {
        searchLayout->setBounds (10, 10, w - 20, h - 20);
        propertiesBox->setBounds (10, h, w - 20, 0);
    }
}

void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
}
