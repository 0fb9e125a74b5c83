#include "dsp/filters/FlowFilter.h"

#include "core/dsp/RenderCaches.h"

#include <bit>

// Asked at every block: inlined into process.
[[gnu::always_inline]] inline void FlowFilter::setKnobTargets (float freq, float res, float drive) noexcept
{
    // A voice hands the same values over block after block. Every change of a target moves the
    // targets' version, so while it stands where it stood after these values were set, each
    // target still holds what setting it again would leave (a refused value leaves it as it is).
    const SetKnobs handed { std::bit_cast<std::uint32_t> (freq), std::bit_cast<std::uint32_t> (res),
                            std::bit_cast<std::uint32_t> (drive), getTargetsVersion(), true };

    if (standingKnobs == handed && RenderCaches::areEnabled())
        return;

    setCutoff (freq);
    setResonance (res);
    setDrive (drive);

    // Kept only when no target moved while they were set: a version moved by these setters and
    // by another thread's at once does not tell which of them holds a target now.
    standingKnobs = handed;
    standingKnobs.set = getTargetsVersion() == handed.targetsVersion;
}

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

    setKnobTargets (freq, res, drive);
    setModulationBuffers (knobs.perSample[0], knobs.perSample[1], knobs.perSample[2], knobs.perSample[3],
                          (int) context.getOutputBlock().getNumSamples());
    setModulationHeld (knobs.heldOver);

    process (context);
}
