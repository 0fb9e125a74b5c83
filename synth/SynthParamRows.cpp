/*
 * Builds a synthesiser's oscillator and unison parameters from constant tables, so that a
 * parameter's range, skew, units and defaults sit in one row. The two table functions hand out
 * shared read-only rows, and configure applies one row to a parameter. makeParam creates a
 * parameter and configures it, while makeOscillatorParam first fills the oscillator number into a
 * copy of its row.
 */
#include "synth/SynthParamRows.h"

#include "synth/MorvelAP.h"

#include <cmath>

namespace SynthParamRows
{
    namespace
    {
        constexpr auto pct = "%", dB = "dB";
    }

    const std::array<OscillatorRow, 9>& oscillatorRows()
    {
        // Built once, at the first call, so the returned reference stays valid afterwards.
        static const std::array<OscillatorRow, 9> rows { {
            { "V%d Volume", "OSC%d Volume", { "", nullptr, -100, 0, Skew::exponent, 5, dB, 0, 1, true, true } },
            { "V%d Pan", "OSC%d Pan", { "", nullptr, -100, 100, Skew::linear, 1, pct, 0, 0.5f, true, true } },
            { "V%d Octave", "OSC%d Octave", { "", nullptr, -4, 4, Skew::linear, 1, nullptr, 0, 0.5f, true, true } },
            { "V%d Semi", "OSC%d Semi", { "", nullptr, -12, 12, Skew::linear, 1, nullptr, 0, 0.5f, true, true } },
            { "V%d Fine", "OSC%d Fine", { "", nullptr, -100, 100, Skew::linear, 1, nullptr, 0, 0.5f, true, true } },
            { "V%d Tone", "OSC%d Tone", { "", nullptr, 0, 24, Skew::linear, 1, nullptr, 0, 0, true } },
            { "V%d Skew", "OSC%d Skew", { "", nullptr, -100, 100, Skew::linear, 1, pct, 0, 0.5f, true } },
            { "V%d Phase", "OSC%d Phase", { "", nullptr, -180, 180, Skew::linear, 1, "\xc2\xb0", 0, 0.5f, true } },
            // Named apart from the tone rows: display names identify a parameter's MIDI maps.
            { "V%d Overtones", "OSC%d Overtones", { "", nullptr, 0, 100, Skew::linear, 1, pct, none, 0.5f, true } },
        } };

        return rows;
    }

    const std::array<Row, 7>& unisonRows()
    {
        // With Skew::centre the number after it is the plain value at the middle of the travel:
        // Detune reaches 15 cents at proportion 0.5, not 50.
        static const std::array<Row, 7> rows { {
            { "Unison Stack", "Stack", 1, 9, Skew::linear, 1, nullptr, 1, 3 },
            { "Unison Detune", "Detune", 0, 100, Skew::centre, 15, "cents", 10, 10, false, true },
            { "Unison Spread", "Spread", 0, 100, Skew::linear, 1, pct, 100, 100, false, true },
            { "Unison Gravity", "Gravity", 0, 100, Skew::linear, 1, nullptr, 0, 0, false, true },
            { "Unison Focus", "Focus", 0, 100, Skew::centre, 85, pct, 85, 85, false, false, true },
            { "Unison Drift", "Drift", 0, 100, Skew::centre, 30, pct, 10, 10 },
            { "Unison Clarity", "Clarity", 0, 100, Skew::linear, 1, pct, 50, 50, false, true },
        } };

        return rows;
    }

    juce::String oscillatorName (const char* pattern, int n)
    {
        // Plain text replacement, not printf formatting: "V%d Pan" with n = 2 gives "V2 Pan".
        return juce::String (pattern).replace ("%d", juce::String (n));
    }

    void configure (MidiParam& p, const Row& s)
    {
        if (s.alsoValueRange)
            p.setValueRange (s.min, s.max);

        // NaN marks a number the row leaves unset; it needs isnan, since NaN compares unequal even
        // to itself.
        if (! std::isnan (s.min))
            p.setRange (s.min, s.max);

        // Follows the range, because a skew for a centre value is worked out from the range's
        // ends.
        if (s.skewKind == Skew::centre)
            p.setSkewForCentre (s.skew);
        else if (s.skewKind == Skew::exponent)
            p.setSkew (s.skew);

        // The degree sign is two UTF-8 bytes, which a plain char pointer would not convey to
        // juce::String.
        if (s.units != nullptr)
            p.setUnits (juce::CharPointer_UTF8 (s.units));

        // Needs the final range and skew, through which a plain value maps to its proportion.
        if (! std::isnan (s.initial))
            p.setPlainValue (s.initial);

        if (! std::isnan (s.defaultValue))
            MorvelAP::setDefaultInUnitsOrNormalised (p, s.defaultValue, s.defaultNormalised);

        if (s.displayName != nullptr)
            p.setParamName (s.displayName, false);

        if (s.identifier != nullptr)
            p.setNameAndID (s.identifier);

        if (s.audioRate)
            p.getValueObject()->sampleModEnabled = true;
    }

    MidiParam* makeParam (const Row& s)
    {
        // The caller takes ownership of the returned object. A row without a minimum keeps this
        // 0..1 range.
        auto* p = new MidiParam (s.name, juce::NormalisableRange<float> (0.0f, 1.0f));
        configure (*p, s);
        return p;
    }

    MidiParam* makeOscillatorParam (const OscillatorRow& row, int n)
    {
        // These strings own the text that spec points to, so they must outlive the makeParam call.
        // The row is copied because the table is shared by all oscillators.
        const auto name = oscillatorName (row.name, n);
        const auto display = oscillatorName (row.displayName, n);
        auto spec = row.spec;
        spec.name = name.toRawUTF8();
        spec.displayName = display.toRawUTF8();
        return makeParam (spec);
    }
}
