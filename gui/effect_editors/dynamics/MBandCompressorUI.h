#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/dynamics/BandedAudioLevelIndicators.h"

class MBandCompressorProcessor;

/** The three-band compressor's panel: three knobs on the left and the band bars to their right.
    It sets no size of its own.
*/
class MBandCompressorUI : public ColorShiftingComponent
{
public:
    explicit MBandCompressorUI (MBandCompressorProcessor& processor);
    ~MBandCompressorUI() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    BandedAudioLevelIndicators indicators;
    TW_Slider lowerKnob, middleKnob, upperKnob;

private:
    MBandCompressorProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorUI)
};
