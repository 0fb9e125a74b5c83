#pragma once

class MidiParam;

/** A parameter's plain value set exactly, as a stored value is applied, where its proportion
    would give back a value a rounding step or a range's end away: the value that plays is then
    the one a host reads, a save writes and a reload plays.

    Threads: the thread that sets the processor up or applies its state (the message thread or the
    load/save thread); never the audio thread (a range edit allocates).
*/
namespace ParameterExactValues
{
    /** Applies a plain value as a stored value is applied: exactly, moved only onto what the
        range demands (its ends, its interval, its grid), and played even where the proportion it
        stands for is the one the parameter already had (a default set before its range, grid or
        skew took their final form, and a value beyond the end of a range that replaced another).
    */
    void setPlainValueExactly (MidiParam& p, float plain);

    /** Gives the parameter the range low..high (its scale and its limits) and applies the value
        it played again within it: the plain value stays as it was, clamped into the new range.
        Left with its proportion of the older range, the value would play one thing, show and save
        another, and a reload would play what was saved.
    */
    void setRangeKeepingPlayedValue (MidiParam& p, float low, float high);
}
