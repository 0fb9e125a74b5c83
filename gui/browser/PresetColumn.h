#pragma once

#include "gui/browser/PresetItem.h"
#include "gui/look/ColorShiftingComponent.h"

/** The right result column: one 20-pixel row per preset or clip of the selected pack.

    Threads: message thread only.
*/
class PresetColumn : public ColorShiftingComponent
{
public:
    PresetColumn();

    /** Shows the records of a list (a copy): rows are reused, made or removed to match. */
    void setPresets (const juce::ValueTree& list);

    /** Removes every row and the focus. */
    void clear();

    const juce::ValueTree& getPresetList() const noexcept      { return presetList; }
    const juce::OwnedArray<PresetItem>& getRows() const noexcept { return items; }

    /** Marks the row at an index as picked; the others lose the mark. */
    void focusRow (int index);
    const juce::ValueTree& getFocusedPreset() const noexcept   { return focusedPreset; }

    void resized() override;

    static constexpr int rowHeight = 20;

private:
    juce::ValueTree presetList, focusedPreset;
    juce::OwnedArray<PresetItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetColumn)
};
