#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class ChorusProcessor;

/** The chorus panel, 450 x 200: the LFO's wave over four knobs, with two marks at the top: the
    middle, and the current delay against half the delay ring (read through the processor's
    atomic display values).
*/
class ChorusUI : public ColorShiftingComponent
{
public:
    explicit ChorusUI (ChorusProcessor& processor);

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    /** The x of the delay mark for a delay d in a ring of s samples on a panel w wide (d wraps
        modulo s; a ring of no samples puts the mark in the middle).
    */
    static int delayMarkX (float delay, int ringLength, int w) noexcept;

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;

private:
    ChorusProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusUI)
};
