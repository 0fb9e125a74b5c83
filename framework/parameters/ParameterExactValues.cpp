#include "framework/parameters/ParameterExactValues.h"

#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterRestingValue.h"

#include <cmath>

void ParameterExactValues::setPlainValueExactly (MidiParam& p, float plain)
{
    auto* vo = p.getValueObject();

    if (vo == nullptr)
        return;

    juce::ValueTree processorTree ("Processor"), child (p.getChildName());
    child.setProperty ("value", (double) plain, nullptr);
    processorTree.appendChild (child, nullptr);
    p.loadValue (processorTree);

    // A load leaves a value whose proportion holds playing as it was, whatever set its plain value
    // last: here the value is to play what it now rests on.
    if (const auto resting = ParameterRestingValue::played (*vo); resting != vo->getPlainValue() && vo->getBlockModOffset() == 0.0f)
        vo->setPlainValue (resting, true);
}

void ParameterExactValues::setRangeKeepingPlayedValue (MidiParam& p, float low, float high)
{
    auto* vo = p.getValueObject();

    if (vo == nullptr || ! std::isfinite (low) || ! std::isfinite (high))
        return;

    const auto played = ParameterRestingValue::played (*vo);
    p.setValueRange (low, high);
    p.setRange (low, high);
    setPlainValueExactly (p, played);
}
