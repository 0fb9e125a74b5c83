#pragma once

#include "framework/parameters/MidiParam.h"

/** The names the panels show for parameters, for the places that name a parameter away from its
    control: tooltips, the link viewer's menu, the rack's macro knobs. A parameter's own names
    (what a host lists and what MIDI maps are keyed by) are often internal ("V1 Skew" for an
    oscillator's "Body", "intPlugEnabled" for the power button); a panel that labels a parameter
    otherwise says so here, and every other place shows the user the same name.

    An entry lives as long as its parameter (it is forgotten when the parameter is deleted).

    Threads: message thread only.
*/
namespace PanelNames
{
    /** Records the name a panel shows for a parameter (an empty name forgets it). */
    void set (MidiParam& parameter, const juce::String& shownName);

    /** The name the panels show for a parameter: the recorded one, else its own name. */
    juce::String get (const MidiParam& parameter);
}
