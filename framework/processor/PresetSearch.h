#pragma once

#include <juce_data_structures/juce_data_structures.h>

class InternalPlugin;

/** The preset and pack lists of a processor as the preset browser searches them. So far the
    preset list is brought up to date from the preset files on the calling thread; the lists' own
    search thread comes later.
*/
namespace PresetSearch
{
    /** Brings the processor's "presets" list up to date with the preset files of its product (the
        master processor only; a call while one runs returns at once). Any thread; the list is
        changed under the content library's lock.
    */
    void triggerPresetSearch (InternalPlugin& processor);

    /** The processor's "packs" list, after making sure the content library holds a pack record
        (with a "presets" child) for the pack of every entry of its "presets" list. Any thread.
    */
    juce::ValueTree getPackPresets (InternalPlugin& processor);
}
