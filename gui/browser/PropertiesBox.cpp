/*
 * Shows one line about the picked record and acts on its load button. setItem() stores the record
 * and decides whether the button shows, paint() draws the text from describe(), and a click
 * follows the kind of the current search: a preset is loaded by name, while a linked file is used
 * from disk or downloaded first. onLoaded tells the owner that something was handed to the
 * processor.
 */
#include "gui/browser/PropertiesBox.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/look/StyleSheet.h"

namespace
{
    // The first name that is present wins, even if its value is empty, so the order of the names
    // is their priority.
    juce::String firstOf (const juce::ValueTree& record, std::initializer_list<const char*> names)
    {
        for (auto* n : names)
            if (record.hasProperty (n))
                return record[n].toString();

        return {};
    }
}

PropertiesBox::PropertiesBox (InternalPlugin* p)
    : processor (p)
{
    addAndMakeVisible (loadButton);
    loadButton.setVisible (false);
    loadButton.addListener (this);
}

PropertiesBox::~PropertiesBox()
{
    loadButton.removeListener (this);
}

bool PropertiesBox::isLoadable (const juce::ValueTree& record)
{
    return record.hasProperty ("preset_name") || record.hasProperty ("presetName") || record.hasProperty ("title")
        || record.getType().toString() == "preset";
}

juce::String PropertiesBox::describe (const juce::ValueTree& record)
{
    const auto title = firstOf (record, { "preset_name", "presetName", "title", "name", "pack_name" });
    auto pack = record["pack"].toString();

    // A record without a pack of its own takes the name of its parent tree. A record with no
    // parent gets an invalid tree here, which has no properties, so the pack stays empty.
    if (pack.isEmpty() && record.getParent().hasProperty ("name"))
        pack = record.getParent()["name"].toString();

    const auto author = firstOf (record, { "producer", "artist", "user" });
    auto text = title;

    if (pack.isNotEmpty())
        text << "     Pack: " << pack;

    if (author.isNotEmpty())
        text << "     By: " << author;

    return text;
}

void PropertiesBox::setItem (const juce::ValueTree& record)
{
    item = record;
    loadButton.setVisible (record.isValid() && isLoadable (record));
    resized();
    repaint();
}

void PropertiesBox::resized()
{
    // In a box 530 by 40 the button covers x = 420 to 520 and is 30 high. The text in paint() then
    // ends at 415, just short of it.
    loadButton.setBounds (getWidth() - 110, 5, 100, juce::jmax (0, getHeight() - 10));
}

void PropertiesBox::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::backgroundColourId).brighter (0.04f));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.2f));
    g.drawHorizontalLine (0, 0.0f, (float) w);

    if (item.getNumProperties() == 0)
        return;

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    g.drawText (describe (item), 15, 0, loadButton.isVisible() ? w - 130 : w - 30, h, juce::Justification::centredLeft, true);
}

void PropertiesBox::buttonClicked (juce::Button*)
{
    auto* p = processor.get();

    if (p == nullptr || ! item.isValid())
        return;

    // Read at the click, not when the record was picked. Kinds other than 2 and 0 do nothing.
    const auto kind = library.getWebClient().getCurrentSearch().kind;

    if (kind == 2)
    {
        const auto name = firstOf (item, { "preset_name", "presetName", "name" });
        p->loadPresetByName (name, true);

        if (onLoaded != nullptr)
            onLoaded();
    }
    else if (kind == 0 && (item.hasProperty ("download_link") || item.hasProperty ("preview_link")))
    {
        // An owned item uses its full download, any other its preview.
        const auto address = (bool) item.getProperty ("owned", false) ? item["download_link"].toString()
                                                                      : item["preview_link"].toString();
        const auto path = API_Adaptor::getLocalFileForUrl (juce::URL (address), false);

        if (path.isNotEmpty() && juce::File (path).existsAsFile())
        {
            BrowserLibrary::sampleFileChosen (*p, path);

            if (onLoaded != nullptr)
                onLoaded();
        }
        else if (address.isNotEmpty())
        {
            // onLoaded is not called here, so the page stays open during the download. Once the
            // file exists at the local path, another click takes the branch above.
            library.getWebClient().downloadFile (juce::URL (address));
        }
    }
}
