#pragma once

#include "framework/parameters/MidiParam.h"

#include <cmath>

/** Makes the value a parameter has now its default, so that a host's "reset to default" gives
    back what a new processor has. The value object keeps the default as a proportion of the range
    (MidiParam::getDefaultValue skews it into a host value): the host value is unskewed here.
*/
inline void takeCurrentValueAsDefault (MidiParam& p)
{
    auto* vo = p.getValueObject();

    if (vo == nullptr)
        return;

    const auto hostValue = juce::jlimit (0.0f, 1.0f, p.getValue());
    const auto skew = vo->readRanges()->active().scaleRange.skew;
    auto proportion = hostValue;

    if (skew != 1.0f && skew > 0.0f && hostValue > 0.0f)
        proportion = std::pow (hostValue, 1.0f / skew);

    vo->setDefaultValue (std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f, true);
}

/** Every parameter of a new processor takes its current value as its default. */
inline void takeCurrentValuesAsDefaults (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* p = dynamic_cast<MidiParam*> (parameter))
            takeCurrentValueAsDefault (*p);
}
