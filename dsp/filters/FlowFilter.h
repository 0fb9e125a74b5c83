#pragma once

#include "dsp/filters/CreativeFilter.h"

#include <array>
#include <cstdint>

/** The flow filter's sound without a processor around it: a CreativeFilter played at four knob
    values (cutoff, resonance, drive, slope, in the units of the circuit's knobs) handed over for
    each block, with per-sample values for a knob that moves within the block.

    The flow filter effect feeds it from its parameters; a synthesiser voice feeds it from its own
    modulated values. It has no parameters, state, play head or analysis tap of its own.

    Threads: as CreativeFilter; process belongs to the audio thread.
*/
class FlowFilter : public CreativeFilter
{
public:
    static constexpr int numKnobs = 4;

    /** What one block plays: where each knob stands (at the block's end) and, for a knob that
        moves within the block, its value at every sample of the block (null: it holds still).
    */
    struct KnobValues
    {
        std::array<float, numKnobs> values {};
        std::array<const float*, numKnobs> perSample {};

        /** True for a knob whose per-sample values are one value at every sample: only the
            first of them is read.
        */
        std::array<bool, numKnobs> heldOver {};
    };

    using CreativeFilter::CreativeFilter;
    using CreativeFilter::process;

    /** Filters the block in place at these knob values. The slope's target is set only when
        the value handed over changes, so a slope set elsewhere holds until then. Audio thread.
    */
    void process (const KnobValues& knobs, const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    /** The cutoff, resonance and drive handed over (their bits) and the targets' version right
        after they were set: while both stand, setting the three targets again changes nothing.
    */
    struct SetKnobs
    {
        std::uint32_t freqBits = 0, resBits = 0, driveBits = 0;
        juce::uint32 targetsVersion = 0;
        bool set = false;       // false until values were set with no target moving meanwhile

        bool operator== (const SetKnobs&) const = default;
    };

    void setKnobTargets (float freq, float res, float drive) noexcept;

    float lastFreq = -1.0f, lastRes = -1.0f, lastSlope = -1.0f;
    SetKnobs standingKnobs;
};
