#pragma once

#include "framework/parameters/MidiParam.h"

#include <array>
#include <limits>

/** The rows of the synthesiser's parameter table that its voices configure too: each voice
    builds its oscillator and unison parameters from these same rows (and uses them until the
    processor links it to its own), so the two can never tell different stories.

    Threads: the rows are constant; configure runs where the parameter is built (message thread
    or a loading thread).
*/
namespace SynthParamRows
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();

    enum class Skew { linear, centre, exponent };

    /** One row of the parameter table. Unset entries (NaN, null) keep what construction gave. */
    struct Row
    {
        const char* name;
        const char* displayName = nullptr;
        float min = none, max = none;
        Skew skewKind = Skew::linear;
        double skew = 1.0;
        const char* units = nullptr;
        float initial = none;
        float defaultValue = none;
        bool defaultNormalised = false;
        bool audioRate = false;
        bool alsoValueRange = false;
        const char* identifier = nullptr;
    };

    /** A per-oscillator row: one entry for a group of three ("%d" in the names is the oscillator). */
    struct OscillatorRow
    {
        const char* name;          // "V%d Volume"
        const char* displayName;   // "OSC%d Volume"
        Row spec;
    };

    constexpr int numOscillators = 3;

    /** Volume, pan, octave, semi, fine, tone, skew, phase and overtones, in table order. */
    const std::array<OscillatorRow, 9>& oscillatorRows();

    /** Stack, detune, spread, gravity, focus, drift and clarity, in table order. */
    const std::array<Row, 7>& unisonRows();

    /** A row's name (or display name) for oscillator n (1..3). */
    juce::String oscillatorName (const char* pattern, int n);

    /** Gives a parameter the range, skew, units, values, names and audio rate of its row. */
    void configure (MidiParam& p, const Row& row);

    /** A parameter of its own over 0..1, then configured by its row. */
    MidiParam* makeParam (const Row& row);

    /** The parameter of oscillator n (1..3) for an oscillator row. */
    MidiParam* makeOscillatorParam (const OscillatorRow& row, int n);
}
