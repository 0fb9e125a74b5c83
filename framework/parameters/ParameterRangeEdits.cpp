/*
 * Holds the rules for editing a parameter's range: changing its limits together with its scale,
 * finding the skew for a wanted centre, and deciding whether new units would be a change that can
 * be applied.
 */
#include "framework/parameters/ParameterRangeEdits.h"

#include <cmath>

const juce::NormalisableRange<float>& ParameterRangeEdits::fallbackRange()
{
    static const juce::NormalisableRange<float> range (0.0f, 1.0f);
    return range;
}

bool ParameterRangeEdits::setLimits (ParameterValueObject& vo, float low, float high)
{
    if (! std::isfinite (low) || ! std::isfinite (high))
        return false;

    {
        // The inner block releases the read access before editRanges is called below.
        const auto ranges = vo.readRanges();
        const auto& limit = ranges->active().limitRange;

        if (limit.start == low && limit.end == high)
            return false;
    }

    // The scale widens to take the new limits in, in the same set as the limits.
    vo.editRanges ([low, high] (ParameterValueObject::RangeSet& r)
    {
        auto& unit = r.active();
        const auto& scale = unit.scaleRange;

        // A 0..1 scale always takes the new limits. Otherwise both ends are replaced as soon as
        // one limit falls outside: 0..100 with limits 20..120 becomes 20..120, but limits 20..80
        // leave it alone.
        if ((scale.start == 0.0f && scale.end == 1.0f) || low < scale.start || high > scale.end)
        {
            unit.scaleRange.start = low;
            unit.scaleRange.end = high;
        }

        unit.limitRange.start = low;
        unit.limitRange.end = high;
    });

    return true;
}

std::optional<double> ParameterRangeEdits::skewForCentre (const juce::NormalisableRange<float>& scale, double centre) noexcept
{
    const auto r = scale.getRange();
    const auto proportion = (centre - r.getStart()) / ((double) r.getEnd() - r.getStart());

    // Written as a negation so that the NaN an empty range can produce is refused too.
    if (! (proportion > 0.0 && proportion < 1.0))
        return std::nullopt;   // a centre outside the range has no skew

    // Solves proportion ^ skew = 0.5: centre 25 in 0..100 has proportion 0.25 and gives skew 0.5.
    return std::log (0.5) / std::log (proportion);
}

bool ParameterRangeEdits::acceptsUnits (const ParameterValueObject& vo, const juce::String& units)
{
    if (vo.getUnits() == units)
        return false;

    return ! (units == "meas" && ! vo.readRanges()->beat.available);
}
