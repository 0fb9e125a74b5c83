/*
 * Builds the step tables once and hands out the same array on each call. A single source table is
 * retuned to one cutoff after another, and its samples are copied out, faded at the tail and
 * integrated into a matching ramp. The ramp is summed from the faded step, so the fade has to come
 * first.
 */
#include "dsp/BandLimitedSteps.h"

#include "core/dsp/BandLimitedTable.h"

namespace
{
    BandLimitedStep makeStep (BandLimitedTable& source, float cutoff)
    {
        source.setCutoff (cutoff);

        BandLimitedStep table;
        table.length = source.getLength();

        const auto* samples = source.getTable().getReadPointer (0);
        table.stepResidual.assign (samples, samples + table.length);

        // The last tenth fades out linearly, so the residual ends at 0 whatever the stretch.
        const auto fadeStart = (int) (0.9 * table.length);

        for (int k = fadeStart; k < table.length; ++k)
            table.stepResidual[(size_t) k] *= 1.0f - (float) (k - fadeStart) / (float) (table.length - fadeStart);

        // Running trapezoid integral, minus the line from 0 to its last value.
        table.rampResidual.assign ((size_t) table.length, 0.0f);

        for (int k = 1; k < table.length; ++k)
            table.rampResidual[(size_t) k] = table.rampResidual[(size_t) k - 1]
                                           + 0.5f * (table.stepResidual[(size_t) k - 1] + table.stepResidual[(size_t) k]);

        const auto last = table.rampResidual.back();

        // At k = length - 1 the fraction is 1, so the whole of last is subtracted and the ramp
        // ends at 0, where it also starts. A one-sample table takes 0 instead of dividing by zero.
        for (int k = 0; k < table.length; ++k)
            table.rampResidual[(size_t) k] -= last * (table.length > 1 ? (float) k / (float) (table.length - 1) : 0.0f);

        return table;
    }

    std::array<BandLimitedStep, numBandLimitedSteps> buildSteps()
    {
        constexpr float cutoffs[numBandLimitedSteps] = { 0.9f, 0.45f, 0.225f, 0.112f, 0.056f, 0.028f,
                                                         0.014f, 0.007f, 0.0035f, 0.00175f, 0.000875f };
        BandLimitedTable source;
        source.setOversamplingFactor (4.0f);

        std::array<BandLimitedStep, numBandLimitedSteps> steps;

        for (int k = 0; k < numBandLimitedSteps; ++k)
            steps[(size_t) k] = makeStep (source, cutoffs[k]);

        return steps;
    }
}

const std::array<BandLimitedStep, numBandLimitedSteps>& getBandLimitedSteps()
{
    // The first caller builds the tables; others arriving meanwhile wait for them.
    static const auto steps = buildSteps();
    return steps;
}
