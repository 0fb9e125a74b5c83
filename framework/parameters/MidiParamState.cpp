#include "framework/parameters/MidiParam.h"

#include "framework/parameters/ParameterRestingValue.h"
#include "framework/parameters/StoredValueScope.h"

#include <utility>

// A parameter's child of a processor's state tree: its ranges, units, quantisation and value.

namespace
{
    /** Copies a range's bounds and skew (its conversion functions stay as they are). */
    void copyBounds (juce::NormalisableRange<float>& target, const juce::NormalisableRange<float>& source)
    {
        target.start = source.start;
        target.end = source.end;
        target.interval = source.interval;
        target.skew = source.skew;
        target.symmetricSkew = source.symmetricSkew;
    }
}

//==============================================================================
void MidiParam::loadState (juce::ValueTree processorTree)
{
    if (! processorTree.isValid() || isMetaParameter() || juce::Thread::currentThreadShouldExit())
        return;

    const StoredValueScope applyingStoredValue;
    auto* vo = getValueObject();

    if (vo == nullptr)
        return;

    const auto child = processorTree.getOrCreateChildWithName (getChildName(), nullptr);

    paramState.replace (child);

    vo->clearVoiceModBuffer (0);
    vo->setBlockModOffset (0.0f);
    vo->resetModulationDisplay();

    if (! child.hasProperty ("value"))
    {
        setNormalisedValue (getDefaultValue(), true, 0.0f);
        return;
    }

    setTouchedFlag (true);

    if (juce::Thread::currentThreadShouldExit())
        return;

    if (settingsMode != SettingsMode::inSettingsOnly)
    {
        // The stored ranges go in as one set: the audio thread never sees half of them.
        vo->editRanges ([&child] (ParameterValueObject::RangeSet& r)
        {
            auto& unq = r.unq;
            unq.scaleRange.start = (float) child.getProperty ("UnQ_Prop_MaxRange_min", unq.scaleRange.start);
            unq.scaleRange.end = (float) child.getProperty ("UnQ_Prop_MaxRange_max", unq.scaleRange.end);
            copyBounds (unq.limitRange, unq.scaleRange);
            unq.limitRange.start = (float) child.getProperty ("UnQ_Prop_CurrentRange_min", unq.scaleRange.start);
            unq.limitRange.end = (float) child.getProperty ("UnQ_Prop_CurrentRange_max", unq.scaleRange.end);

            for (auto [unit, prefix] : { std::pair { &r.beat, "Beat" }, std::pair { &r.pitch, "Pitch" } })
            {
                copyBounds (unit->limitRange, unit->scaleRange);
                unit->limitRange.start = (float) child.getProperty (juce::String (prefix) + "_Prop_CurrentRange_min", unit->scaleRange.start);
                unit->limitRange.end = (float) child.getProperty (juce::String (prefix) + "_Prop_CurrentRange_max", unit->scaleRange.end);
            }
        });

        auto q = (int) child.getProperty ("QIndex", 0);
        const auto pq = (int) child.getProperty ("pitch_QIndex", 1);
        const auto shortName = getName (10);

        if (vo->getUnits() == "%" && shortName.containsIgnoreCase ("Mix"))
        {
            vo->setRange (0.0f, 100.0f);
            setRange (0.0f, 100.0f);
            q = 0;
        }
        else if (shortName.equalsIgnoreCase ("Pan"))
        {
            vo->setRange (-100.0f, 100.0f);
            setRange (-100.0f, 100.0f);
            q = 0;
        }

        if (vo->readRanges()->beat.available && q != vo->getQIndex())
            setQIndex (q);

        if (vo->readRanges()->pitch.available && pq != vo->getPitchQIndex())
            setPitchQIndex (pq);

        const auto u = child.getProperty ("units", vo->getUnits()).toString();

        if (u != vo->getUnits() && ! (u == "meas" && ! vo->readRanges()->beat.available))
            vo->setUnits (u);

        vo->editRanges ([] (ParameterValueObject::RangeSet& r)
        {
            if (r.unq.limitRange.start >= r.unq.limitRange.end)
                copyBounds (r.active().limitRange, r.active().scaleRange);
        });
    }

    applyStoredValue ((float) child.getProperty ("value", vo->getPlainValue()));
    sendChangeMessageFromAnyThread();
}

void MidiParam::loadValue (const juce::ValueTree& processorTree)
{
    if (! processorTree.isValid() || isMetaParameter() || getValueObject() == nullptr)
        return;

    const StoredValueScope applyingStoredValue;
    const auto child = processorTree.getChildWithName (getChildName());

    if (! child.hasProperty ("value"))
        setNormalisedValue (getDefaultValue(), true, 0.0f);
    else
        applyStoredValue ((float) child["value"]);
}

void MidiParam::applyStoredValue (float plain)
{
    // The host hears of a value that a state changes, whichever thread applies it.
    auto* vo = getValueObject();

    if (vo == nullptr || ! std::isfinite (plain) || MidiLearner::inverted)
    {
        // An inverted parameter's state holds the plain value of its host value.
        setNormalisedValue (std::isfinite (plain) ? proportionOf (plain) : 0.0f, true, 0.0f);
        return;
    }

    // The stored value is taken as it is, moved only onto what its range demands (its ends, its
    // interval, its quantisation): through its proportion and back it would come out a rounding
    // step away, and a sound loaded and saved again would change.
    auto n = 0.0f, unmodulated = 0.0f, asked = 0.0f;
    {
        const auto ranges = vo->readRanges();
        const auto& scale = ranges->active().scaleRange;
        unmodulated = vo->legalPlainValue (scale, plain);
        asked = scale.convertTo0to1 (unmodulated);
        n = ParameterRestingValue::proportionOnLoad (*vo, scale, unmodulated);
    }

    const auto firstCall = ! vo->hasBeenSet.exchange (true);

    // The same proportion: the value plays on as it was (a reopened project sounds as the one
    // saved did, whatever last set its plain value), and only the plain value a save writes changes.
    if (! firstCall && n == vo->getNormalisedValue())
    {
        vo->storeUnmodulatedValue (n, unmodulated);
        return;
    }

    lastSetValue = asked;
    settleValue (n, unmodulated, true, 0.0f);
}

float MidiParam::getSavedPlainValue() const
{
    auto* vo = getValueObject();

    if (vo == nullptr)
        return 0.0f;

    const auto ranges = vo->readRanges();
    return ParameterRestingValue::savedPlain (*vo, ranges->active().scaleRange);
}

float MidiParam::plainValueToSave() const
{
    // An inverted parameter saves the plain value of its host value, as it always has.
    if (MidiLearner::inverted)
        return convertFrom0to1 (getValue());

    return getSavedPlainValue();
}

void MidiParam::saveState (juce::ValueTree processorTree)
{
    auto* vo = getValueObject();

    if (! processorTree.isValid() || vo == nullptr)
        return;

    auto child = processorTree.getOrCreateChildWithName (getChildName(), nullptr);

    const auto ranges = vo->readRanges();
    child.setProperty ("UnQ_Prop_CurrentRange_min", (double) ranges->unq.limitRange.start, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", (double) ranges->unq.limitRange.end, nullptr);
    child.setProperty ("UnQ_Prop_MaxRange_min", (double) ranges->unq.scaleRange.start, nullptr);
    child.setProperty ("UnQ_Prop_MaxRange_max", (double) ranges->unq.scaleRange.end, nullptr);

    for (auto [unit, prefix] : { std::pair { &ranges->beat, "Beat" }, std::pair { &ranges->pitch, "Pitch" } })
    {
        if (unit->limitRange.start != unit->scaleRange.start)
            child.setProperty (juce::String (prefix) + "_Prop_CurrentRange_min", (double) unit->limitRange.start, nullptr);

        if (unit->limitRange.end != unit->scaleRange.end)
            child.setProperty (juce::String (prefix) + "_Prop_CurrentRange_max", (double) unit->limitRange.end, nullptr);
    }

    child.setProperty ("units", ranges->units, nullptr);
    child.setProperty ("QIndex", vo->getQIndex(), nullptr);
    child.setProperty ("pitch_QIndex", vo->getPitchQIndex(), nullptr);
    child.setProperty ("value", (double) plainValueToSave(), nullptr);
    child.getOrCreateChildWithName ("Automator", nullptr);
}
