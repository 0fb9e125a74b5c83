#pragma once

#include <juce_data_structures/juce_data_structures.h>

class InternalPlugin;

/** The preset and pack lists of a processor as the preset browser searches them: the
    processor's own lists (its preset searcher keeps them up to date), reached from the browser's
    search thread.
*/
namespace PresetSearch
{
    /** Brings the processor's "presets" list up to date with the preset files of its product on
        the calling thread (the master processor only; a call while the processor's searcher runs
        a job returns at once). Any thread but the message thread; the list is changed under the
        content library's lock, a batch at a time.
    */
    void triggerPresetSearch (InternalPlugin& processor);

    /** The processor's "packs" list, after making sure the content library holds a pack record
        (with a "presets" child) for the pack of every entry of its "presets" list. Any thread.
    */
    juce::ValueTree getPackPresets (InternalPlugin& processor);
}
