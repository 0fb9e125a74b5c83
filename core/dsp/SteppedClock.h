#pragma once

/** A clock that moves on by one float step a sample, its time rounded at every step
    (time += step, sample after sample), as an envelope's stage clock runs.

    Worked out sample by sample, each sum waits for the one before it. Within one binade of the
    time (the floats from one power of two up to the next) every sum rounds to the same grid, so
    each rounds to the time before it plus one and the same step rounded to that grid (a step
    that falls exactly half-way between two grid points is the exception: its sum rounds by the
    parity of the time): there the times are time + k * thatStep, each product and sum exact,
    which lanes work out side by side. The times are bit for bit those of the sample-by-sample
    sums.

    Real-time safe: no allocation, no state.
*/
class SteppedClock
{
public:
    /** Writes the times after each of n steps from time to times[0..n-1], exactly as
        `for (i) times[i] = (time += step);` writes them, and returns the last (time when n <= 0).
    */
    static float run (float time, float step, float* times, int n) noexcept;
};
