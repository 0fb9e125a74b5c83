#pragma once

#include "framework/parameters/ParameterValueObject.h"

#include <optional>

/** The edits of a parameter's ranges that decide more than storing a number: limits that widen
    the scale to take them in, the skew that puts a centre value in the middle of the host range,
    and the units the ranges allow. Each edit goes to the value object as one whole set, so any
    thread may read the ranges meanwhile; telling the host of the value it moves is the parameter's.

    Threads: the thread that edits the value object (the message thread or a loading thread);
    fallbackRange on any.
*/
class ParameterRangeEdits
{
public:
    /** The range a parameter without a value object shows: 0..1. */
    static const juce::NormalisableRange<float>& fallbackRange();

    /** Sets the active unit's limits to low..high, widening its scale to take them in (or taking
        them as the scale while it is still 0..1). False, changing nothing, when they are not
        finite or are the limits already.
    */
    static bool setLimits (ParameterValueObject& valueObject, float low, float high);

    /** The skew that puts centre in the middle of the scale range, or none for a centre on or
        outside its ends.
    */
    static std::optional<double> skewForCentre (const juce::NormalisableRange<float>& scale, double centre) noexcept;

    /** Whether units may replace the value object's: not the same units, and measures only where
        the ranges have a beat unit.
    */
    static bool acceptsUnits (const ParameterValueObject& valueObject, const juce::String& units);
};
