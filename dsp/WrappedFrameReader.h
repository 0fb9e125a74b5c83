#pragma once

#include "dsp/CubicFrameReader.h"

#include <cstdint>

/** Reads a frame kept with its wrap-around neighbours with the four-point cubic: the fast read of
    a frame that is kept over many blocks (a held note's blended frame).

    store() writes the frame with one sample before it (its last) and three after it (its first
    three), so the four points of the cubic at any index are four floats in a row: a read is one
    16-byte load per sample, where a read of the bare frame is four masked loads.

    Runs of samples (a fixed 32.32 step, as CubicFrameReader) take eight samples at once with AVX2
    where the processor has it (chosen at run time; the phases, indices and fractions worked out
    in vector lanes), four at once with SSE2 otherwise. Every path does the scalar cubic's
    operations in its order (no fused multiply-adds), so all give CubicFrameReader's samples bit
    for bit.

    Real-time safe: no allocation, no locks. The storage is the caller's (storedLength floats).
*/
class WrappedFrameReader
{
public:
    using RunEnd = CubicFrameReader::RunEnd;

    /** The floats store() writes for a frame of frameLength samples. */
    static constexpr int storedLength (int frameLength) noexcept    { return frameLength + 4; }

    /** Writes a frame of length samples (a power of two, at least 4), read as a cycle, with its
        neighbours into wrapped (storedLength (length) floats).
    */
    static void store (const float* frame, int length, float* wrapped) noexcept;

    /** True where runs take the eight-sample path. */
    static bool hasWideVectors() noexcept             { return wideVectorsHere; }

    /** Reads what store() wrote for a frame of frameMask + 1 samples. wideVectors false keeps
        runs on the four-sample path (for comparing the two).
    */
    WrappedFrameReader (const float* wrappedFrame, int frameMask, bool wideVectors = true) noexcept
        : wrapped (wrappedFrame), mask (frameMask), wide (wideVectors && hasWideVectors()) {}

    /** One sample: the cubic at a 32.32 phase in frame samples. */
    float at (std::uint64_t phase) const noexcept
    {
        const auto* p = wrapped + ((phase >> 32) & (std::uint64_t) mask);
        return CubicFrameReader::cubic (p[0], p[1], p[2], p[3], (float) (phase & 0xffffffffu) * (1.0f / 4294967296.0f));
    }

    /** out[0..length) = gain * wave. length >= 1. */
    RunEnd readInto (std::uint64_t phase, std::uint64_t step, float gain, float* out, int length) const noexcept;

    /** left[0..length) += gain * wave * leftWeight, right likewise. length >= 1. */
    RunEnd readAddingInto (std::uint64_t phase, std::uint64_t step, float gain, float leftWeight, float rightWeight,
                           float* left, float* right, int length) const noexcept;

    /** One run of readAddingIntoEach: a kept frame, its phase, step, gain and weights; end is
        what the run leaves behind.
    */
    struct AddingRun
    {
        const float* wrapped;
        std::uint64_t phase, step;
        float gain, leftWeight, rightWeight;
        RunEnd end;
    };

    /** For each run in turn, what WrappedFrameReader (run.wrapped, frameMask).readAddingInto (...)
        does, into the same output: the same samples added in the same order, without a call per
        run (the many unison voices of a held note). length >= 1.
    */
    static void readAddingIntoEach (AddingRun* runs, int numRuns, int frameMask,
                                    float* left, float* right, int length) noexcept;

private:
    static const bool wideVectorsHere;     // looked up when the program loads

    const float* wrapped;
    int mask;
    bool wide;
};
