#pragma once

#include <juce_dsp/juce_dsp.h>

/** Reads one channel of a sample table at a position that moves by a different amount at every
    output sample, interpolating linearly between neighbouring table samples.

    Used for the modulated taps of vibrato and chorus, one reader per channel. The position either
    wraps around the table's end (delay rings) or is held at the table's ends.

    With the filter on, a fourth-order low-pass follows the reading speed: when the position moves
    by more than one table sample per output sample, every table sample passed over is filtered
    before interpolation (against aliasing); at one sample per output sample or slower the
    interpolated output is filtered (against interpolation images). The cutoff is a fraction of
    whatever rate the owner runs at: 0.45 at speed 1, 0.5 / speed above it, 0.5 * speed below it,
    never under 0.025.

    Threads: everything runs on the audio thread; the reader allocates only when constructed.
*/
class ModulatedDelayReader
{
public:
    ModulatedDelayReader();

    //==============================================================================
    /** Sets both interpolation points and the filter states to value. Call from prepare. */
    void reset (float value) noexcept;

    /** Writes one output sample per element of increments to out, starting at table position
        startPos and moving by each increment in turn; returns the sum of the increments.

        Any input is safe: a negative or non-finite start is read from 0, a non-finite increment
        counts as 0, and a null or empty table gives silence.
    */
    double read (float* out, const float* table, int tableSize, float startPos,
                 const juce::Array<float>& increments, bool wrap) noexcept;

    //==============================================================================
    /** Whether the speed-dependent low-pass is used; owners set it once after construction. */
    bool filterOn = true;

    /** The present cutoff of the low-pass, as a fraction of the owner's sample rate. */
    float getCutoffFraction() const noexcept            { return cutoffFraction; }

private:
    //==============================================================================
    struct Point
    {
        int index = 0;
        float value = 0.0f;
    };

    int tableIndex (long long k, int tableSize, bool wrap) const noexcept;
    void loadPoints (int i0, int i1, const float* table) noexcept;
    float filter (float x) noexcept;
    void advanceTo (int target, const float* table, int tableSize, bool forwardStep, bool wrap) noexcept;
    void updateFilter (float speed) noexcept;

    double lastSpeed = 0.0;
    int filteredIndex = 0;
    bool forward = true;
    Point pointA, pointB;
    float cutoffFraction = 0.45f;

    // Two second-order sections in series, prepared at a nominal 48 kHz so that a cutoff of
    // e * 48000 Hz is the fraction e of the owner's rate.
    juce::dsp::StateVariableTPTFilter<float> lowpass[2];

    JUCE_LEAK_DETECTOR (ModulatedDelayReader)
};
