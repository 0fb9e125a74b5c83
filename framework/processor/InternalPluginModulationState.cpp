// The modulation part of the processor's state tree. The modulation lists write and read it:
// "numOfMods" and "mod<i>", "numOfMetaMods" and "metaMod<i>", "numOfMidiMods" and "midiMod<i>",
// each source with "modType", its own content and its links by parameter index in "modLinks".
// All three lists are read back, the meta and MIDI lists like the main one.

#include "framework/processor/InternalPlugin.h"

void InternalPlugin::saveModulationState (juce::ValueTree root)
{
    modulation.saveState (root);
}

void InternalPlugin::loadModulationState (juce::ValueTree root, const std::function<bool()>& shouldStop)
{
    if (! shouldStop())
        modulation.loadState (root);
}
