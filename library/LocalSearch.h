#pragma once

#include "library/SearchResults.h"

class InternalPlugin;

/** The local half of a search: the processor's preset and pack lists matched against the search
    words and merged into the results.

    The lists are copied under the library lock, which is released before anything is matched or
    merged; the merge then runs in short batches under the results lock. The search ends early
    (between records and between batches) when stop is set, which a newer search does.

    Threads: the search page's "Preset Search" thread (or any thread but the message thread).
*/
class LocalSearch
{
public:
    /** Runs one search over the processor's lists. */
    static void run (InternalPlugin& processor, const juce::String& words, SearchResults& results,
                     const SearchResults::Context& context, const std::atomic<bool>& stop);

    /** The same over copies of preset and pack lists (what run does once it holds them). */
    static void searchLists (const juce::ValueTree& presets, const juce::ValueTree& packs, const juce::String& words,
                             SearchResults& results, const SearchResults::Context& context, const std::atomic<bool>& stop);

    /** Whether a preset or pack record matches the words (empty words match everything). */
    static bool presetMatches (const juce::ValueTree& record, const juce::String& words);
    static bool packMatches (const juce::ValueTree& record, const juce::String& words);

    /** The pack a local preset is listed under: its "pack" ("User" when empty), or for a file
        downloaded into the download cache the folder it came in. Empty when the record is to be
        skipped (a downloaded file that is gone).
    */
    static juce::String packOf (const juce::ValueTree& record);
};
