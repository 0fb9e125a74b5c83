#pragma once

#include <algorithm>

namespace FilterMath
{
    /** The numerator and the (always positive) denominator whose quotient is fastTanh (x):
        Newton solvers fold the quotient into their own single divide.
    */
    template <typename Type>
    struct TanhFraction
    {
        Type numerator, denominator;
    };

    /** Hyperbolic tangent from an odd rational function (degree 13 over degree 6 in x), for the
        circuits that solve a tanh per Newton step. Its largest error against std::tanh is below
        1e-6 (-120 dB) for any finite input; beyond +-7.9 it returns +-1 within that error.
        No branches and no library calls, so it vectorises and costs a few multiplies and one
        divide. A NaN input gives NaN.
    */
    template <typename Type>
    inline TanhFraction<Type> fastTanhFraction (Type x) noexcept
    {
        constexpr Type limit = (Type) 7.90531110763549805;
        x = std::clamp (x, -limit, limit);

        const auto x2 = x * x;
        auto p = (Type) -2.76076847742355e-16;
        p = p * x2 + (Type) 2.00018790482477e-13;
        p = p * x2 + (Type) -8.60467152213735e-11;
        p = p * x2 + (Type) 5.12229709037114e-08;
        p = p * x2 + (Type) 1.48572235717979e-05;
        p = p * x2 + (Type) 6.37261928875436e-04;
        p = p * x2 + (Type) 4.89352455891786e-03;

        auto q = (Type) 1.19825839466702e-06;
        q = q * x2 + (Type) 1.18534705686654e-04;
        q = q * x2 + (Type) 2.26843463243900e-03;
        q = q * x2 + (Type) 4.89352518554385e-03;

        return { x * p, q };
    }

    template <typename Type>
    inline Type fastTanh (Type x) noexcept
    {
        const auto [numerator, denominator] = fastTanhFraction (x);
        return numerator / denominator;
    }
}
