#pragma once

#include "framework/modulation/AutoMod.h"

/** The editor of a modulation source, by its type: the type buttons of an empty slot, the LFO's,
    envelope follower's, envelope's, step sequencer's, curve's or audio follower's editor; null for
    the meta and MIDI sources (the rack edits those in panels of its own). The caller owns the
    editor, adds it to its row and gives it its bounds. Message thread.
*/
juce::Component* createModSourceEditor (AutoMod& source);

/** Makes createModSourceEditor what every source's createEditor builds (AutoMod::editorFactory). */
void installModSourceEditors();
