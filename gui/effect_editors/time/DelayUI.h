#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FilterGraph.h"

class DelayProcessor;

/** The delay's panel, 880 x 400: one column per delay line (gain, feedback, pan and time knobs
    over the line filter's response graph, whose X and Y move the line's "Sweep" and "Res", and
    the four filter knobs below it), and "Dry" and "Wet" as strips at the right edge.

    The knob names drop the line number and "LFO "; the filter knobs take the names and help of
    their line filter's circuit after each change message of the processor (one asynchronous
    update), a line's circuit renaming only its own knobs.

    Threads: message thread only.
*/
class DelayUI : public ColorShiftingComponent,
                private juce::ChangeListener,
                private juce::AsyncUpdater
{
public:
    explicit DelayUI (DelayProcessor& processor);
    ~DelayUI() override;

    void resized() override;
    void handleAsyncUpdate() override;

    /** A parameter name without its line number and "LFO " prefix. */
    static juce::String knobName (juce::String parameterName);

    juce::OwnedArray<TW_Slider> sliders;
    juce::OwnedArray<FilterGraph> graphs;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }

    DelayProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayUI)
};
