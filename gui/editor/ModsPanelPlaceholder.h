#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The automation and modulation panel the editor shows under a processor's panel. Until the
    modulation rack arrives this is a bare placeholder of the same place and size: a titled,
    empty strip.
*/
juce::Component* createModsPanel (InternalPlugin& processor);
