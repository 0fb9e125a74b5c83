#pragma once

#include "framework/parameters/ParameterValueObject.h"

#include <cmath>

/** Where a value rests while nothing modulates it: the legal plain value a state saves of it and
    a load sets again, and the value that plays then. A save writes it, the modulation passes put
    a value that no source moves any more back on it, and a range edit that keeps a value applies
    it again, so that a link made and removed, a save and a reload all leave the value where it was.

    Threads: any, the audio thread included; the functions read one whole set of ranges and never
    allocate or wait.
*/
namespace ParameterRestingValue
{
    using Range = juce::NormalisableRange<float>;

    /** A range's clamp and interval (an inverted range is left as it is: no assertion). */
    inline float snapIntoRange (const Range& r, float v) noexcept
    {
        return r.start <= r.end ? r.snapToLegalValue (v) : v;
    }

    /** The proportion a load gives a legal plain value: the one its own proportion takes as a host
        value (as loads always worked it out), so a reopened project plays and reports the values
        it played when it was saved.
    */
    inline float proportionOnLoad (const ParameterValueObject& vo, const Range& scale, float legalPlain) noexcept
    {
        return scale.convertTo0to1 (vo.legalPlainValue (scale, scale.convertFrom0to1 (scale.convertTo0to1 (legalPlain))));
    }

    /** The legal plain value the value stands for: the plain value its proportion was worked out
        from, while it still stands for that proportion; after an edit of the ranges since (other
        units, a new scale), the proportion's own.
    */
    inline float savedPlain (const ParameterValueObject& vo, const Range& scale) noexcept
    {
        const auto kept = vo.getUnmodulatedPlainValue();

        if (vo.legalPlainValue (scale, kept) == kept && proportionOnLoad (vo, scale, kept) == vo.getNormalisedValue())
            return kept;

        return vo.legalPlainValue (scale, scale.convertFrom0to1 (vo.getNormalisedValue()));
    }

    /** A plain value as the value plays it: kept within the limit range, moved onto its grid,
        within the scale, a switch's rounded to a whole number.
    */
    inline float playable (const ParameterValueObject& vo, const Range& scale, const Range& limit, float v) noexcept
    {
        v = snapIntoRange (scale, vo.quantise (snapIntoRange (limit, v)));
        return vo.isSwitchValue() ? (float) (int) std::round (v) : v;
    }

    /** The value that plays while nothing modulates it: the saved plain value, as it plays. */
    inline float played (const ParameterValueObject& vo) noexcept
    {
        const auto ranges = vo.readRanges();
        const auto& unit = ranges->active();
        return playable (vo, unit.scaleRange, unit.limitRange, savedPlain (vo, unit.scaleRange));
    }
}
