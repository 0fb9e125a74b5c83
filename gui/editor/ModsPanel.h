#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The automation and modulation panel the editor shows under a processor's panel: the
    processor's modulation rack.
*/
juce::Component* createModsPanel (InternalPlugin& processor);
