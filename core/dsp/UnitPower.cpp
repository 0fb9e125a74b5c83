#include "core/dsp/UnitPower.h"
#include "core/dsp/ProcessorFeatures.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>


namespace
{
    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    inline float floatOf (std::uint32_t b) noexcept
    {
        float x;
        std::memcpy (&x, &b, sizeof (x));
        return x;
    }

    /** log2 (x) for a positive normal x: exponent plus 2 atanh ((m - 1) / (m + 1)) / ln 2 with the
        mantissa m in [sqrt 0.5, sqrt 2).
    */
    inline float log2Positive (float x) noexcept
    {
        const auto bits = bitsOf (x);
        auto exponent = (float) ((int) ((bits >> 23) & 0xffu) - 127);
        auto mantissa = floatOf ((bits & 0x007fffffu) | 0x3f800000u);

        const auto high = bitsOf (mantissa) > 0x3fb504f3u;     // sqrt 2
        mantissa *= high ? 0.5f : 1.0f;
        exponent += high ? 1.0f : 0.0f;

        const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto t2 = t * t;

        // 2 / (k ln 2) for k = 1, 3, 5, 7, 9, 11
        const auto series = 2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f
                              + t2 * (0.320598898f + t2 * 0.262308189f))));
        return exponent + t * series;
    }

    /** 2^y for y <= 0 (or a hair above): 2^round (y) from the exponent bits, 2^f (|f| <= 0.5) by
        its series; 0 below 2^-126.
    */
    inline float exp2NonPositive (float y) noexcept
    {
        // y - 0.5 < 0 truncates towards 0: the nearest whole number, the fraction within +-0.5.
        const auto whole = (int) (y - 0.5f);
        const auto tooSmall = whole < -126;
        const auto exponent = tooSmall ? -126 : whole;
        const auto f = (y - (float) exponent) * 0.693147181f;   // ln 2 * fraction, |f| <= 0.35

        const auto series = 1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f
                              + f * (0.00833333333f + f * (0.00138888889f + f * 0.000198412698f))))));

        const auto scale = floatOf ((std::uint32_t) (exponent + 127) << 23);
        return series * (tooSmall ? 0.0f : scale);
    }
}

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #define MORVEL_UNIT_POWER_VECTORS 1
 // Lanes of four run on any x86-64 processor (SSE2); lanes of eight where AVX2 is found at run
 // time. Never FMA: every lane does the scalar steps' operations in their order.
 #define MORVEL_UNIT_POWER_AVX2 __attribute__ ((target ("avx2")))
#else
 #define MORVEL_UNIT_POWER_VECTORS 0
#endif

#if MORVEL_UNIT_POWER_VECTORS
// The vector steps are always inlined into the loop of their width, so the ABI of eight-lane
// vectors outside AVX2 code never matters (the compiler says so at the end of the file, hence no
// pop).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef std::int32_t Int4 __attribute__ ((vector_size (16)));
    typedef float Float8 __attribute__ ((vector_size (32)));
    typedef std::int32_t Int8 __attribute__ ((vector_size (32)));

    /** x where mask is set, y elsewhere (masks are all ones or all zeros per lane). */
    template <typename F, typename I>
    __attribute__ ((always_inline)) inline F select (const I& mask, const F& x, const F& y) noexcept
    {
        return (F) ((mask & (I) x) | (~mask & (I) y));
    }

    /** 2^y lane by lane for y <= 0 (or a hair above): the scalar exp2NonPositive's steps. */
    template <typename F, typename I>
    __attribute__ ((always_inline)) inline F exp2Lanes (const F& y) noexcept
    {
        // The nearest whole number (truncating y - 0.5 towards 0), the fraction's series.
        const auto whole = __builtin_convertvector (y - 0.5f, I);
        const I tooSmall = whole < -126;
        const auto clamped = (tooSmall & -126) | (~tooSmall & whole);
        const auto f = (y - __builtin_convertvector (clamped, F)) * 0.693147181f;

        F power = F {} + 0.000198412698f;

        for (const auto c : { 0.00138888889f, 0.00833333333f, 0.0416666667f, 0.166666667f, 0.5f, 1.0f, 1.0f })
            power = power * f + c;

        const auto scale = (F) ((clamped + 127) << 23);
        return (F) (~tooSmall & (I) (power * scale));
    }

    /** x^exponent lane by lane for proportions x: the scalar steps of UnitPower::apply. */
    template <typename F, typename I>
    __attribute__ ((always_inline)) inline F powerLanes (const F& x, float exponent) noexcept
    {
        const auto one = F {} + 1.0f;
        const auto bits = (I) x;
        const I positive = bits > 0;
        const I subnormal = bits < 0x00800000;

        // Subnormal proportions are scaled up by 2^24 (and their logarithm down by 24); 0 and
        // below are read as 1 and give 0 at the end.
        const auto safe = select (positive, x, one);
        const auto scaled = safe * select (subnormal, F {} + 16777216.0f, one);
        const auto scaledBits = (I) scaled;

        auto exponentOfX = __builtin_convertvector (((scaledBits >> 23) & 0xff) - 127, F);
        const auto mantissaBits = (scaledBits & 0x007fffff) | 0x3f800000;
        const I high = mantissaBits > 0x3fb504f3;
        const auto mantissa = (F) mantissaBits * select (high, F {} + 0.5f, one);
        exponentOfX = exponentOfX + (F) (high & (I) one);
        exponentOfX = exponentOfX - (F) (subnormal & (I) (F {} + 24.0f));

        const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto t2 = t * t;
        F series = F {} + 0.262308189f;

        for (const auto c : { 0.320598898f, 0.412198583f, 0.577078016f, 0.961796694f, 2.88539008f })
            series = series * t2 + c;

        const auto y = exponent * (exponentOfX + t * series);
        return (F) ((I) exp2Lanes<F, I> (y) & positive);
    }

    /** Raises (power) or takes 2^ of (otherwise) whole groups of lanes in place; returns how many
        values it did.
    */
    template <typename F, typename I, bool power>
    __attribute__ ((always_inline)) inline int inLanes (float* values, float exponent, int numValues) noexcept
    {
        constexpr int lanes = (int) (sizeof (F) / sizeof (float));
        int i = 0;

        for (; i + lanes <= numValues; i += lanes)
        {
            F x;
            std::memcpy (&x, values + i, sizeof (x));

            if constexpr (power)
                x = powerLanes<F, I> (x, exponent);
            else
                x = exp2Lanes<F, I> (x);

            std::memcpy (values + i, &x, sizeof (x));
        }

        return i;
    }

    template <bool power>
    MORVEL_UNIT_POWER_AVX2 int inEightLanes (float* values, float exponent, int numValues) noexcept
    {
        return inLanes<Float8, Int8, power> (values, exponent, numValues);
    }


    /** The widest lanes first, then lanes of four: how many values they did (the rest is left). */
    template <bool power>
    int inVectors (float* values, float exponent, int numValues) noexcept
    {
        const auto done = ProcessorFeatures::hasAvx2 ? inEightLanes<power> (values, exponent, numValues) : 0;
        return done + inLanes<Float4, Int4, power> (values + done, exponent, numValues - done);
    }
}

#endif

void UnitPower::apply (float* values, float exponent, int numValues) noexcept
{
    int i = 0;

   #if MORVEL_UNIT_POWER_VECTORS
    i = inVectors<true> (values, exponent, numValues);
   #endif

    // A proportion below the smallest normal float is scaled up by 2^24 first (and its logarithm
    // down by 24), so the bits of every positive one hold its exponent and mantissa.
    for (; i < numValues; ++i)
    {
        const auto x = values[i];
        const auto bits = (std::int32_t) bitsOf (x);
        const auto positive = bits > 0;                 // the proportions are clipped: no NaN
        const auto subnormal = bits < 0x00800000;
        const auto scaled = (positive ? x : 1.0f) * (subnormal ? 16777216.0f : 1.0f);
        const auto log2x = log2Positive (scaled) - (subnormal ? 24.0f : 0.0f);
        values[i] = positive ? exp2NonPositive (exponent * log2x) : 0.0f;
    }
}

void UnitPower::powerOfTwo (float* values, int numValues) noexcept
{
    int i = 0;

   #if MORVEL_UNIT_POWER_VECTORS
    i = inVectors<false> (values, 0.0f, numValues);
   #endif

    for (; i < numValues; ++i)
        values[i] = exp2NonPositive (values[i]);
}
