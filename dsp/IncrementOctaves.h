#pragma once

#include <algorithm>
#include <array>
#include <cmath>

/** The octave of a unison voice's read increment, log2 (max (increment, 1)), from which its
    band-limit level is found, kept for the last increment that each unison voice asked for.

    The oscillators of a note that play at one pitch step their unison voices at the same
    increments: while the pitch moves every block (a vibrato) every voice needs a new octave in
    every block, and the second and third oscillators find the first one's here instead of working
    it out again. What it gives is octaveOf (increment) whatever it keeps, bit for bit: the
    increment is the whole input, compared as it is.

    Kept with the frame pairs that the oscillators share (one render at a time, on one thread):
    nothing here allocates or locks.
*/
class IncrementOctaves
{
public:
    static constexpr int maxVoices = 16;     // unison voices beyond these work theirs out each time

    /** What a kept octave was worked out from. */
    struct Inputs
    {
        double increment = -1.0;
        bool operator== (const Inputs&) const = default;
    };

    static float octaveOf (double increment) noexcept      { return (float) std::log2 (std::max (increment, 1.0)); }

    /** The octave of unison voice `voice`'s increment: the kept one when that voice last asked
        for the same increment.
    */
    float octaveFor (int voice, double increment) noexcept
    {
        if (voice < 0 || voice >= maxVoices)
            return octaveOf (increment);

        auto& kept = voices[(size_t) voice];
        const Inputs inputs { increment };

        if (! (kept.inputs == inputs))
            kept = { inputs, octaveOf (increment) };

        return kept.octave;
    }

    /** Forgets every kept octave. */
    void forget() noexcept                                  { voices = {}; }

private:
    struct Kept
    {
        Inputs inputs;
        float octave = 0.0f;
    };

    std::array<Kept, maxVoices> voices {};
};
