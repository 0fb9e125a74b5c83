#pragma once

#include "dsp/filters/FilterMeasurement.h"

#include <vector>

/** Small helpers of the analog-style circuit tests: set a circuit up as CreativeFilter would, run
    a signal through it, and read its small-signal response.
*/
namespace AnalogFilterTesting
{
    /** Prepares at 44.1 kHz, sets the mode and applies the knobs with a control tick. */
    template <typename Circuit>
    Circuit& configure (Circuit& circuit, int mode, float knob1, float knob2, float knob3, float knob4)
    {
        FilterMeasurement::prepare (circuit);
        circuit.setFilterMode (mode);
        circuit.reset();
        circuit.restartControlCounter();
        circuit.setParameters (knob1, knob2, knob3, knob4);
        return circuit;
    }

    inline std::vector<float> noise (int length, int seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);

        for (auto& x : samples)
            x = amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return samples;
    }

    inline std::vector<float> run (FilterTopology& circuit, std::vector<float> samples)
    {
        for (auto& x : samples)
            x = circuit.processSample (x);

        return samples;
    }

    /** The response to an impulse of the given height, divided by that height: the linear
        response of a nonlinear circuit at a level where it stays linear.
    */
    inline std::vector<float> smallSignalResponse (FilterTopology& circuit, float level = 1.0e-4f, int length = 16384)
    {
        circuit.reset();
        std::vector<float> response ((size_t) length, 0.0f);
        response[0] = level;

        for (auto& sample : response)
            sample = circuit.processSample (sample) / level;

        return response;
    }
}
