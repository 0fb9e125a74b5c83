#pragma once

/** Raises a block of proportions (0..1) to one power, as a skewed range maps its proportions to
    plain values, with no library call: a base-2 logarithm from the float's exponent and an odd
    series of its mantissa, and a base-2 power from a whole exponent and a polynomial. Eight values
    at a time where the processor has AVX2 (chosen at run time), four at a time otherwise (SSE2),
    every width giving the same bits; a scalar loop for the rest and other processors. Relative
    error below 3e-6 against std::pow over the whole 0..1 range for exponents up to 16 (tested);
    0 and below give 0.
*/
class UnitPower
{
public:
    /** values[i] = values[i] > 0 ? values[i] ^ exponent : 0, for exponent > 0 and values <= 1. */
    static void apply (float* values, float exponent, int numValues) noexcept;

    /** values[i] = 2^values[i], for values <= 0 (0 below -126), by the same power series. */
    static void powerOfTwo (float* values, int numValues) noexcept;
};
