#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/glitch/ChanceSequenceUI.h"
#include "gui/effect_editors/glitch/StutterViewer.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/mod_editors/ADSR_ControlUI.h"

class GlitchProcessor;

/** The glitch machine's panel, 720 x 300: the recording (StutterViewer) over the chance steps,
    the "Grain" and "Pitch Shift" knob rows under them; on the right the envelope over the
    embedded filter's response graph and the "Filter" row; the dry ("Thru") and glitch
    ("Glitches") levels as two meters at the edges.

    The filter knobs follow the filter's circuit: its change messages fold into one update that
    names knobs 13 to 16 after the circuit's knobs. Names are only shown: the processor's
    parameters keep their own names and identifiers.

    Threads: message thread only.
*/
class GlitchMachineUI : public ColorShiftingComponent,
                        public juce::SettableTooltipClient,
                        private juce::ChangeListener,
                        private juce::AsyncUpdater
{
public:
    explicit GlitchMachineUI (GlitchProcessor& processor);
    ~GlitchMachineUI() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Names the filter knobs after the filter's current circuit (the asynchronous update). */
    void handleAsyncUpdate() override;

    static constexpr int grainRow[] { 3, 4, 5, 6 };
    static constexpr int pitchRow[] { 8, 9, 10, 7 };
    static constexpr int filterRow[] { 12, 13, 14, 15, 16 };

    StutterViewer viewer;
    ChanceSequenceUI chance;
    juce::OwnedArray<TW_Slider> sliders;
    AudioLevelIndicator thruMeter, glitchMeter;
    FilterGraph filterGraph;
    ADSR_ControlUI envelopeEditor;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void paintHeading (juce::Graphics&, const juce::String& title, int firstSlider, int lastSlider);

    GlitchProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchMachineUI)
};
