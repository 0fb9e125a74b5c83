#pragma once

#include "framework/modulation/SeqMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/mod_editors/AutoModUI.h"

#include <vector>

/** The step sequencer's editor: a step graph on which the user draws the steps, a clear button
    "X" at its top right, and eight knobs: "Length", "Steps", "Dest", "Amt", "Shape", "Skew" side
    by side, "Sync" and "Range" stacked at the right.

    Threads: message thread only.
*/
class SeqModUI : public AutoModUI
{
public:
    explicit SeqModUI (SeqMod& sequencer);
    ~SeqModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The drawn steps. A press or drag sets the step under the mouse from its height (top +1,
        bottom -1), filling the steps passed over; the release ends the drawing.

        Each frame takes one copy of the points (one short lock, no allocation once the copy is
        sized) and paints from it; the audio thread reads its own published copy and never waits
        for the graph. A frame is painted only when the steps, the play position, the source's
        state or the hover changed.
    */
    class ModGraph : public SyncRepaintComponent
    {
    public:
        explicit ModGraph (SeqMod& sequencer);

        void paint (juce::Graphics&) override;
        void resized() override                                 { pathValid = false; }
        bool hasNewFrame() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override       { repaint(); }
        void mouseExit (const juce::MouseEvent&) override       { repaint(); }

        /** The step value a mouse height gives: +1 at the top row, -1 at the bottom row. */
        float valueForY (float y) const noexcept;

        int getNumPaints() const noexcept                      { return numPaints; }

    private:
        struct FrameKey
        {
            float position = 0.0f;
            bool spot = false, recording = false, editing = false, over = false;
            int mouseX = -1, steps = 0;

            bool operator== (const FrameKey&) const = default;
        };

        FrameKey currentFrame() const;
        void setFromMouse (const juce::MouseEvent&);
        void rebuildPath();
        void paintSpot (juce::Graphics&);
        void paintHoverBars (juce::Graphics&);

        SeqMod& seq;
        std::vector<float> points, painted;
        FrameKey paintedKey;
        juce::Path path;
        bool pathValid = false, editing = false;
        int numPaints = 0;
    };

    //==============================================================================
    SeqMod* sequencer = nullptr;
    TW_Slider steps, shape, amount, dest, length, skew, sync, range;
    juce::TextButton clearButton { "X" };
    ModGraph graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqModUI)
};
