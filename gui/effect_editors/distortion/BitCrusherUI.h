#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/graphs/Goniometer.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class BitCrusherProcessor;

/** The bit crusher's panel, 620 x 300: a phase display of its output (X "Bits", Y "Rate Redux"),
    the "Noise" and "Spread" knobs, the "noise" mode switch, the embedded filter's response
    (X "Freq", Y "Res") and the wave of the LFO that sweeps it (X its rate, Y its amount), each
    graph flanked by the knobs of its axes. Below 620 x 300 (compact) only the phase display shows.

    The filter knobs show the filter's circuit knob names (display only); the drive knob shows only
    while its parameter is active. The editor never creates a modulation source: it shows the LFO
    the processor attached.

    Threads: message thread only; change messages of the processor, its filter and the noise mode
    fold into one asynchronous update.
*/
class BitCrusherUI : public ColorShiftingComponent,
                     private juce::ChangeListener,
                     private juce::AsyncUpdater
{
public:
    explicit BitCrusherUI (BitCrusherProcessor& processor);
    ~BitCrusherUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    static constexpr int minWidth = 620, minHeight = 300;

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<FilterGraph> filterGraph;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;
    Goniometer goniometer;
    juce::DrawableButton noiseButton { "noise", juce::DrawableButton::ImageFitted };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void noiseClicked();

    BitCrusherProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherUI)
};
