#include "core/dsp/SteppedClock.h"
#include "core/dsp/ProcessorFeatures.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define MORVEL_STEPPED_CLOCK_AVX2 1
 // AVX2 only, never FMA (every product and sum here is exact, but the rule is kept).
 #define MORVEL_STEPPED_CLOCK_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_STEPPED_CLOCK_AVX2 0
#endif

namespace stepped_clock
{
namespace
{
    /** The steps from a time that all round on the grid of its binade, and the step rounded to
        that grid.
    */
    struct EvenSteps
    {
        int count = 0;
        float gridStep = 0.0f;
    };

    double powerOfTwo (int exponent) noexcept
    {
        return std::bit_cast<double> ((std::uint64_t) (exponent + 1023) << 52);
    }

    /** How many of at most n steps from time (a normal, positive float) sum below the end of its
        binade, where each rounds to time plus step rounded to the binade's grid; 0 when the rule
        does not hold (a step half-way between grid points, one that leaves the binade at once).
    */
    EvenSteps evenStepsFrom (float time, float step, int n) noexcept
    {
        if (! (time >= std::numeric_limits<float>::min() && time <= std::numeric_limits<float>::max()
               && step > 0.0f && step <= std::numeric_limits<float>::max()))
            return {};

        // time lies in [2^(e - 127), 2^(e - 126)), on a grid of 2^(e - 150).
        const auto biasedExponent = (int) ((std::bit_cast<std::uint32_t> (time) >> 23) & 0xffu);
        const auto grid = powerOfTwo (biasedExponent - 150);
        const auto top = powerOfTwo (biasedExponent - 126);

        // Both in grid units, exactly (a power-of-two scale of a float).
        const auto units = (double) step / grid;
        const auto whole = std::floor (units);
        const auto fraction = units - whole;

        if (fraction == 0.5)
            return {};

        const auto gridUnits = fraction < 0.5 ? whole : whole + 1.0;

        // Step k (from 1) sums time + (k - 1) * gridStep + step before it rounds; the sum stays
        // below top for every k up to the count: count * gridStep <= room, up to the rounding of
        // room and the quotient in doubles (far below one grid step), so (count - 1) * gridStep
        // < room.
        const auto room = (top - (double) time) - (double) step;

        if (! (room > 0.0))
            return {};

        const auto count = gridUnits > 0.0 ? std::floor (room / (gridUnits * grid)) : (double) n;

        if (! (count >= 1.0))
            return {};

        return { count < (double) n ? (int) count : n, (float) (gridUnits * grid) };
    }

    /** times[k] = base + (k + 1) * gridStep for k below count, the counts as floats (exact). */
    void evenRun (float* times, float base, float gridStep, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
            times[k] = base + (float) (k + 1) * gridStep;
    }

   #if MORVEL_STEPPED_CLOCK_AVX2
    MORVEL_STEPPED_CLOCK_AVX2_FUNCTION void evenRunInEightLanes (float* times, float base, float gridStep, int count) noexcept
    {
        const auto bases = _mm256_set1_ps (base);
        const auto steps = _mm256_set1_ps (gridStep);
        const auto eight = _mm256_set1_ps (8.0f);
        auto counts = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
        int k = 0;

        for (; k + 8 <= count; k += 8)
        {
            _mm256_storeu_ps (times + k, _mm256_add_ps (bases, _mm256_mul_ps (counts, steps)));
            counts = _mm256_add_ps (counts, eight);
        }

        for (; k < count; ++k)
            times[k] = base + (float) (k + 1) * gridStep;
    }

   #endif
}
}

float SteppedClock::run (float time, float step, float* times, int n) noexcept
{
    auto t = time;
    int i = 0;

    while (i < n)
    {
        const auto even = stepped_clock::evenStepsFrom (t, step, n - i);

        if (even.count == 0)
        {
            // From 0, at a binade's end, or where the rule does not hold: one step as it is.
            t += step;
            times[i++] = t;
            continue;
        }

        // Every product k * gridStep and every sum lands on the binade's grid below its top:
        // exact, whatever order the lanes take.
        auto* run = times + i;

       #if MORVEL_STEPPED_CLOCK_AVX2
        if (ProcessorFeatures::hasAvx2)
            stepped_clock::evenRunInEightLanes (run, t, even.gridStep, even.count);
        else
       #endif
            stepped_clock::evenRun (run, t, even.gridStep, even.count);

        t = run[even.count - 1];
        i += even.count;
    }

    return t;
}
