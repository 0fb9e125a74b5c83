#pragma once

#include "framework/modulation/AutoMod.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor a modulation source shows inside its rack container.

    Asks the source for its own editor (AutoMod::createEditor); a source without one gets a
    placeholder that names its type, until the source editors are installed. Meta and MIDI
    sources have no editor here (their panels show them). The caller owns the result.
*/
namespace ModSourceEditors
{
    juce::Component* create (AutoMod& source);

    /** Whether a component is the placeholder made above. */
    bool isPlaceholder (const juce::Component*);
}
