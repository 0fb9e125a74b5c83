#include "framework/parameters/MidiParam.h"

#include "framework/parameters/ParameterRangeEdits.h"
#include "framework/parameters/ParameterRestingValue.h"

#include <cmath>

// A parameter's ranges, skew, units and quantisation: all of them kept by its value object, the
// edits that decide more than a number made by ParameterRangeEdits; the parameter tells the host
// of the value they move.

//==============================================================================
const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getCurrentRange() : ParameterRangeEdits::fallbackRange();
}

const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const
{
    return getNormalisableRange();
}

const juce::NormalisableRange<float>& MidiParam::getMaxRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getMaxRange() : ParameterRangeEdits::fallbackRange();
}

void MidiParam::setRange (float low, float high)
{
    auto* vo = getValueObject();

    if (vo == nullptr)
        return;

    // The value kept is the one the host or the user set (what a save writes), read before the
    // edit: the value played now is wherever the modulation has moved it this block, and goes on
    // moving from the kept value afterwards.
    const auto set = ParameterRestingValue::savedPlain (*vo, vo->readRanges()->active().scaleRange);

    if (! ParameterRangeEdits::setLimits (*vo, low, high))
        return;

    const auto kept = juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), set);

    if (const auto hostValue = hostValueForPlain (kept); hostValue != getValue())
        setNormalisedValue (hostValue, true, 0.0f);
    else
        settleValue (vo->getNormalisedValue(), vo->getUnmodulatedPlainValue(), true, 0.0f);   // played within the new limits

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

    const auto skew = ParameterRangeEdits::skewForCentre (getValueObject()->readRanges()->active().scaleRange, centre);

    if (! skew.has_value())
        return;

    const auto hostValue = getValue();
    getValueObject()->setSymmetricSkew (false);
    getValueObject()->setSkew (*skew);
    reapplyHostValue (hostValue);
}

void MidiParam::setDefaultValue (float value, bool isNormalised)
{
    if (getValueObject() != nullptr)
        getValueObject()->setDefaultValue (value, isNormalised);
}

void MidiParam::setUnits (const juce::String& newUnits)
{
    if (getValueObject() != nullptr && ParameterRangeEdits::acceptsUnits (*getValueObject(), newUnits))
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
