#include "core/dsp/UnitPower.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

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

#if defined (__SSE2__) || defined (_M_X64)
namespace
{
    /** 2^y of four y <= 0 (or a hair above): the scalar exp2NonPositive, lane by lane. */
    inline __m128 exp2OfFour (__m128 y) noexcept
    {
        // The nearest whole number (truncating y - 0.5 towards 0), the fraction's series.
        const auto whole = _mm_cvttps_epi32 (_mm_sub_ps (y, _mm_set1_ps (0.5f)));
        const auto tooSmall = _mm_cmplt_epi32 (whole, _mm_set1_epi32 (-126));
        const auto clamped = _mm_or_si128 (_mm_and_si128 (tooSmall, _mm_set1_epi32 (-126)), _mm_andnot_si128 (tooSmall, whole));
        const auto f = _mm_mul_ps (_mm_sub_ps (y, _mm_cvtepi32_ps (clamped)), _mm_set1_ps (0.693147181f));

        auto power = _mm_set1_ps (0.000198412698f);

        for (const auto c : { 0.00138888889f, 0.00833333333f, 0.0416666667f, 0.166666667f, 0.5f, 1.0f, 1.0f })
            power = _mm_add_ps (_mm_mul_ps (power, f), _mm_set1_ps (c));

        const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (clamped, _mm_set1_epi32 (127)), 23));
        return _mm_andnot_ps (_mm_castsi128_ps (tooSmall), _mm_mul_ps (power, scale));
    }

    /** The scalar steps above, four lanes at a time. */
    inline __m128 powerOfFour (__m128 x, __m128 exponent) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto bits = _mm_castps_si128 (x);
        const auto positive = _mm_cmpgt_epi32 (bits, _mm_setzero_si128());
        const auto subnormal = _mm_cmplt_epi32 (bits, _mm_set1_epi32 (0x00800000));

        // Subnormal proportions are scaled up by 2^24 (and their logarithm down by 24); 0 and
        // below are read as 1 and give 0 at the end.
        const auto safe = _mm_or_ps (_mm_and_ps (_mm_castsi128_ps (positive), x), _mm_andnot_ps (_mm_castsi128_ps (positive), one));
        const auto scaled = _mm_mul_ps (safe, _mm_or_ps (_mm_and_ps (_mm_castsi128_ps (subnormal), _mm_set1_ps (16777216.0f)),
                                                          _mm_andnot_ps (_mm_castsi128_ps (subnormal), one)));
        const auto scaledBits = _mm_castps_si128 (scaled);

        auto exponentOfX = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (scaledBits, 23), _mm_set1_epi32 (0xff)),
                                                           _mm_set1_epi32 (127)));
        const auto mantissaBits = _mm_or_si128 (_mm_and_si128 (scaledBits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000));
        const auto high = _mm_castsi128_ps (_mm_cmpgt_epi32 (mantissaBits, _mm_set1_epi32 (0x3fb504f3)));
        const auto mantissa = _mm_mul_ps (_mm_castsi128_ps (mantissaBits), _mm_or_ps (_mm_and_ps (high, _mm_set1_ps (0.5f)), _mm_andnot_ps (high, one)));
        exponentOfX = _mm_add_ps (exponentOfX, _mm_and_ps (high, one));
        exponentOfX = _mm_sub_ps (exponentOfX, _mm_and_ps (_mm_castsi128_ps (subnormal), _mm_set1_ps (24.0f)));

        const auto t = _mm_div_ps (_mm_sub_ps (mantissa, one), _mm_add_ps (mantissa, one));
        const auto t2 = _mm_mul_ps (t, t);
        auto series = _mm_set1_ps (0.262308189f);

        for (const auto c : { 0.320598898f, 0.412198583f, 0.577078016f, 0.961796694f, 2.88539008f })
            series = _mm_add_ps (_mm_mul_ps (series, t2), _mm_set1_ps (c));

        const auto y = _mm_mul_ps (exponent, _mm_add_ps (exponentOfX, _mm_mul_ps (t, series)));

        return _mm_and_ps (exp2OfFour (y), _mm_castsi128_ps (positive));
    }
}
#endif

void UnitPower::apply (float* values, float exponent, int numValues) noexcept
{
    int i = 0;

   #if defined (__SSE2__) || defined (_M_X64)
    const auto e = _mm_set1_ps (exponent);

    for (; i + 4 <= numValues; i += 4)
        _mm_storeu_ps (values + i, powerOfFour (_mm_loadu_ps (values + i), e));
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

   #if defined (__SSE2__) || defined (_M_X64)
    for (; i + 4 <= numValues; i += 4)
        _mm_storeu_ps (values + i, exp2OfFour (_mm_loadu_ps (values + i)));
   #endif

    for (; i < numValues; ++i)
        values[i] = exp2NonPositive (values[i]);
}
