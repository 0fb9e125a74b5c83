#pragma once

#include "gui/browser/PackItem.h"
#include "gui/look/ColorShiftingComponent.h"

/** The left result column: one tile per pack, the first shownCount packs of the results. The
    selected tile grows to its width (at most 200 pixels), the others shrink to half of it, a
    fifth of the way per frame (40 frames a second while they move, none otherwise).

    Threads: message thread only.
*/
class PackColumn : public ColorShiftingComponent,
                   private juce::Timer
{
public:
    PackColumn();
    ~PackColumn() override;

    /** Brings the tiles up to date with copies of the packs (in order): known names keep their
        tile, new ones get one; selects the first tile when none is selected.
    */
    void addPacks (const juce::Array<juce::ValueTree>& packs);

    void setSelectedPack (const juce::String& name);
    const juce::String& getSelectedPack() const noexcept       { return selectedPack; }
    PackItem* getSelectedTile() const;
    PackItem* findTile (const juce::String& name) const;

    void clear();

    const juce::OwnedArray<PackItem>& getTiles() const noexcept { return items; }
    bool isAnimating() const                                   { return isTimerRunning(); }

    /** How many packs get tiles; raised by 10 when the column is scrolled to its end. */
    int shownCount = 10;

    /** One animation step of every tile; returns whether any tile moved. */
    bool stepAnimation();

    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr int frameIntervalMs = 25;

private:
    void timerCallback() override;

    juce::OwnedArray<PackItem> items;
    juce::String selectedPack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackColumn)
};
