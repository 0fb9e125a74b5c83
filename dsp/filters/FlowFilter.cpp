#include "dsp/filters/FlowFilter.h"

void FlowFilter::process (const KnobValues& knobs, const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto freq = knobs.values[0];
    const auto res = knobs.values[1];
    const auto drive = knobs.values[2];
    const auto slope = knobs.values[3];

    if (freq != lastFreq || res != lastRes)
    {
        lastFreq = freq;
        lastRes = res;
        responseChanged = true;
    }

    if (slope != lastSlope)
    {
        setSlope (slope);
        lastSlope = slope;
        responseChanged = true;
    }

    setCutoff (freq);
    setResonance (res);
    setDrive (drive);
    setModulationBuffers (knobs.perSample[0], knobs.perSample[1], knobs.perSample[2], knobs.perSample[3],
                          (int) context.getOutputBlock().getNumSamples());
    setModulationHeld (knobs.heldOver);

    process (context);
}
