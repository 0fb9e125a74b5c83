#pragma once

#include "framework/modulation/ADSRMod.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/mod_editors/ADSR_GenGraph.h"

/** A compact envelope panel for effect editors: the envelope's graph over four knobs "A", "D",
    "S" and "R" (attack, decay, sustain, release).

    Taller than 110 pixels the knobs are always drawn as knobs and the graph takes 0.6 of the
    height, otherwise 0.8. The panel does not listen to the envelope by itself: an owner that wants
    the "D" and "S" knobs to follow the envelope's decay-and-sustain switch registers the panel as
    the envelope's change listener.

    Threads: message thread only.
*/
class ADSR_ControlUI : public ColorShiftingComponent,
                       public juce::ChangeListener
{
public:
    explicit ADSR_ControlUI (ADSRMod* envelope);
    ~ADSR_ControlUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Enables "D" and "S" only while the envelope has its decay and sustain stages. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ADSR_GenGraph& getGraph() noexcept                         { return graph; }

    juce::OwnedArray<TW_Slider> knobs;

private:
    ADSR_GenGraph graph;
    ADSRMod* envelope = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_ControlUI)
};
