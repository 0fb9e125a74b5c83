#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/AudioLevelIndicator.h"
#include "gui/graphs/FFTScope.h"
#include "gui/graphs/OscScope.h"
#include "gui/graphs/TransferCurve.h"

class OverdriveProcessor;

/** The overdrive's panel, 600 x 210: between the "Drive" input meter (a fader on "Drive") and
    the "Post" output meter (a fader on "Post Gain"), three titled sections, each a display 60 %
    of the height from y 12 over its row of knobs: "Distortion" (an oscilloscope of the output
    over "Fatten" and the four harmonic amounts), "Equalizer" (the embedded EQ's spectrum over its
    four band gains) and "Compressor" (the embedded compressor's transfer curve over Threshold,
    Ratio, Attack and Release). "Mix" sits under the output meter.

    Threads: message thread only.
*/
class OverdriveUI : public ColorShiftingComponent
{
public:
    explicit OverdriveUI (OverdriveProcessor& processor);
    ~OverdriveUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    OverdriveProcessor& processor;
    OscScope scope;
    FFTScope eqScope;
    AudioLevelIndicator driveMeter, postMeter;
    TransferCurve transferCurve;
    juce::OwnedArray<TW_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveUI)
};
