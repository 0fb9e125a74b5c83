#include "dsp/WrappedFrameReader.h"

#include "dsp/OscillatorBlockParams.h"
#include "dsp/WavetableGrid.h"

#include <algorithm>
#include <bit>

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define MORVEL_WRAPPED_READER_AVX2 1
 // AVX2 and BMI2 (processors with the one have the other; both are looked up), never FMA: a
 // fused multiply-add would round differently from the scalar cubic.
 #define MORVEL_AVX2_FUNCTION __attribute__ ((target ("avx2,bmi2")))
#else
 #define MORVEL_WRAPPED_READER_AVX2 0
#endif

namespace
{
    /** Where a run's samples go: stored into left, or added into left and right with weights. */
    struct RunTarget
    {
        float* left;
        float* right;              // unused when storing
        float leftWeight, rightWeight;
    };

    /** The cached pair a run reads and the fraction it blends it by. */
    struct PairSource
    {
        const float* wrapped;
        float fraction;
    };

    /** What the vector part of a run did: how many samples, the phase after them, and the last two
        wave values (before the gain).
    */
    struct VectorPart
    {
        int done = 0;
        std::uint64_t phase = 0;
        float previousWave = 0.0f, lastWave = 0.0f;
    };

    constexpr float fractionScale = 1.0f / 16777216.0f;    // 2^-24: a fraction's top 24 bits to [0, 1)

    //==============================================================================
   #if MORVEL_WRAPPED_READER_AVX2
    /** Where each of count samples' points start, worked out in general registers: taking the
        indices out of vector lanes would compete with the loops' shuffles for one port. A
        sample's points start at twice its frame index (point and difference interleaved), 8
        bytes per index.
    */
    __attribute__ ((always_inline)) inline void pointsOf (const float** at, int count, const float* wrapped, std::uint64_t& phase,
                                                          std::uint64_t step, std::uint64_t byteMask) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            at[k] = reinterpret_cast<const float*> (reinterpret_cast<const char*> (wrapped) + ((phase >> 29) & byteMask));
            phase += step;

            // One step at a time: left to itself the compiler keeps multiples of the step for
            // shorter chains, one register each, and a run's set-up then spills the rest.
            asm ("" : "+r" (phase));
        }
    }

    /** A constant in eight lanes, for times(). */
    struct alignas (32) EightLanes
    {
        float lane[8];
    };

    constexpr EightLanes halves { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } };
    constexpr EightLanes threeHalves { { 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f } };
    constexpr EightLanes fractionScales { { fractionScale, fractionScale, fractionScale, fractionScale,
                                            fractionScale, fractionScale, fractionScale, fractionScale } };

    /** x * constant, the constant read from memory by the multiply itself. The cubic's constants
        held in registers left too few for the runs' gains and weights, which the compiler then
        put through the stack for every run; read where they are used they cost nothing more in
        the loop (an operand in memory is read by the multiply as a register would be).
    */
    MORVEL_AVX2_FUNCTION inline __m256 times (__m256 x, const EightLanes& constant) noexcept
    {
        __m256 product;
        asm ("vmulps %1, %2, %0" : "=x" (product) : "m" (constant), "x" (x));
        return product;
    }

    /** CubicFrameReader::cubic in eight lanes, operation for operation. */
    MORVEL_AVX2_FUNCTION inline __m256 cubicEight (__m256 a, __m256 b, __m256 c, __m256 d, __m256 t) noexcept
    {
        const auto c1 = times (_mm256_sub_ps (c, a), halves);
        const auto c3 = _mm256_add_ps (times (_mm256_sub_ps (b, c), threeHalves), times (_mm256_sub_ps (d, a), halves));
        const auto c2 = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (a, b), c1), c3);
        return _mm256_add_ps (b, _mm256_mul_ps (t, _mm256_add_ps (c1, _mm256_mul_ps (t, _mm256_add_ps (c2, _mm256_mul_ps (t, c3))))));
    }

    /** CubicFrameReader::fractionOf of eight phases from their low 32 bits: the top 24 convert
        exactly.
    */
    MORVEL_AVX2_FUNCTION inline __m256 fractionsOf (__m256i low) noexcept
    {
        return times (_mm256_cvtepi32_ps (_mm256_srli_epi32 (low, 8)), fractionScales);
    }

    /** The four blended points of two samples, from their eight floats (point, difference) each:
        the points of the first sample in lanes 0, 1, 4, 5, those of the second in 2, 3, 6, 7
        (the order _mm256_shuffle_ps gives).
    */
    MORVEL_AVX2_FUNCTION inline __m256 blendedPointsOf (const float* first, const float* second, __m256 fraction) noexcept
    {
        const auto x = _mm256_loadu_ps (first), y = _mm256_loadu_ps (second);
        return _mm256_add_ps (_mm256_shuffle_ps (x, y, 0x88), _mm256_mul_ps (_mm256_shuffle_ps (x, y, 0xdd), fraction));
    }

    /** cubicOfPoints from the blended points of samples 0..7, two samples to each (in
        blendedPointsOf's lanes).
    */
    [[gnu::always_inline]] MORVEL_AVX2_FUNCTION inline __m256 cubicOfBlended (__m256 q01, __m256 q23, __m256 q45, __m256 q67,
                                                                              __m256i low) noexcept
    {
        // Gathered into a, b, c, d of samples 0..7: lanes of q01 are a0 b0 a1 b1 | c0 d0 c1 d1.
        const auto ac03 = _mm256_shuffle_ps (q01, q23, 0x88), bd03 = _mm256_shuffle_ps (q01, q23, 0xdd);   // a0..a3 | c0..c3
        const auto ac47 = _mm256_shuffle_ps (q45, q67, 0x88), bd47 = _mm256_shuffle_ps (q45, q67, 0xdd);

        return cubicEight (_mm256_permute2f128_ps (ac03, ac47, 0x20), _mm256_permute2f128_ps (bd03, bd47, 0x20),
                           _mm256_permute2f128_ps (ac03, ac47, 0x31), _mm256_permute2f128_ps (bd03, bd47, 0x31), fractionsOf (low));
    }

    /** Eight samples read through the cubic from the points at (each a sample's eight floats,
        blended by the level fraction, in pairs of samples), at the fractions in low.
    */
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m256 cubicOfPoints (const float* const* at, __m256 levelFraction,
                                                                                      __m256i low) noexcept
    {
        const auto q01 = blendedPointsOf (at[0], at[1], levelFraction);
        const auto q23 = blendedPointsOf (at[2], at[3], levelFraction);
        const auto q45 = blendedPointsOf (at[4], at[5], levelFraction);
        const auto q67 = blendedPointsOf (at[6], at[7], levelFraction);
        return cubicOfBlended (q01, q23, q45, q67, low);
    }

    /** Eight samples at a time: the fractions in vector lanes, the points' addresses from the
        64-bit phase in a general register.
    */
    template <bool adding>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline VectorPart eightLanes (PairSource source, int mask, std::uint64_t phase,
                                                                                     std::uint64_t step, float gain, int length,
                                                                                     const RunTarget& target) noexcept
    {
        VectorPart part;
        part.phase = phase;
        const auto count = length & ~7;

        if (count == 0)
            return part;

        // The fractions' bits of the eight phases: the low 32 bits, which advance modulo 2^32
        // whatever carries into the indices (those advance in a general register).
        const auto lowStep = (std::uint32_t) step;
        auto low = _mm256_add_epi32 (_mm256_set1_epi32 ((int) (std::uint32_t) phase),
                                     _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 ((int) lowStep)));
        const auto stepLow = _mm256_set1_epi32 ((int) (8 * lowStep));
        const auto levelFraction = _mm256_set1_ps (source.fraction);
        const auto* wrapped = source.wrapped;
        const auto g = _mm256_set1_ps (gain);
        const auto lw = _mm256_set1_ps (target.leftWeight), rw = _mm256_set1_ps (target.rightWeight);
        auto readPhase = phase;
        const auto byteMask = (std::uint64_t) mask << 3;
        auto y = _mm256_setzero_ps();

        for (int i = 0; i < count; i += 8)
        {
            const float* at[8];
            pointsOf (at, 8, wrapped, readPhase, step, byteMask);
            y = cubicOfPoints (at, levelFraction, low);
            const auto s = _mm256_mul_ps (y, g);

            if constexpr (adding)
            {
                _mm256_storeu_ps (target.left + i, _mm256_add_ps (_mm256_loadu_ps (target.left + i), _mm256_mul_ps (s, lw)));
                _mm256_storeu_ps (target.right + i, _mm256_add_ps (_mm256_loadu_ps (target.right + i), _mm256_mul_ps (s, rw)));
            }
            else
            {
                _mm256_storeu_ps (target.left + i, s);
            }

            low = _mm256_add_epi32 (low, stepLow);
        }

        alignas (32) float last[8];
        _mm256_store_ps (last, y);
        part.done = count;
        part.phase = phase + (std::uint64_t) count * step;
        part.previousWave = last[6];
        part.lastWave = last[7];
        return part;
    }

    template <bool adding>
    MORVEL_AVX2_FUNCTION VectorPart runEight (PairSource source, int mask, std::uint64_t phase, std::uint64_t step,
                                              float gain, int length, RunTarget target) noexcept
    {
        return eightLanes<adding> (source, mask, phase, step, gain, length, target);
    }

   #endif

    bool processorHasAvx2() noexcept
    {
       #if MORVEL_WRAPPED_READER_AVX2
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("bmi2") != 0;
       #else
        return false;
       #endif
    }

    //==============================================================================
   #if MORVEL_CUBIC_READER_SSE2
    /** CubicFrameReader::cubic in four lanes, operation for operation. */
    inline __m128 cubicFour (__m128 a, __m128 b, __m128 c, __m128 d, __m128 t) noexcept
    {
        const auto half = _mm_set1_ps (0.5f);
        const auto c1 = _mm_mul_ps (_mm_sub_ps (c, a), half);
        const auto c3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, c), _mm_set1_ps (1.5f)), _mm_mul_ps (_mm_sub_ps (d, a), half));
        const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, b), c1), c3);
        return _mm_add_ps (b, _mm_mul_ps (t, _mm_add_ps (c1, _mm_mul_ps (t, _mm_add_ps (c2, _mm_mul_ps (t, c3))))));
    }

    /** Four samples at a time, the indices and fractions worked out one by one. */
    template <bool adding>
    VectorPart runFour (PairSource source, int mask, std::uint64_t phase, std::uint64_t step,
                        float gain, int length, RunTarget target) noexcept
    {
        VectorPart part;
        part.phase = phase;
        const auto count = length & ~3;

        if (count == 0)
            return part;

        const auto levelFraction = _mm_set1_ps (source.fraction);
        const auto g = _mm_set1_ps (gain);
        const auto lw = _mm_set1_ps (target.leftWeight), rw = _mm_set1_ps (target.rightWeight);
        auto y = _mm_setzero_ps();

        for (int i = 0; i < count; i += 4)
        {
            alignas (16) float t[4];
            __m128 points[4];

            for (int k = 0; k < 4; ++k)
            {
                const auto p = phase + (std::uint64_t) k * step;
                const auto* pair = source.wrapped + 2 * ((p >> 32) & (std::uint64_t) mask);
                const auto low = _mm_loadu_ps (pair), high = _mm_loadu_ps (pair + 4);
                points[k] = _mm_add_ps (_mm_shuffle_ps (low, high, 0x88), _mm_mul_ps (_mm_shuffle_ps (low, high, 0xdd), levelFraction));
                t[k] = CubicFrameReader::fractionOf (p);
            }

            _MM_TRANSPOSE4_PS (points[0], points[1], points[2], points[3]);
            y = cubicFour (points[0], points[1], points[2], points[3], _mm_load_ps (t));
            const auto s = _mm_mul_ps (y, g);

            if constexpr (adding)
            {
                _mm_storeu_ps (target.left + i, _mm_add_ps (_mm_loadu_ps (target.left + i), _mm_mul_ps (s, lw)));
                _mm_storeu_ps (target.right + i, _mm_add_ps (_mm_loadu_ps (target.right + i), _mm_mul_ps (s, rw)));
            }
            else
            {
                _mm_storeu_ps (target.left + i, s);
            }

            phase += 4 * step;
        }

        alignas (16) float last[4];
        _mm_store_ps (last, y);
        part.done = count;
        part.phase = phase;
        part.previousWave = last[2];
        part.lastWave = last[3];
        return part;
    }
   #endif

    /** The vector part of a run: eight or four samples at a time, as far as whole groups go. */
    template <bool adding>
    VectorPart runVectors (PairSource source, int mask, bool wide, std::uint64_t phase, std::uint64_t step,
                           float gain, int length, RunTarget target) noexcept
    {
       #if MORVEL_WRAPPED_READER_AVX2
        if (wide)
            return runEight<adding> (source, mask, phase, step, gain, length, target);
       #endif

        (void) wide;

       #if MORVEL_CUBIC_READER_SSE2
        return runFour<adding> (source, mask, phase, step, gain, length, target);
       #else
        (void) source; (void) mask; (void) step; (void) gain; (void) length; (void) target;
        VectorPart none;
        none.phase = phase;
        return none;
       #endif
    }

    /** The rest of a run one sample at a time, and what the run leaves behind. */
    template <bool adding>
    WrappedFrameReader::RunEnd finishRun (const WrappedFrameReader& reader, const VectorPart& part,
                                          std::uint64_t step, float gain, int length, RunTarget target) noexcept
    {
        auto phase = part.phase;
        auto previousWave = part.previousWave, lastWave = part.lastWave;

        for (int i = part.done; i < length; ++i)
        {
            previousWave = lastWave;
            lastWave = reader.at (phase);
            const auto s = lastWave * gain;

            if constexpr (adding)
            {
                target.left[i] += s * target.leftWeight;
                target.right[i] += s * target.rightWeight;
            }
            else
            {
                target.left[i] = s;
            }

            phase += step;
        }

        // A run of one sample has no earlier sample of its own: that one is read again.
        if (length < 2)
            previousWave = reader.at (phase - 2 * step);

        WrappedFrameReader::RunEnd end {};
        end.phase = phase;
        end.lastWave = lastWave;
        end.lastTwo[0] = previousWave * gain;
        end.lastTwo[1] = lastWave * gain;
        return end;
    }

   #if MORVEL_WRAPPED_READER_AVX2
    /** What every run of one call of whole groups shares, worked out once for all of them: the
        ends of the two outputs (each run walks them with one index counting up to 0), the
        samples (a whole number of groups of eight, at least one) and the byte mask of a frame's
        points.
    */
    struct WholeGroupRuns
    {
        float* leftEnd;
        float* rightEnd;
        std::ptrdiff_t length;
        int indexBits;      // log2 of the frame's length
        int raiseBy;        // 32 - indexBits, in a register (see GroupReader)
    };

    /** How many bits a phase is raised by so that its frame index is the top of the word, as a
        constant where the frame has the tables' length (every cached pair); as given otherwise
        (0).
    */
    template <int frameLength>
    struct IndexBits
    {
        static constexpr int log2Of (int n) noexcept      { return n > 1 ? 1 + log2Of (n / 2) : 0; }
        static int of (const WholeGroupRuns&) noexcept   { return log2Of (frameLength); }
    };

    template <>
    struct IndexBits<0>
    {
        static int of (const WholeGroupRuns& shared) noexcept   { return shared.indexBits; }
    };

    /** Where count samples' points start, from a phase raised so that its frame index is the top
        indexBits bits of the word: the index is then one shift, with no mask (what lies above the
        index in the phase is shifted out, and the raised phase wraps to the frame's start as the word
        overflows), and it scales into the address.
    */
    __attribute__ ((always_inline)) inline void pointsOfRaised (const float** at, int count, const float* wrapped, std::uint64_t& raised,
                                                                std::uint64_t raisedStep, int indexBits) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            at[k] = wrapped + 2 * (raised >> (64 - indexBits));
            raised += raisedStep;
            asm ("" : "+r" (raised));   // one step at a time, as pointsOf
        }
    }

    /** The upper four of eight lanes. */
    MORVEL_AVX2_FUNCTION inline __m128 upperLanesOf (__m256 x) noexcept
    {
        return _mm256_extractf128_ps (x, 1);
    }

    /** The low 32 bits of a run's 64-bit word (its first four bytes on this processor) in every
        lane, broadcast straight from the run: through a general register it took two moves.
    */
    MORVEL_AVX2_FUNCTION inline __m256i lowWordOf (const std::uint64_t& word) noexcept
    {
        return _mm256_castps_si256 (_mm256_broadcast_ss (reinterpret_cast<const float*> (&word)));
    }

    alignas (32) constexpr std::int32_t laneNumbers[8] { 0, 1, 2, 3, 4, 5, 6, 7 };

    /** Each lane's number times the step in that lane, the numbers read from memory by the
        multiply itself: as a value the compiler held them in a register across the runs, which
        the loop wanted, and so put them through the stack and back for every pair of runs.
    */
    MORVEL_AVX2_FUNCTION inline __m256i laneMultiplesOf (__m256i steps) noexcept
    {
        __m256i product;
        asm ("vpmulld %1, %2, %0" : "=x" (product) : "m" (laneNumbers), "x" (steps));
        return product;
    }

    /** Where runs of whole groups leave their ends: in the runs themselves. upper holds lanes
        4..7 of the last group's samples: the last two are its upper half.
    */
    struct EndsInRuns
    {
        MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) void leave (WrappedFrameReader::AddingRun& run, std::uint64_t phase, float lastWave, __m128 upper) noexcept
        {
            run.end.phase = phase;
            run.end.lastWave = lastWave;
            _mm_storeh_pi (reinterpret_cast<__m64*> (run.end.lastTwo), upper);
        }
    };

    /** Where runs of whole groups leave their ends: in their voices, one after the other. */
    struct EndsInVoices
    {
        UnisonVoiceState* voice;

        MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) void leave (WrappedFrameReader::AddingRun&, std::uint64_t phase, float lastWave, __m128 upper) noexcept
        {
            static_assert (sizeof (voice->previousOutputs) == 2 * sizeof (float));
            voice->phase = phase;
            voice->lastOutput = lastWave;
            _mm_storeh_pi (reinterpret_cast<__m64*> (voice->previousOutputs), upper);
            ++voice;
        }
    };

    /** One run read a group of eight samples at a time, as eightLanes reads it: its lanes, its
        raised phase, and the last group's wave and samples for its end.
    */
    template <int frameLength>
    struct GroupReader
    {
        MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) GroupReader (const WrappedFrameReader::AddingRun& run,
                                                                         const WholeGroupRuns& shared) noexcept
            : wrapped (run.wrapped),
              indexBits (IndexBits<frameLength>::of (shared)),
              raised (run.phase << shared.raiseBy),
              raisedStep (run.step << shared.raiseBy)
        {
            const auto lowSteps = lowWordOf (run.step);
            low = _mm256_add_epi32 (lowWordOf (run.phase), laneMultiplesOf (lowSteps));
            stepLow = _mm256_slli_epi32 (lowSteps, 3);      // eight steps, from the lanes at hand
            levelFraction = _mm256_set1_ps (run.levelFraction);
            gain = _mm256_set1_ps (run.gain);
            leftWeight = _mm256_set1_ps (run.leftWeight);
            rightWeight = _mm256_set1_ps (run.rightWeight);
        }

        /** The next group's samples, wave times gain. */
        MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) __m256 next() noexcept
        {
            // Each pair of samples' points read as soon as their addresses are known: the eight
            // addresses held at once took the registers the run's own pointers needed.
            const float* at[2];
            pointsOfRaised (at, 2, wrapped, raised, raisedStep, indexBits);
            const auto q01 = blendedPointsOf (at[0], at[1], levelFraction);
            pointsOfRaised (at, 2, wrapped, raised, raisedStep, indexBits);
            const auto q23 = blendedPointsOf (at[0], at[1], levelFraction);
            pointsOfRaised (at, 2, wrapped, raised, raisedStep, indexBits);
            const auto q45 = blendedPointsOf (at[0], at[1], levelFraction);
            pointsOfRaised (at, 2, wrapped, raised, raisedStep, indexBits);
            const auto q67 = blendedPointsOf (at[0], at[1], levelFraction);
            wave = cubicOfBlended (q01, q23, q45, q67, low);
            low = _mm256_add_epi32 (low, stepLow);
            samples = _mm256_mul_ps (wave, gain);
            return samples;
        }

        /** What the run leaves behind (finishRun's end of a run with no samples after its
            groups), from the last group's lanes: the wave's last value, and the last two samples
            gained (the group's own products wave * gain, rounded alike). The phase is the run's
            start moved on, with what lies above the index.
        */
        template <typename Ends>
        MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) void leave (WrappedFrameReader::AddingRun& run, std::ptrdiff_t length,
                                                                         Ends& ends) const noexcept
        {
            ends.leave (run, run.phase + (std::uint64_t) length * run.step,
                        _mm_cvtss_f32 (_mm_permute_ps (upperLanesOf (wave), 3)), upperLanesOf (samples));
        }

        const float* wrapped;
        int indexBits;
        std::uint64_t raised, raisedStep;
        __m256i low, stepLow;
        __m256 levelFraction, gain, leftWeight, rightWeight;
        __m256 wave, samples;
    };

    /** An output group with weighted samples added, or, replacing, what they add to zeros (-0
        becomes 0), whatever the output held.
    */
    template <bool replacing>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline __m256 startSum (const float* out, __m256 weighted) noexcept
    {
        if constexpr (replacing)
            return _mm256_add_ps (weighted, _mm256_setzero_ps());
        else
            return _mm256_add_ps (_mm256_loadu_ps (out), weighted);
    }

    /** The next group of one run added into the outputs' group at i (from their ends). */
    template <bool replacing, int frameLength>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline void addGroup (GroupReader<frameLength>& reader, const WholeGroupRuns& shared,
                                                                             std::ptrdiff_t i) noexcept
    {
        auto* const left = shared.leftEnd + i;
        auto* const right = shared.rightEnd + i;
        const auto s = reader.next();
        _mm256_storeu_ps (left, startSum<replacing> (left, _mm256_mul_ps (s, reader.leftWeight)));
        _mm256_storeu_ps (right, startSum<replacing> (right, _mm256_mul_ps (s, reader.rightWeight)));
    }

    /** The next group of two runs added into the outputs' group at i, the first's samples then the
        second's: the sums of the two runs one after the other bit for bit, with one load and one
        store of the group for both.
    */
    template <bool replacing, int frameLength>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline void addGroupOfTwo (GroupReader<frameLength>& first, GroupReader<frameLength>& second,
                                                                                  const WholeGroupRuns& shared, std::ptrdiff_t i) noexcept
    {
        auto* const left = shared.leftEnd + i;
        auto* const right = shared.rightEnd + i;
        const auto a = first.next();
        const auto b = second.next();
        const auto leftSum = startSum<replacing> (left, _mm256_mul_ps (a, first.leftWeight));
        const auto rightSum = startSum<replacing> (right, _mm256_mul_ps (a, first.rightWeight));
        _mm256_storeu_ps (left, _mm256_add_ps (leftSum, _mm256_mul_ps (b, second.leftWeight)));
        _mm256_storeu_ps (right, _mm256_add_ps (rightSum, _mm256_mul_ps (b, second.rightWeight)));
    }

    /** One run of whole groups: eightLanes' samples, added in its order, with nothing before or
        after the groups.
    */
    template <int frameLength, bool replacing, typename Ends>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline void addWholeGroups (WrappedFrameReader::AddingRun& run,
                                                                                   const WholeGroupRuns& shared, Ends& ends) noexcept
    {
        GroupReader<frameLength> reader (run, shared);
        auto i = -shared.length;

        do
        {
            addGroup<replacing> (reader, shared, i);
            i += 8;
        }
        while (i != 0);

        reader.leave (run, shared.length, ends);
    }

    /** Two runs of whole groups side by side, a group of each at a time (addGroupOfTwo), the two
        runs' chains overlapping (a short run's first and last groups no longer wait on their own
        run alone).
    */
    template <int frameLength, bool replacing, typename Ends>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline void addWholeGroupsOfTwo (WrappedFrameReader::AddingRun& firstRun,
                                                                                        WrappedFrameReader::AddingRun& secondRun,
                                                                                        const WholeGroupRuns& shared, Ends& ends) noexcept
    {
        GroupReader<frameLength> first (firstRun, shared), second (secondRun, shared);
        auto i = -shared.length;

        do
        {
            addGroupOfTwo<replacing> (first, second, shared, i);
            i += 8;
        }
        while (i != 0);

        first.leave (firstRun, shared.length, ends);
        second.leave (secondRun, shared.length, ends);
    }

    /** The runs two at a time, the last alone where their number is odd; with replacing, the
        first (or first two) write over the outputs.
    */
    template <int frameLength, typename Ends>
    MORVEL_AVX2_FUNCTION __attribute__ ((always_inline)) inline void addEachRun (WrappedFrameReader::AddingRun* run,
                                                                               WrappedFrameReader::AddingRun* const end,
                                                                               const WholeGroupRuns& shared, bool replacing, Ends& ends) noexcept
    {
        if (replacing)
        {
            if (end - run >= 2)
            {
                addWholeGroupsOfTwo<frameLength, true> (run[0], run[1], shared, ends);
                run += 2;
            }
            else
            {
                addWholeGroups<frameLength, true> (*run++, shared, ends);
            }
        }

        // Pairs while a second run follows the first: one comparison of the run with the last.
        for (auto* const last = end - 1; run < last; run += 2)
            addWholeGroupsOfTwo<frameLength, false> (run[0], run[1], shared, ends);

        if (run != end)
            addWholeGroups<frameLength, false> (*run, shared, ends);
    }

    /** Every run of whole groups of eight samples (at least one group) in one call: what
        finishRun would add after the groups is nothing, so a run is its groups and its end.
    */
    template <typename Ends>
    MORVEL_AVX2_FUNCTION void addEachInWholeGroups (WrappedFrameReader::AddingRun* runs, int numRuns, int mask,
                                                    float* left, float* right, int length, bool replacing, Ends ends) noexcept
    {
        // The raising shift held in a register even where the frame's length is a constant: a
        // shift by a register reads a run's word and raises it in one instruction (BMI2), where a
        // shift by a constant first copies the word into the register it shifts.
        const auto indexBits = std::countr_one ((unsigned) mask);
        auto raiseBy = 32 - indexBits;
        asm ("" : "+r" (raiseBy));
        const WholeGroupRuns shared { left + length, right + length, length, indexBits, raiseBy };
        constexpr auto tableFrameLength = WavetableGrid::defaultSamplesPerFrame;

        if (mask == tableFrameLength - 1)
            addEachRun<tableFrameLength> (runs, runs + numRuns, shared, replacing, ends);
        else
            addEachRun<0> (runs, runs + numRuns, shared, replacing, ends);
    }

    /** Every run eight samples at a time, one after the other, in one call. */
    MORVEL_AVX2_FUNCTION void addEachInEightLanes (WrappedFrameReader::AddingRun* runs, int numRuns, int mask,
                                                   float* left, float* right, int length) noexcept
    {
        for (int k = 0; k < numRuns; ++k)
        {
            auto& run = runs[k];
            const RunTarget target { left, right, run.leftWeight, run.rightWeight };
            const auto part = eightLanes<true> ({ run.wrapped, run.levelFraction }, mask, run.phase, run.step, run.gain, length, target);
            const auto end = finishRun<true> (WrappedFrameReader (run.wrapped, mask, run.levelFraction), part, run.step, run.gain, length, target);

            // Field by field: copied whole, the struct went through the stack as narrow stores
            // read back by wider loads, which cannot take their data from those stores and wait.
            run.end.phase = end.phase;
            run.end.lastWave = end.lastWave;
            run.end.lastTwo[0] = end.lastTwo[0];
            run.end.lastTwo[1] = end.lastTwo[1];
        }
    }
   #endif
}

//==============================================================================
void WrappedFrameReader::store (const float* lower, const float* upper, int length, float* wrapped) noexcept
{
    const auto mask = length - 1;

    // Stored index m holds frame sample m - 1, wrapped round.
    const auto storeAt = [=] (int m, int n)
    {
        wrapped[2 * m] = lower[n];
        wrapped[2 * m + 1] = upper[n] - lower[n];
    };

    storeAt (0, mask);

    for (int n = 0; n < length; ++n)
        storeAt (n + 1, n);

    for (int n = 0; n < 3; ++n)
        storeAt (length + 1 + n, n & mask);
}

// Looked up when the program loads: a reader made on the audio thread pays no first-use guard
// (one made while other objects are built at load may still see false and take the four-sample
// path, which gives the same samples).
const bool WrappedFrameReader::wideVectorsHere = processorHasAvx2();

WrappedFrameReader::RunEnd WrappedFrameReader::readInto (std::uint64_t phase, std::uint64_t step, float gain,
                                                          float* out, int length) const noexcept
{
    const RunTarget target { out, nullptr, 0.0f, 0.0f };
    return finishRun<false> (*this, runVectors<false> ({ wrapped, fraction }, mask, wide, phase, step, gain, length, target),
                             step, gain, length, target);
}

WrappedFrameReader::RunEnd WrappedFrameReader::readAddingInto (std::uint64_t phase, std::uint64_t step, float gain,
                                                                float leftWeight, float rightWeight,
                                                                float* left, float* right, int length) const noexcept
{
    const RunTarget target { left, right, leftWeight, rightWeight };
    return finishRun<true> (*this, runVectors<true> ({ wrapped, fraction }, mask, wide, phase, step, gain, length, target),
                            step, gain, length, target);
}

#if MORVEL_WRAPPED_READER_AVX2
namespace
{
    /** Whether a block is whole groups of eight (every power-of-two block from 8 up) on the
        eight-sample path: it needs nothing before or after its groups, and its runs share all
        but their own set-up.
    */
    bool readsWholeGroups (int length) noexcept
    {
        return WrappedFrameReader::hasWideVectors() && length >= 8 && length % 8 == 0;
    }
}
#endif

namespace
{
    /** readAddingIntoEach where the runs are not whole groups of eight: each run after the other,
        eight or four samples at a time and then one at a time. Out of line, so that the call for
        whole groups saves no registers on its way through.
    */
    [[gnu::noinline]] void readEachRunInTurn (WrappedFrameReader::AddingRun* runs, int numRuns, int frameMask,
                                              float* left, float* right, int length, bool replacing) noexcept
    {
        if (numRuns <= 0)
            return;

        // Here the first run adds to zeros.
        if (replacing)
        {
            std::fill_n (left, length, 0.0f);
            std::fill_n (right, length, 0.0f);
        }

       #if MORVEL_WRAPPED_READER_AVX2
        if (WrappedFrameReader::hasWideVectors())
        {
            addEachInEightLanes (runs, numRuns, frameMask, left, right, length);
            return;
        }
       #endif

        for (int k = 0; k < numRuns; ++k)
        {
            auto& run = runs[k];
            const WrappedFrameReader reader (run.wrapped, frameMask, run.levelFraction);
            run.end = reader.readAddingInto (run.phase, run.step, run.gain, run.leftWeight, run.rightWeight, left, right, length);
        }
    }
}

void WrappedFrameReader::readAddingIntoEach (AddingRun* runs, int numRuns, int frameMask,
                                             float* left, float* right, int length, bool replacing) noexcept
{
   #if MORVEL_WRAPPED_READER_AVX2
    if (readsWholeGroups (length) && numRuns > 0)
    {
        addEachInWholeGroups (runs, numRuns, frameMask, left, right, length, replacing, EndsInRuns {});
        return;
    }
   #endif

    readEachRunInTurn (runs, numRuns, frameMask, left, right, length, replacing);
}

namespace
{
    /** readAddingIntoEach leaving the runs' ends in their voices, where the runs are not whole
        groups: the ends copied from the runs. Out of line, so that the call for whole groups
        (every held block) saves no registers on its way through.
    */
    [[gnu::noinline]] void readLeavingEndsInVoices (WrappedFrameReader::AddingRun* runs, int numRuns, int frameMask, float* left, float* right,
                                                    int length, bool replacing, UnisonVoiceState* voices) noexcept
    {
        if (numRuns <= 0)
            return;

        WrappedFrameReader::readAddingIntoEach (runs, numRuns, frameMask, left, right, length, replacing);

        for (int k = 0; k < numRuns; ++k)
        {
            const auto& end = runs[k].end;
            auto& voice = voices[k];
            voice.phase = end.phase;
            voice.lastOutput = end.lastWave;
            voice.previousOutputs[0] = length >= 2 ? end.lastTwo[0] : voice.previousOutputs[1];
            voice.previousOutputs[1] = end.lastTwo[1];
        }
    }
}

void WrappedFrameReader::readAddingIntoEach (AddingRun* runs, int numRuns, int frameMask, float* left, float* right, int length,
                                             bool replacing, UnisonVoiceState* voices) noexcept
{
   #if MORVEL_WRAPPED_READER_AVX2
    if (readsWholeGroups (length) && numRuns > 0)
    {
        addEachInWholeGroups (runs, numRuns, frameMask, left, right, length, replacing, EndsInVoices { voices });
        return;
    }
   #endif

    readLeavingEndsInVoices (runs, numRuns, frameMask, left, right, length, replacing, voices);
}
