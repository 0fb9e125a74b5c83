#pragma once

#include "gui/look/ColorShiftingComponent.h"

/** A row of the preset column: one preset or clip with its tags, lit while the pointer is over
    it (fading out over half a second after it leaves), and draggable out of the browser once the
    pointer moved more than 9 pixels (the drag carries its path or link).

    Threads: message thread only.
*/
class PresetItem : public ColorShiftingComponent,
                   public juce::DragAndDropContainer,
                   private juce::Timer
{
public:
    explicit PresetItem (const juce::ValueTree& record);
    ~PresetItem() override;

    void setItem (const juce::ValueTree& record);
    const juce::ValueTree& getItem() const noexcept            { return item; }

    /** The row's label: the record's "title", else its "name". */
    juce::String getLabel() const;

    /** What a drag of the row carries: "path", else "download_link", else "preview_link". */
    juce::String getDragDescription() const;

    bool selected = false;
    int index = 0;

    /** Frames since the pointer left (the fade ends at fadeFrames). */
    int fadeCounter = fadeFrames;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    static constexpr int frameIntervalMs = 25, fadeFrames = 20, dragThreshold = 9;

private:
    void timerCallback() override;
    juce::Image makeDragImage();

    juce::ValueTree item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};
