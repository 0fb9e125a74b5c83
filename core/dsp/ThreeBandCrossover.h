#pragma once

#include "core/dsp/BandSplitSection.h"

#include <array>

/** A stereo three-band crossover: fourth-order Linkwitz-Riley pairs at a lower and an upper
    frequency split the signal into low, mid and high bands.

    The low band also runs the all-pass of the upper crossover, so all three bands carry the same
    phase and their sum is an all-pass: flat in level at any pair of frequencies.

    Threads: a plain value owned by one processor; prepare and every other call run on its audio
    thread. Nothing allocates.
*/
class ThreeBandCrossover
{
public:
    /** Stores the rate and clears the filter states. */
    void prepare (double sampleRate) noexcept;

    /** Sets both crossovers (Hz): lo within 20 .. 18000, hi at least lo + 10 and at most 20000,
        each kept below 0.45 fs. Filter states are kept, so a glide stays continuous.
    */
    void setFrequencies (float lo, float hi) noexcept;

    void reset() noexcept;

    /** Splits n samples of channel 0 or 1 into the three bands; any one output may be the input. */
    void split (int channel, const float* input, float* low, float* mid, float* high, int n) noexcept;

private:
    /** 0-2 the lower crossover (split, low-pass, high-pass), 3-5 the upper one, 6 the upper
        crossover's all-pass on the low branch.
    */
    std::array<BandSplitSection, 7> sections;
};
