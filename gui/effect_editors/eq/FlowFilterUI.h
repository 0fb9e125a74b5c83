#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FilterGraph.h"

class FlowFilterProcessor;

/** The flow filter's panel: the cutoff, resonance, drive and slope knobs in a column on the left,
    the response graph in the middle and a narrow mix slider on the right. The knob labels and
    tooltips follow the circuit, whose knobs mean different things per circuit. Below 700 x 400
    only the graph shows.

    Threads: message thread only.
*/
class FlowFilterUI : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::AsyncUpdater
{
public:
    explicit FlowFilterUI (FlowFilterProcessor& processor);
    ~FlowFilterUI() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    /** The circuits in this panel's menu order, with their ids. */
    static const std::vector<std::pair<const char*, int>>& getTopologyItems();

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<FilterGraph> graph;

private:
    FlowFilterProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowFilterUI)
};
