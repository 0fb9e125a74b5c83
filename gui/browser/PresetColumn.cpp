/*
 * Turns a list of records into stacked rows and remembers one record as the picked one.
 * setPresets() reuses the rows it has, while focusRow() stores the picked record itself, so the
 * mark returns when a later list holds an equal record.
 */
#include "gui/browser/PresetColumn.h"

PresetColumn::PresetColumn()
{
    setInterceptsMouseClicks (false, true);
}

void PresetColumn::setPresets (const juce::ValueTree& list)
{
    if (! list.isValid() || list.getNumChildren() == 0)
    {
        items.clear();
        presetList = list;
        resized();
        return;
    }

    presetList = list;
    int count = 0;

    for (const auto& child : list)
    {
        // A skipped child takes no row, so count, not the child's position, numbers the rows.
        if (! child.hasProperty ("name") && ! child.hasProperty ("title"))
            continue;

        if (count == items.size())
            addAndMakeVisible (items.add (new PresetItem (child)));
        else
            items.getUnchecked (count)->setItem (child);

        items.getUnchecked (count)->index = count;
        items.getUnchecked (count)->selected = focusedPreset.isValid() && child.isEquivalentTo (focusedPreset);
        ++count;
    }

    // Rows left from a longer list go: with 10 old rows and 7 usable records, three are removed
    // from index 7 on.
    items.removeRange (count, items.size() - count);
    resized();
}

void PresetColumn::clear()
{
    items.clear();
    presetList = {};
    focusedPreset = {};
    resized();
}

void PresetColumn::focusRow (int index)
{
    focusedPreset = juce::isPositiveAndBelow (index, items.size()) ? items.getUnchecked (index)->getItem() : juce::ValueTree();

    for (auto* row : items)
        row->selected = row->index == index;

    repaint();
}

void PresetColumn::resized()
{
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (0, rowHeight * i, getWidth(), rowHeight);

    // One spare row is added, so 5 rows give 120 pixels. setSize() leads back into resized(),
    // where the height check ends the second pass.
    const auto height = rowHeight * items.size() + rowHeight;

    if (getHeight() != height)
        setSize (getWidth(), height);
}
