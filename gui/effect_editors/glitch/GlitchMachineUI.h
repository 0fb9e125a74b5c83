#pragma once

#include "effects/processors/glitch/GlitchProcessor.h"
#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/glitch/ChanceSequenceUI.h"
#include "gui/effect_editors/glitch/StutterViewer.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/mod_editors/ADSR_ControlUI.h"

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

    static constexpr int grainRow[] { GlitchProcessor::lengthIndex, GlitchProcessor::repeatsIndex,
                                      GlitchProcessor::decayIndex, GlitchProcessor::panIndex };
    static constexpr int pitchRow[] { GlitchProcessor::pitchChanceIndex, GlitchProcessor::pitchShiftIndex,
                                      GlitchProcessor::pitchRampIndex, GlitchProcessor::reverseChanceIndex };
    static constexpr int firstFilterParam = GlitchProcessor::firstFilterIndex;
    static constexpr int filterRow[] { firstFilterParam + FlowFilterProcessor::mixIndex,
                                       firstFilterParam + FlowFilterProcessor::freqIndex,
                                       firstFilterParam + FlowFilterProcessor::resIndex,
                                       firstFilterParam + FlowFilterProcessor::driveIndex,
                                       firstFilterParam + FlowFilterProcessor::slopeIndex };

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
