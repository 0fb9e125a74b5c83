#pragma once

#include "dsp/CubicFrameReader.h"

#include <cstdint>

struct UnisonVoiceState;

/** Reads a cached pair of frames, blended between them by a fraction, with the four-point cubic:
    the fast read of a held note's wave. The pair is the same table position at two neighbouring
    band-limit levels; every unison voice of an oscillator reads the one pair with its own level
    fraction, so the voices share what is cached.

    store() writes the lower frame and the difference (upper - lower) interleaved, with one
    sample before the frame (its last) and three after it (its first three): the four points of
    the cubic at any index, with their differences, are eight floats in a row. A point is
    blendedPoint (lower, difference, fraction), exactly as a caller blending the frames itself
    computes it; a single frame is stored as a pair with itself.

    Runs of samples (a fixed 32.32 step, as CubicFrameReader) take eight samples at once with AVX2
    where the processor has it (chosen at run time; the fractions worked out in vector lanes, the
    indices in general registers), four at once with SSE2 otherwise. Every path does the scalar
    operations in their order (no fused multiply-adds), so all give CubicFrameReader's samples of
    the blended frame bit for bit.

    Real-time safe: no allocation, no locks. The storage is the caller's (storedLength floats).
*/
class WrappedFrameReader
{
public:
    using RunEnd = CubicFrameReader::RunEnd;

    /** The floats store() writes for a pair of frames of frameLength samples. */
    static constexpr int storedLength (int frameLength) noexcept    { return 2 * (frameLength + 4); }

    /** A point of the frame blended between lower and upper by fraction, from the lower point and
        the difference upper - lower.
    */
    static float blendedPoint (float lower, float difference, float fraction) noexcept
    {
        return lower + difference * fraction;
    }

    /** Writes the pair (lower, upper) of length samples each (a power of two, at least 4), read as
        a cycle, with its neighbours into wrapped (storedLength (length) floats).
    */
    static void store (const float* lower, const float* upper, int length, float* wrapped) noexcept;

    /** One frame, cached as a pair with itself (every difference 0). */
    static void store (const float* frame, int length, float* wrapped) noexcept    { store (frame, frame, length, wrapped); }

    /** True where runs take the eight-sample path. */
    static bool hasWideVectors() noexcept             { return wideVectorsHere; }

    /** Reads what store() wrote for a pair of frameMask + 1 samples, blended by levelFraction.
        wideVectors false keeps runs on the four-sample path (for comparing the two).
    */
    WrappedFrameReader (const float* wrappedPair, int frameMask, float levelFraction, bool wideVectors = true) noexcept
        : wrapped (wrappedPair), mask (frameMask), fraction (levelFraction), wide (wideVectors && hasWideVectors()) {}

    /** One sample: the cubic at a 32.32 phase in frame samples. */
    float at (std::uint64_t phase) const noexcept
    {
        const auto* p = wrapped + 2 * ((phase >> 32) & (std::uint64_t) mask);
        return CubicFrameReader::cubic (blendedPoint (p[0], p[1], fraction), blendedPoint (p[2], p[3], fraction),
                                        blendedPoint (p[4], p[5], fraction), blendedPoint (p[6], p[7], fraction),
                                        CubicFrameReader::fractionOf (phase));
    }

    /** out[0..length) = gain * wave. length >= 1. */
    RunEnd readInto (std::uint64_t phase, std::uint64_t step, float gain, float* out, int length) const noexcept;

    /** left[0..length) += gain * wave * leftWeight, right likewise. length >= 1. */
    RunEnd readAddingInto (std::uint64_t phase, std::uint64_t step, float gain, float leftWeight, float rightWeight,
                           float* left, float* right, int length) const noexcept;

    /** One run of readAddingIntoEach: a cached pair, its level fraction, phase, step, gain and
        weights; end is what the run leaves behind.
    */
    struct AddingRun
    {
        const float* wrapped;
        float levelFraction;
        std::uint64_t phase, step;
        float gain, leftWeight, rightWeight;
        RunEnd end;
    };

    /** For each run in turn, what WrappedFrameReader (run.wrapped, frameMask, run.levelFraction)
        .readAddingInto (...) does, into the same output: the same samples added in the same order,
        without a call per run (the many unison voices of a held note). length >= 1.

        With replacing, the outputs need hold nothing: the first run writes what it would add to
        zeros (numRuns >= 1).
    */
    static void readAddingIntoEach (AddingRun* runs, int numRuns, int frameMask,
                                    float* left, float* right, int length, bool replacing = false) noexcept;

    /** readAddingIntoEach, each run's end left in voices[k] (the voice the run is read for)
        instead of run.end: its phase, its last output (the wave's last value) and its last two
        samples (after a run of one sample, the one before it is the voice's last but one).
        What a held note's voices keep, without a pass that copies it there from the runs.
    */
    static void readAddingIntoEach (AddingRun* runs, int numRuns, int frameMask, float* left, float* right, int length,
                                    bool replacing, UnisonVoiceState* voices) noexcept;

private:
    static const bool wideVectorsHere;     // looked up when the program loads

    const float* wrapped;
    int mask;
    float fraction;
    bool wide;
};
