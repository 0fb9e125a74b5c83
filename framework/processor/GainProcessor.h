#pragma once

#include "framework/processor/InternalPlugin.h"

/** The smallest internal processor: a stereo gain stage with one "Gain" parameter (-100..24 dB,
    0 dB at the middle of the control). A gain change is applied as one linear ramp across the
    next block; -100 dB is silence.
*/
class GainProcessor final : public InternalPlugin
{
public:
    GainProcessor();

    static constexpr int typeId = 43;

    const juce::String getName() const override              { return "Gain"; }
    void prepareToProcess (double, int) override             {}
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override;

    /** The linear gain of a level in dB (0 at or below -100 dB). */
    static double gainForDb (double dB) noexcept;

private:
    double lastGain = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
