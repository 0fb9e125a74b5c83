#pragma once

#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterExactValues.h"
#include "framework/parameters/ParameterRestingValue.h"

#include <cmath>

/** An envelope's sustain as a percentage of the full level over 0..100, the one way it is kept
    now; states of older versions may hold it over other ranges, or as a level in dB.

    Threads: levelOfDecibels on any thread (the audio thread among them); keepPlayedLevel on the
    thread that applies the sustain's state (it edits the ranges).
*/
namespace SustainPercent
{
    /** The level (0..1 once clamped) a sustain of dB plays: -100 dB and below are silence. */
    inline float levelOfDecibels (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
    }

    /** Applies the percentage of the level that a sustain's stored child keeps in dB, clamped
        into the child's range as its load clamps it, to a sustain in percent units over 0..100;
        a child in other units leaves the sustain as it is.
    */
    inline void applyStoredLevel (MidiParam& sustain, const juce::ValueTree& child)
    {
        if (child["units"].toString() != "dB" || ! child.hasProperty ("value") || sustain.getUnits() != "%")
            return;

        auto low = (float) child.getProperty ("UnQ_Prop_CurrentRange_min", child.getProperty ("UnQ_Prop_MaxRange_min", -100.0));
        auto high = (float) child.getProperty ("UnQ_Prop_CurrentRange_max", child.getProperty ("UnQ_Prop_MaxRange_max", 0.0));

        if (low >= high)
        {
            low = (float) child.getProperty ("UnQ_Prop_MaxRange_min", low);
            high = (float) child.getProperty ("UnQ_Prop_MaxRange_max", high);
        }

        const auto stored = (float) child["value"];
        const auto dB = low < high ? juce::jlimit (low, high, stored) : stored;

        if (std::isfinite (dB))
            ParameterExactValues::setPlainValueExactly (sustain, juce::jlimit (0.0f, 100.0f, 100.0f * levelOfDecibels (dB)));
    }

    /** Gives the sustain its percent units over 0..100 at the level it played in the units and
        range a state gave it, clamped into 0..100 %: a sustain stored in dB plays on at the same
        level (the dB number itself, clamped into the percentages, would be silence), and a host
        reads, a save writes and a reload plays that percentage.
    */
    inline void keepPlayedLevel (MidiParam& sustain)
    {
        auto* vo = sustain.getValueObject();

        if (vo == nullptr)
            return;

        const auto inDecibels = sustain.getUnits() == "dB";
        const auto playedDb = ParameterRestingValue::played (*vo);

        sustain.setUnits ("%");

        if (! inDecibels)
        {
            ParameterExactValues::setRangeKeepingPlayedValue (sustain, 0.0f, 100.0f);
            return;
        }

        sustain.setValueRange (0.0f, 100.0f);
        sustain.setRange (0.0f, 100.0f);
        ParameterExactValues::setPlainValueExactly (sustain, juce::jlimit (0.0f, 100.0f, 100.0f * levelOfDecibels (playedDb)));
    }
}
