#pragma once

#include "framework/modulation/CurveMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/graphs/CurveEditor.h"
#include "gui/look/PollTimer.h"
#include "gui/mod_editors/AutoModUI.h"

/** The drawn-curve source's editor: the curve editor on the source's curve, with a vertical
    play line where the sweep is now, over "Length" (text only) at the left and "Loop Mode",
    "Sync" and "Range" at the right.

    A 30 Hz timer follows the sweep position (which the audio thread leaves in the curve as an
    atomic) and, only when the line has moved, repaints the columns of the curve editor it left
    and reached, so an idle source costs no repaint and a sweeping one a few columns a frame. The play line shows while the curve is being edited.

    Threads: message thread only.
*/
class CurveModUI : public AutoModUI,
                   private PollTimer
{
public:
    explicit CurveModUI (CurveMod& source);
    ~CurveModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The curve editor: repainted by its edits and by the editor's play-line timer only. */
    class PlayLineEditor : public CurveEditor
    {
    public:
        using CurveEditor::CurveEditor;

        bool hasNewFrame() override                             { return false; }
        void paint (juce::Graphics& g) override                 { ++numPaints; CurveEditor::paint (g); }

        int numPaints = 0;
    };

    /** The timer's step: repaints the editor when the play position moved. */
    void followPlayPosition();

    CurveMod* curveMod = nullptr;
    PlayLineEditor editor;
    TW_Slider length, loopMode, sync, range;

private:
    void timerCallback() override                              { followPlayPosition(); }

    float shownPosition = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveModUI)
};
