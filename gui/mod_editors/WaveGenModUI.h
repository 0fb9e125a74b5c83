#pragma once

#include "framework/modulation/WaveGenMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "gui/mod_editors/AutoModUI.h"

class MorvelAP;

/** The LFO's editor: its wave graph (a press or drag sets "Freq" from the horizontal and "Amp"
    from the vertical position; the wave picker chooses the shape) over six knobs, "Freq", "Amp",
    "Skew", "Phase" side by side, "Sync" and "Range" stacked at the right. Narrower than 45
    pixels only the graph is placed. The graph's line follows the LFO only while the LFO is
    heard: linked to a parameter with a depth, and, in the rack of a synthesiser, while a note
    sounds (the voices run the LFO; with no note nothing it drives can be heard).

    Threads: message thread only.
*/
class WaveGenModUI : public AutoModUI
{
public:
    explicit WaveGenModUI (WaveGenMod& lfo);
    ~WaveGenModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    TW_Slider freq, amp, skew, phase, sync, range;
    WaveGeneratorGraph graph;

    /** Whether the LFO reaches something one can hear now (see the class comment). Asked at
        every refresh of a moving line: the rack's synthesiser is found when the editor moves
        between parents, not at each question (a row's processor is fixed for the row's life).
    */
    bool isHeard() const;

    void parentHierarchyChanged() override;

private:
    MorvelAP* playingSynth = nullptr;   // the synthesiser of the rack row holding the editor, or null

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenModUI)
};
