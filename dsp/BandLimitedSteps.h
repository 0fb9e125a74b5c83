#pragma once

#include <array>
#include <vector>

/** The band-limited step and ramp residuals used to smooth hard-sync resets.

    Table k holds the minimum-phase band-limited step residual (from exactly 1 down to about 0)
    stretched for cutoff 0.9 / 2^k of Nyquist, so higher table numbers are longer and smoother, and
    the ramp residual (its running integral minus the straight line to its end, so it starts and
    ends at 0) for slope changes. Lengths run from 89 (table 0) to 80500 samples (table 10).
*/
struct BandLimitedStep
{
    std::vector<float> stepResidual;
    std::vector<float> rampResidual;
    int length = 0;
};

static constexpr int numBandLimitedSteps = 11;

/** The eleven process-wide tables, built on first use (thread-safe) and kept until exit.
    The first call computes and allocates: make it on the message thread, before audio runs.
*/
const std::array<BandLimitedStep, numBandLimitedSteps>& getBandLimitedSteps();
