#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/glitch/MeasureViewer.h"
#include "gui/graphs/AudioLevelIndicator.h"

class StutterProcessor;

/** The stutter's panel, 700 x 250: the playable bar picture (MeasureViewer) over the six grain
    knobs, the "Wet" (the stutters) and "Thru" meters at the right and the "Dynamics" switch, which makes
    the loop follow the input's level. The switch shows the processor's flag at open and after
    every change message of the processor.

    Threads: message thread only.
*/
class StutterUI : public ColorShiftingComponent,
                  private juce::ChangeListener
{
public:
    explicit StutterUI (StutterProcessor& processor);
    ~StutterUI() override;

    void resized() override;

    /** Shows the processor's flags on the switches. */
    void refreshButtons();

    juce::OwnedArray<TW_Slider> sliders;
    AudioLevelIndicator thruMeter, stutterMeter;
    MeasureViewer measureViewer;
    juce::TextButton dynamicsButton { "Dynamics" };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshButtons(); }

    StutterProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterUI)
};
