#pragma once

#include <utility>

/** The last result of a costly function of one input (a value, or a pair of them), worked out
    again only when the input changes. Inputs compare with ==, so a NaN input is worked out every
    time. For per-block conversions of values that usually hold (a held note's gains and ratios).

    One owner, one thread at a time; no allocation.
*/
template <typename Input, typename Output>
class LastResult
{
public:
    /** function (input), or what it gave for the same input last time. */
    template <typename Function>
    Output get (const Input& input, Function&& function) noexcept
    {
        if (! (valid && input == lastInput))
        {
            lastOutput = std::forward<Function> (function) (input);
            lastInput = input;
            valid = true;
        }

        return lastOutput;
    }

    /** The next get() works its result out again. */
    void forget() noexcept                 { valid = false; }

private:
    Input lastInput {};
    Output lastOutput {};
    bool valid = false;
};
