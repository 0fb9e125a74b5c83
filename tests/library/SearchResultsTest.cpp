/*
 * Checks how search results are gathered into packs, how a local search fills them and when a
 * picture file counts as whole. Batches of records go into a SearchResults, which files each
 * preset under its pack and under "All"; describe then turns the tree into one line to compare.
 * The results ask the library for pack details through replaceable functions, and the tests use
 * these to let another thread step in halfway through a batch. Reading the live tree needs the
 * results lock, while the copy functions are called without it.
 */
#include "gui/browser/PackItem.h"
#include "library/LocalSearch.h"
#include "library/SearchResults.h"

#include <gtest/gtest.h>

#include <thread>

namespace SearchResultsTestFile
{
namespace
{
    // An id of -1 and an empty extra leave the property out altogether, so a test can tell a
    // missing value from a set one. The extra text shows which of several similar records
    // survived.
    juce::ValueTree record (const juce::String& name, int id = -1, const juce::String& extra = {})
    {
        juce::ValueTree r ("object");
        r.setProperty ("name", name, nullptr);

        if (id != -1)
            r.setProperty ("id", id, nullptr);

        if (extra.isNotEmpty())
            r.setProperty ("extra", extra, nullptr);

        return r;
    }

    /** "pack: name(extra) name ..." for every pack, in order. */
    juce::String describe (SearchResults& results)
    {
        juce::StringArray lines;
        // Held for the whole walk, because getTree gives access to the live tree and not to a
        // copy.
        const juce::ScopedLock sl (SearchResults::getLock());

        for (const auto& pack : results.getTree().getChildWithName ("packs"))
        {
            juce::StringArray names;

            // A record marked as owned gets a star after its name, which the marking test relies
            // on.
            for (const auto& r : pack.getChildWithName ("presets"))
                names.add (r["name"].toString() + (r.hasProperty ("extra") ? "(" + r["extra"].toString() + ")" : juce::String())
                           + ((bool) r.getProperty ("owned", false) ? "*" : ""));

            lines.add (pack["name"].toString() + ": " + names.joinIntoString (" "));
        }

        return lines.joinIntoString (" | ");
    }

    // Lets a test write a batch in braces. The order is kept, since it decides the order under
    // "All".
    juce::Array<SearchResults::Entry> entries (std::initializer_list<SearchResults::Entry> list)
    {
        juce::Array<SearchResults::Entry> all;

        for (const auto& e : list)
            all.add (e);

        return all;
    }

    // Answers every question to the library with an invalid tree, so the results hold only what a
    // test adds. A test that cares about the questions puts its own functions in.
    struct Bare : SearchResults
    {
        Bare()
        {
            packDetails = [] (const juce::String&, int, const Context&) { return juce::ValueTree(); };
            searchPackDetails = [] (const juce::String&, const Context&) { return juce::ValueTree(); };
        }
    };
}

TEST (SearchResults, MergesByIdThenByNameIgnoringCaseIntoItsPackAndAll)
{
    // Each step is merged as a batch of its own, so a later step meets the records of the earlier
    // ones. With id 1 added three times, "b" is dropped because replace is false, and "c" then
    // takes the place of "a" under both the pack and "All". "GLASS" with id 5 finds "Glass" by
    // name and replaces the whole record, its spelling included.
    struct Step { juce::String pack; juce::ValueTree preset; bool replace; };
    struct Case { const char* what; std::vector<Step> steps; const char* expected; };

    const std::vector<Case> cases {
        { "new records go to their pack and to All, in order",
          { { "Keys", record ("Glass", 1), false }, { "Pads", record ("Air", 2), false } },
          "All: Glass Air | Keys: Glass | Pads: Air" },
        { "no pack means User",
          { { "", record ("Mine"), false } },
          "All: Mine | User: Mine" },
        { "the same id replaces only with replace",
          { { "Keys", record ("Glass", 1, "a"), false }, { "Keys", record ("Glass", 1, "b"), false },
            { "Keys", record ("Glass", 1, "c"), true } },
          "All: Glass(c) | Keys: Glass(c)" },
        { "a name matches ignoring case when the id does not",
          { { "Keys", record ("Glass", -1, "a"), false }, { "Keys", record ("GLASS", 5, "b"), true } },
          "All: GLASS(b) | Keys: GLASS(b)" },
        { "different ids and names stay apart",
          { { "Keys", record ("Glass", 1), false }, { "Keys", record ("Stone", 2), false } },
          "All: Glass Stone | Keys: Glass Stone" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bare results;

        for (const auto& s : c.steps)
            results.addPresetResults (entries ({ { s.pack, s.preset } }), s.replace, { "Morvel", 2 });

        EXPECT_EQ (describe (results), c.expected);
    }
}

TEST (SearchResults, ClipsKeepTheFirstRecordOfAnIdAndMarkTheSearch)
{
    Bare results;
    juce::ValueTree clips ("clips");
    auto a = record ("Kick", 7, "a");
    a.setProperty ("pack", "Drums", nullptr);
    a.setProperty ("title", "Kick", nullptr);
    // A real copy is needed: plain assignment would share the data, and changing the extra text
    // would change both records.
    auto b = a.createCopy();
    b.setProperty ("extra", "b", nullptr);
    clips.appendChild (a, nullptr);
    clips.appendChild (b, nullptr);

    juce::StringArray asked;
    // Records which packs are reported as lacking a producer. "Drums" is expected once although
    // two clips name it, and "All" not at all.
    results.onClipPackWithoutProducer = [&] (const juce::ValueTree& p) { asked.add (p["name"].toString()); };
    results.addClipResults (clips, { "Sample Player", 0 });

    EXPECT_EQ (describe (results), "All: Kick(a) | Drums: Kick(a)");
    EXPECT_TRUE (results.isClipSearch());
    EXPECT_EQ (asked, juce::StringArray ("Drums"));
    EXPECT_FALSE (results.copyPack ("All").hasProperty ("id"));
}

TEST (SearchResults, MarkingAnIdOwnedMarksEveryRecordOfItAndReturnsThem)
{
    Bare results;
    results.addPresetResults (entries ({ { "Keys", record ("Glass", 17) }, { "Pads", record ("Air", 18) } }), false, { "Morvel", 2 });

    const auto marked = results.markOwned (17);
    EXPECT_EQ (marked.size(), 2);   // in "Keys" and in "All"
    // "Air" has id 18, so it stays without a star although it shares the "All" list with the
    // marked record.
    EXPECT_EQ (describe (results), "All: Glass* Air | Keys: Glass* | Pads: Air");
}

TEST (SearchResults, PackRecordsAreFoundByNameAndTakeTheRecordsProperties)
{
    Bare results;
    results.addPresetResults (entries ({ { "Keys", record ("Glass", 1) } }), false, { "Morvel", 2 });

    // "Keys" already exists through its preset, without these details. The pack record must add
    // its id and producer to that entry and keep the preset, while "Pads" becomes a new pack with
    // nothing in it.
    auto pack = record ("Keys", 40);
    pack.setProperty ("producer", "Ana", nullptr);
    results.addPackResults ({ pack, record ("Pads", 41) }, { "Morvel", 2 });

    EXPECT_EQ (describe (results), "All: Glass | Keys: Glass | Pads: ");
    EXPECT_EQ ((int) results.copyPack ("Keys").getProperty ("id"), 40);
    EXPECT_EQ (results.copyPack ("Keys")["producer"].toString(), "Ana");
    // Index 0 is "All", so index 1 is "Keys" with its single preset.
    EXPECT_EQ ((int) results.copyPacks (10)[1].getProperty ("result_count"), 1);
}

TEST (SearchResults, TheLibraryIsAskedOutsideTheResultsLock)
{
    Bare results;
    bool heldByOther = false;

    // The attempt has to come from a second thread, because a juce::CriticalSection lets the
    // thread that holds it enter again. It uses tryEnter, so a held lock makes the check fail and
    // does not hang the test.
    results.packDetails = [&] (const juce::String&, int, const SearchResults::Context&)
    {
        // Another thread can take the results lock while the library is being asked.
        std::thread other ([&] { heldByOther = SearchResults::getLock().tryEnter(); if (heldByOther) SearchResults::getLock().exit(); });
        other.join();
        return juce::ValueTree();
    };

    results.addPresetResults (entries ({ { "Keys", record ("Glass", 1) } }), false, { "Morvel", 2 });
    EXPECT_TRUE (heldByOther);
}

TEST (SearchResults, ABatchOfAStoppedSearchNeverLandsAfterTheClearThatStoppedIt)
{
    // A newer search asks the running one to stop and clears the results while a batch of the
    // old one is between its library questions and its merge: the batch must not land.
    for (const auto presets : { true, false })
    {
        SCOPED_TRACE (presets ? "presets" : "packs");
        Bare results;
        std::atomic<bool> stop { false };

        // Plays the newer search from inside the library question, the point where the old batch
        // has begun but not merged. The join makes sure that both the stop flag and the clear are
        // done before the batch goes on.
        const auto newerSearchArrives = [&]
        {
            std::thread page ([&] { stop = true; results.clear(); });
            page.join();
            return juce::ValueTree();
        };

        results.packDetails = [&] (const juce::String&, int, const SearchResults::Context&) { return newerSearchArrives(); };
        results.searchPackDetails = [&] (const juce::String&, const SearchResults::Context&) { return newerSearchArrives(); };

        juce::ValueTree pack ("pack");
        pack.setProperty ("name", "Keys", nullptr);

        if (presets)
            results.addPresetResults (entries ({ { "Keys", record ("Glass", 1) } }), false, { "Morvel", 2 }, &stop);
        else
            results.addPackResults ({ pack }, { "Morvel", 2 }, &stop);

        // Not even an empty pack may appear. If the library were never asked, the flag would stay
        // unset and the batch would land, so this check notices that as well.
        EXPECT_EQ (describe (results), "");
    }
}

//==============================================================================
TEST (LocalSearch, MatchesItsWordsInTheRecordsFieldsIgnoringCase)
{
    // The two flags are the expected answers of presetMatches and packMatches for the same record.
    struct Case { const char* property; const char* value; const char* words; bool preset, pack; };

    // A name or producer counts for both kinds, "tags" and "pack" only for presets, and
    // "pack_name" only for packs. A comment is searched by neither, yet the last case matches
    // because empty search words accept any record. Words match inside a value, as "an" does in
    // "Ana".
    for (const auto& c : { Case { "name", "Glass Keys", "keys", true, true },
                           Case { "tags", "warm,soft", "SOFT", true, false },
                           Case { "producer", "Ana", "an", true, true },
                           Case { "pack_name", "Strings", "str", false, true },
                           Case { "pack", "Strings", "str", true, false },
                           Case { "comment", "Glass", "glass", false, false },
                           Case { "comment", "Glass", "", true, true } })
    {
        SCOPED_TRACE (juce::String (c.property) + "=" + c.value + " / " + c.words);
        juce::ValueTree r ("preset");
        r.setProperty (c.property, c.value, nullptr);
        EXPECT_EQ (LocalSearch::presetMatches (r, c.words), c.preset);
        EXPECT_EQ (LocalSearch::packMatches (r, c.words), c.pack);
    }
}

TEST (LocalSearch, StopsWhenANewerRequestArrives)
{
    juce::ValueTree presets ("presets");

    // The list has to be longer than two batches, or the search would reach its end before the
    // stop could cut it short.
    for (int i = 0; i < 5000; ++i)
    {
        juce::ValueTree p ("preset");
        p.setProperty ("name", "Preset " + juce::String (i), nullptr);
        p.setProperty ("pack", "Pack " + juce::String (i % 50), nullptr);
        presets.appendChild (p, nullptr);
    }

    Bare results;
    std::atomic<bool> stop { false };
    int batches = 0;
    // Each change stands for one merged batch. Setting the flag from within the second one leaves
    // the search no chance to miss it before a third.
    results.onChange = [&] { if (++batches == 2) stop = true; };

    LocalSearch::searchLists (presets, juce::ValueTree ("packs"), {}, results, { "Morvel", 2 }, stop);

    EXPECT_EQ (batches, 2);
    const juce::ScopedLock sl (SearchResults::getLock());
    // The first pack is "All", which takes in every merged preset, so its size shows that both
    // batches arrived whole and nothing followed them.
    EXPECT_EQ (results.getTree().getChildWithName ("packs").getChildWithName ("pack").getChildWithName ("presets").getNumChildren(),
               2 * SearchResults::batchSize);
}

//==============================================================================
TEST (PackItem, APictureFileIsWholeWhenItsFormatsEndMarkerIsThere)
{
    const juce::uint8 png[] = { 0x89, 'P', 'N', 'G' };
    const juce::uint8 jpeg[] = { 0xff, 0xd8, 0xff };
    const juce::uint8 iend[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };
    const juce::uint8 jpegEnd[] = { 0xff, 0xd9 };

    const auto bytes = [] (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock all;

        for (const auto& p : parts)
            all.append (p.getData(), p.getSize());

        return all;
    };

    // The sizes matter: a 4-byte head with the 3 tiny bytes makes 7, fewer than the 12 of the PNG
    // end marker, so there is no room to look for one.
    const juce::MemoryBlock pngHead (png, 4), jpegHead (jpeg, 3), pngEnd (iend, 12), jpegTail (jpegEnd, 2),
                            filler (100), tiny (3), noIend (12);

    // The kind of picture is told by its first bytes or by its extension. A ".dat" file with the
    // PNG start is held to the PNG rule, and a ".JPG" without the JPEG start still passes by its
    // end marker. A ".gif" is accepted as it is, since no end is checked for it.
    struct Case { const char* what; const char* extension; juce::MemoryBlock content; bool whole; };

    const std::vector<Case> cases {
        { "png with IEND", ".png", bytes ({ pngHead, filler, pngEnd }), true },
        { "png cut short", ".png", bytes ({ pngHead, filler }), false },
        { "png magic, other extension", ".dat", bytes ({ pngHead, filler }), false },
        { "png extension, no magic, no IEND", ".png", bytes ({ filler, noIend }), false },
        { "png shorter than 12 bytes", ".png", bytes ({ pngHead, tiny }), false },
        { "jpeg with end marker", ".jpg", bytes ({ jpegHead, filler, jpegTail }), true },
        { "jpeg cut short", ".jpeg", bytes ({ jpegHead, filler }), false },
        { "jpeg extension in capitals", ".JPG", bytes ({ filler, jpegTail }), true },
        { "under 4 bytes", ".png", tiny, false },
        { "empty", ".jpg", {}, false },
        { "unknown type", ".gif", filler, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A name not yet in use keeps the test away from files that already lie in the shared
        // temporary folder.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("picture", c.extension);
        file.replaceWithData (c.content.getData(), c.content.getSize());

        // JUCE's replaceWithData deletes the file when given no bytes, so the empty case has to
        // create it here. Otherwise it would test a missing file, which is checked separately at
        // the end.
        if (c.content.isEmpty())
            file.create();

        EXPECT_EQ (PackItem::isImageFileComplete (file), c.whole);
        file.deleteFile();
    }

    EXPECT_FALSE (PackItem::isImageFileComplete (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.png")));
}

} // namespace SearchResultsTestFile
