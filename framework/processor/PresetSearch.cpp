/*
 * Stateless forwarding from the preset browser to the processor's own searcher and pack list.
 */
#include "framework/processor/PresetSearch.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/PresetSearcher.h"

void PresetSearch::triggerPresetSearch (InternalPlugin& processor)
{
    // Without a searcher nothing happens; rescanNow's false is dropped too.
    if (auto* searcher = processor.getPresetSearcher())
        searcher->rescanNow();
}

juce::ValueTree PresetSearch::getPackPresets (InternalPlugin& processor)
{
    return processor.getPackPresets();
}
