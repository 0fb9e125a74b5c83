/*
 * Matches the search words against copies of the processor's preset and pack lists and passes the
 * hits to the results. run makes the copies and hands them to searchLists, which filters with
 * presetMatches and packMatches and lets packOf name the pack of each matching preset. Presets are
 * merged before the packs are filtered, so a search stopped in its second half may already have
 * added presets.
 */
#include "library/LocalSearch.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/PresetSearch.h"
#include "framework/state/SupportFolders.h"
#include "library/BrowserLibrary.h"

namespace
{
    // The words are looked for as one piece of text inside a single property: "deep bass" matches
    // the name "Deep Bass 01", but not a record with "deep" in its name and "bass" in its tags. A
    // property the record lacks reads as empty text and does not match.
    bool anyContains (const juce::ValueTree& record, std::initializer_list<const char*> properties, const juce::String& words)
    {
        for (auto* p : properties)
            if (record[p].toString().containsIgnoreCase (words))
                return true;

        return false;
    }

    /** The name two levels below a media folder: the file's pack folder there. */
    juce::String packBelowMedia (const juce::File& file, const juce::File& media)
    {
        auto element = file;

        // Climbs until the element's grandparent is the media folder: for a/Pack/sub/x below media
        // it passes sub and stops at Pack. The root is its own parent, which ends the loop for a
        // file that does not lie that deep.
        while (element.getParentDirectory().getParentDirectory() != media
               && element.getParentDirectory() != element)
            element = element.getParentDirectory();

        return element.getParentDirectory().getParentDirectory() == media ? element.getFileName() : juce::String();
    }
}

bool LocalSearch::presetMatches (const juce::ValueTree& record, const juce::String& words)
{
    return words.isEmpty() || anyContains (record, { "name", "pack", "title", "tags", "producer" }, words);
}

bool LocalSearch::packMatches (const juce::ValueTree& record, const juce::String& words)
{
    return words.isEmpty() || anyContains (record, { "name", "pack_name", "producer" }, words);
}

juce::String LocalSearch::packOf (const juce::ValueTree& record)
{
    auto pack = record["pack"].toString();

    if (pack.isEmpty())
        pack = "User";

    if (! record.hasProperty ("path"))
        return pack;

    const juce::File file (record["path"].toString());
    const auto downloads = supportFolder (SupportArea::content).getChildFile ("Downloads");

    // A file outside the download folder keeps the record's pack name and is not checked for
    // existence. Only a missing download gives the empty name that makes searchLists skip the
    // record.
    if (! file.isAChildOf (downloads))
        return pack;

    if (! file.existsAsFile())
        return {};

    for (const auto& media : { downloads.getChildFile ("API").getChildFile ("Media"),
                               supportFolder (SupportArea::sharedContent).getChildFile ("Downloads").getChildFile ("API").getChildFile ("Media") })
        if (file.isAChildOf (media))
            if (const auto below = packBelowMedia (file, media); below.isNotEmpty())
                return below;

    return file.getParentDirectory().getFileName();
}

//==============================================================================
void LocalSearch::run (InternalPlugin& processor, const juce::String& words, SearchResults& results,
                       const SearchResults::Context& context, const std::atomic<bool>& stop)
{
    PresetSearch::triggerPresetSearch (processor);

    juce::ValueTree presets, packs;
    {
        // Copies only: the library lock is held for no longer than they take.
        const juce::ScopedLock sl (BrowserLibrary::getLock());
        presets = processor.presetsTree.createCopy();
    }

    packs = PresetSearch::getPackPresets (processor);
    {
        const juce::ScopedLock sl (BrowserLibrary::getLock());
        packs = packs.createCopy();
    }

    searchLists (presets, packs, words, results, context, stop);
}

void LocalSearch::searchLists (const juce::ValueTree& presets, const juce::ValueTree& packs, const juce::String& words,
                               SearchResults& results, const SearchResults::Context& context, const std::atomic<bool>& stop)
{
    juce::Array<SearchResults::Entry> matches;

    for (const auto& record : presets)
    {
        if (! presetMatches (record, words))
            continue;

        if (stop.load())
            return;

        if (const auto pack = packOf (record); pack.isNotEmpty())
            matches.add ({ pack, record });
    }

    results.addPresetResults (matches, false, context, &stop);

    juce::Array<juce::ValueTree> packMatches;

    for (const auto& record : packs)
    {
        if (stop.load())
            return;

        // Qualified because the local array packMatches hides the member function of that name.
        if (LocalSearch::packMatches (record, words))
            packMatches.add (record);
    }

    results.addPackResults (packMatches, context, &stop);
}
