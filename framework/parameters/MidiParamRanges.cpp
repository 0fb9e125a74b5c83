#include "framework/parameters/MidiParam.h"

#include <cmath>

// A parameter's ranges, skew, units and quantisation: all of them kept by its value object.

namespace
{
    const juce::NormalisableRange<float>& fallbackRange()
    {
        static const juce::NormalisableRange<float> range (0.0f, 1.0f);
        return range;
    }
}

//==============================================================================
const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getCurrentRange() : fallbackRange();
}

const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const
{
    return getNormalisableRange();
}

const juce::NormalisableRange<float>& MidiParam::getMaxRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getMaxRange() : fallbackRange();
}

void MidiParam::setRange (float low, float high)
{
    auto* vo = getValueObject();

    if (vo == nullptr || ! std::isfinite (low) || ! std::isfinite (high))
        return;

    {
        const auto ranges = vo->readRanges();
        const auto& limit = ranges->active().limitRange;

        if (limit.start == low && limit.end == high)
            return;
    }

    // The scale widens to take the new limits in, in the same set as the limits.
    vo->editRanges ([low, high] (ParameterValueObject::RangeSet& r)
    {
        auto& unit = r.active();
        const auto& scale = unit.scaleRange;

        if ((scale.start == 0.0f && scale.end == 1.0f) || low < scale.start || high > scale.end)
        {
            unit.scaleRange.start = low;
            unit.scaleRange.end = high;
        }

        unit.limitRange.start = low;
        unit.limitRange.end = high;
    });

    const auto clamped = juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), vo->getPlainValue());
    setNormalisedValue (hostValueForPlain (clamped), true, 0.0f);
    sendChangeMessageFromAnyThread();
}

void MidiParam::setValueRange (float low, float high)
{
    if (getValueObject() != nullptr)
        getValueObject()->setRange (low, high);
}

void MidiParam::setSkew (double skew)
{
    if (getValueObject() == nullptr || ! (skew > 0.0) || ! std::isfinite (skew) || (float) skew == getCurrentRange().skew)
        return;

    const auto hostValue = getValue();
    getValueObject()->setSkew (skew);
    reapplyHostValue (hostValue);
}

void MidiParam::setSkewForCentre (double centre)
{
    if (getValueObject() == nullptr)
        return;

    const auto r = getValueObject()->readRanges()->active().scaleRange.getRange();
    const auto proportion = (centre - r.getStart()) / ((double) r.getEnd() - r.getStart());

    if (! (proportion > 0.0 && proportion < 1.0))
        return;   // a centre outside the range has no skew

    const auto hostValue = getValue();
    getValueObject()->setSymmetricSkew (false);
    getValueObject()->setSkew (std::log (0.5) / std::log (proportion));
    reapplyHostValue (hostValue);
}

void MidiParam::setDefaultValue (float value, bool isNormalised)
{
    if (getValueObject() != nullptr)
        getValueObject()->setDefaultValue (value, isNormalised);
}

void MidiParam::setUnits (const juce::String& newUnits)
{
    if (getValueObject() == nullptr || getValueObject()->getUnits() == newUnits)
        return;

    if (newUnits == "meas" && ! getValueObject()->readRanges()->beat.available)
        return;

    getValueObject()->setUnits (newUnits);
}

juce::String MidiParam::getUnits() const                  { return getValueObject() != nullptr ? getValueObject()->getUnits() : juce::String(); }
void MidiParam::setQIndex (int q)                         { if (getValueObject() != nullptr) getValueObject()->setQIndex (q); }
void MidiParam::setPitchQIndex (int p)                    { if (getValueObject() != nullptr) getValueObject()->setPitchQIndex (p); }
void MidiParam::setPitchQuantisation (int key)            { if (getValueObject() != nullptr) getValueObject()->setPitchQuantisation (key); }
bool MidiParam::usesAltUnits() const                      { return getValueObject() != nullptr && getValueObject()->usesAltUnits(); }

void MidiParam::setUnitRange (int unit, const juce::NormalisableRange<float>& range, int a, int b)
{
    if (getValueObject() != nullptr)
        getValueObject()->setUnitRange (unit, range, a, b);
}

void MidiParam::setNumSteps (juce::uint8 n)
{
    jassert (n <= 1);
    buttonMode = n == 0 ? ButtonMode::toggle : ButtonMode::momentary;
    setValueRange (0.0f, 1.0f);
    setRange (0.0f, 1.0f);

    if (getValueObject() != nullptr)
        getValueObject()->setSwitch (true);
}
