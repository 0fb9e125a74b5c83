/*
 * Draws one record as a row with a label, tags and a highlight, and lets it be dragged as text.
 * The mouse handlers and the timer share fadeCounter: entering holds it at 0, leaving lets the
 * timer count it up, and paint() turns it into brightness. The owner sets index and selected
 * directly, and paint() reads both for the row's shade.
 */
#include "gui/browser/PresetItem.h"

#include "gui/look/StyleSheet.h"

PresetItem::PresetItem (const juce::ValueTree& record)
    : item (record)
{
}

PresetItem::~PresetItem()
{
    stopTimer();
}

void PresetItem::setItem (const juce::ValueTree& record)
{
    // A record with equal contents leaves the held tree in place and saves a repaint.
    if (record.isEquivalentTo (item))
        return;

    item = record;
    repaint();
}

juce::String PresetItem::getLabel() const
{
    return item.hasProperty ("title") ? item["title"].toString() : item["name"].toString();
}

juce::String PresetItem::getDragDescription() const
{
    // A missing property reads as an empty string, so absent and empty entries are both passed
    // over. getLabel() differs: there a "title" that is present wins even when it is empty.
    for (auto* p : { "path", "download_link", "preview_link" })
        if (const auto text = item[p].toString(); text.isNotEmpty())
            return text;

    return {};
}

//==============================================================================
void PresetItem::mouseEnter (const juce::MouseEvent&)
{
    fadeCounter = 0;
    stopTimer();
    repaint();
}

void PresetItem::mouseExit (const juce::MouseEvent&)
{
    fadeCounter = 0;
    // Twenty frames of 25 ms make the half second of the fade.
    startTimer (frameIntervalMs);
}

void PresetItem::mouseDown (const juce::MouseEvent&)
{
    repaint();
}

void PresetItem::timerCallback()
{
    if (fadeCounter < fadeFrames)
    {
        ++fadeCounter;
        repaint();
    }
    else
    {
        stopTimer();
    }
}

void PresetItem::mouseDrag (const juce::MouseEvent& e)
{
    // Mouse drag events keep coming during a drag, so the second test stops a new one from
    // starting each time. A move of 9 pixels is still no drag; 10 is.
    if (e.getDistanceFromDragStart() <= dragThreshold || isDragAndDropActive())
        return;

    const auto image = makeDragImage();
    startDragging (getDragDescription(), this, juce::ScaledImage (image), true);
}

juce::Image PresetItem::makeDragImage()
{
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    juce::Graphics g (image);
    g.setColour (findColour (StyleSheet::secondaryFillColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, 198.0f, 18.0f, 4.0f);
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    g.drawText (getLabel(), 4, 0, 192, 20, juce::Justification::centredLeft, true);
    g.setColour (findColour (StyleSheet::strokeColourId));
    g.drawRect (0, 0, 200, 20, 1);
    return image;
}

//==============================================================================
void PresetItem::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (w < 30 || h < 10)
        return;

    shiftColoursFromParent();
    auto background = findColour (StyleSheet::secondaryFillColourId);
    background = background.withBrightness (background.getBrightness() * 0.75f);

    if (selected)
        background = background.withMultipliedBrightness (2.0f);

    // The fade runs from the hover brightness down to the plain one: factor 1.5 at frame 0, 1.25
    // at frame 10 and 1.0 at frame 20, so there is no jump at either end.
    if (isMouseOver (true))
        background = background.withMultipliedBrightness (1.5f);
    else if (fadeCounter < fadeFrames)
        background = background.withMultipliedBrightness (1.5f - 0.5f * (float) fadeCounter / (float) fadeFrames);

    if (index % 2 == 0)
        background = background.withMultipliedBrightness (0.75f);

    g.fillAll (background);

    const auto text = findColour (StyleSheet::textColourId);
    g.setColour (text);
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    auto labelArea = juce::Rectangle<int> (4, 0, w - 134, h);

    const auto asset = item.getChildWithName ("asset");

    // The icon marks a record whose only preview link sits in its "asset" child. In a 20-pixel row
    // it is 12 pixels square and the label moves to x = 20, but its right edge stays at w - 130 as
    // without the icon.
    if (! item.hasProperty ("path") && ! item.hasProperty ("preview_link") && asset.hasProperty ("preview_link")
        && StyleSheet::getDefault() != nullptr)
    {
        auto icon = StyleSheet::getDefault()->getIconPath (42);
        icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> (4.0f, 4.0f, (float) (h - 8), (float) (h - 8)), true));
        g.setColour (text.withAlpha (0.5f));
        g.strokePath (icon, juce::PathStrokeType (1.0f));
        g.setColour (text);
        labelArea = { h, 0, w - 130 - (h - 8) - 8, h };
    }

    g.drawText (getLabel(), labelArea, juce::Justification::centredLeft, true);

    // Tags from the right, the last one first, until they would reach x = 120.
    juce::StringArray tags;
    tags.addTokens (item["tags"].toString(), ",", "\"");
    const auto font = StyleSheet::makeKernedFont (10.0f);
    g.setFont (font);
    auto x = w - 4;

    // x is the left edge of the free space. In a row 300 wide it starts at 296; a tag with 30
    // pixels of text takes 38, so its box begins at 258 and the next one must end at 254. The
    // first tag that does not fit ends the loop, even if a shorter one follows.
    for (int i = tags.size(); --i >= 0;)
    {
        // Splitting keeps the quotes around a tag that holds commas, so they are taken off for
        // display.
        const auto tag = tags[i].trim().unquoted();

        if (tag.isEmpty())
            continue;

        const auto tw = (int) font.getStringWidthFloat (tag) + 8;
        x -= tw;

        if (x < 120)
            break;

        const auto box = juce::Rectangle<float> ((float) x, (float) (h - 16) / 2.0f, (float) tw, 16.0f);
        g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.6f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (text.withAlpha (0.2f));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
        g.setColour (text.withAlpha (0.8f));
        g.drawText (tag, box, juce::Justification::centred);
        x -= 4;
    }
}
