#pragma once

#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class ReverbProcessor;

/** The reverb's panel, 400 x 200: the five reverb knobs in two staggered rows, the filter's
    cutoff and resonance and the LFO's rate and amount along the bottom, the filter switch with
    its "Filter" band, and at the right the filter's response over the LFO's wave. Both graphs
    are greyed while the filter is off.

    Knobs show the parameters' display names. The LFO graph and knobs bind to the parameters that
    carry the reverb LFO's rate and amount.

    Threads: message thread only.
*/
class ReverbEditor : public ColorShiftingComponent,
                     private juce::ChangeListener
{
public:
    explicit ReverbEditor (ReverbProcessor& processor);
    ~ReverbEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Enables both graphs exactly while the filter is on. */
    void updateGraphsEnabled();

    juce::OwnedArray<TW_Slider> sliders;
    FilterGraph filterGraph;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    TW_Button filterEnableButton;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateGraphsEnabled(); }

    ReverbProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEditor)
};
