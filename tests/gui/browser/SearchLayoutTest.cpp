#include "gui/browser/SearchLayout.h"

#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "gui/browser/SearchCols.h"
#include "support/ComponentSnapshot.h"

namespace
{
    /** The names of the records of a pack of the results, in order. */
    juce::StringArray namesIn (SearchLayout& page, const juce::String& pack)
    {
        juce::StringArray names;

        for (const auto& r : page.getResults().copyPresetsOf (pack))
            names.add (r["name"].toString());

        return names;
    }

    // Builds the service's JSON answer, with ids counting up from firstId. One name "A" with id 1
    // in "Shop", page 1 of 5, gives one preset followed by a pagination object with page 1 and
    // pages 5. With pages left at 0 there is no pagination object. Names go in unescaped, so they
    // must not contain quotes or backslashes.
    juce::String presetsReply (const juce::StringArray& names, int firstId, const juce::String& pack, int page = 0, int pages = 0)
    {
        juce::StringArray items;

        for (int i = 0; i < names.size(); ++i)
            items.add ("{\"name\": \"" + names[i] + "\", \"id\": " + juce::String (firstId + i) + ", \"pack\": \"" + pack + "\"}");

        auto text = "{\"presets\": [" + items.joinIntoString (", ") + "]";

        if (pages > 0)
            text << ", \"pagination\": {\"page\": " << page << ", \"pages\": " << pages << "}";

        return text + "}";
    }

    // Gives the processor five local presets in "Factory", "Glass" 0 to 2 and "Stone" 0 and 1,
    // which explain the counts of 5, 3 and 2 in the tests. There is no page member, so that each
    // test can set replies and addresses before it builds one.
    struct SearchPageFixture : BrowserServiceFixture
    {
        SearchPageFixture()
        {
            processor.addPresets (3, "Factory", "Glass ");
            processor.addPresets (2, "Factory", "Stone ");
        }

        void type (SearchLayout& page, const juce::String& words)
        {
            // The synchronous notification makes the page react before this returns, so a wait for
            // idle that follows already covers the new search.
            page.getSearchBox().setText (words, juce::sendNotificationSync);
        }

        bool waitUntilIdle (SearchLayout& page)
        {
            // Gives false when the time runs out, which is why callers assert the result if they
            // depend on it.
            return runMessageLoopUntil ([&] { return ! page.isBusy(); }, 20000);
        }

        ScopedStyleSheet sheet;
        BrowserTestProcessor processor { "Morvel" };
    };
}

TEST_F (SearchPageFixture, TypedWordsGiveLocalResultsFirstThenTheStores)
{
    StandInService::Reply held { 200, textBlock (presetsReply ({ "Glass Store" }, 5, "Shop")) };
    // The service keeps this reply back until releaseHeldReplies() is called, so what appears
    // before that can only be local.
    held.held = true;
    service.setReply ("/presets/get_presets/", held);

    SearchLayout page (&processor);
    type (page, "glass");

    // The local matches arrive while the store still holds its reply.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return namesIn (page, "All").size() == 3; }, 20000));
    EXPECT_EQ (namesIn (page, "Factory"), juce::StringArray ({ "Glass 0", "Glass 1", "Glass 2" }));

    service.releaseHeldReplies ("/presets/get_presets/");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return namesIn (page, "All").size() == 4; }, 20000));
    // The store's record is added after the local ones and does not replace them.
    EXPECT_EQ (namesIn (page, "All"), juce::StringArray ({ "Glass 0", "Glass 1", "Glass 2", "Glass Store" }));
    EXPECT_EQ (namesIn (page, "Shop"), juce::StringArray ({ "Glass Store" }));
    // The combined pack comes first in the list, ahead of the named ones.
    EXPECT_EQ (page.getResults().copyPacks (10)[0]["name"].toString(), "All");

    // The words went to the store with the product's name.
    EXPECT_GE (countRequestsTo ("/presets/get_presets/", "product_name=Morvel"), 1);
    EXPECT_GE (countRequestsTo ("/presets/get_presets/", "search=glass"), 1);
}

TEST_F (SearchPageFixture, SearchWordsAndTogglesDecideWhatIsSearched)
{
    // The words typed, the two toggles, the number of matches expected in "Factory", and whether
    // typing must lead to a preset request. With the local search off, "Factory" stays empty even
    // though two presets match "stone".
    struct Case { const char* words; bool local, online; int localResults; bool storeAsked; };

    for (const auto& c : { Case { "Search", true, true, 5, false },    // the placeholder: no words, so nothing new
                           Case { "stone", true, false, 2, false },
                           Case { "stone", false, true, 0, true },
                           Case { "stone", false, false, 0, false } })
    {
        SCOPED_TRACE (juce::String (c.words) + (c.local ? " local" : "") + (c.online ? " online" : ""));
        SearchLayout page (&processor);
        page.getLocalButton().setToggleState (c.local, juce::sendNotificationSync);
        page.getOnlineButton().setToggleState (c.online, juce::sendNotificationSync);
        ASSERT_TRUE (waitUntilIdle (page));
        // Building the page and setting the toggles may already have sent requests. Only those
        // logged after this point are due to the typed words.
        const auto before = service.getRequests().size();
        type (page, c.words);
        ASSERT_TRUE (waitUntilIdle (page));

        EXPECT_EQ (namesIn (page, "Factory").size(), c.localResults);
        // The placeholder "Search" has to reach the search as empty text, not as a word to look
        // for.
        EXPECT_EQ (page.getWebClient().getCurrentSearch().text, juce::String (c.words) == "Search" ? "" : c.words);

        bool asked = false;

        for (int i = before; i < service.getRequests().size(); ++i)
            asked = asked || service.getRequests()[i].path == "/presets/get_presets/";

        EXPECT_EQ (asked, c.storeAsked);
    }
}

TEST_F (SearchPageFixture, ASamplePlayerSearchesClipsAndOthersSearchPresets)
{
    BrowserTestProcessor sampler ("Sample Player");

    {
        // The inner scope ends this page before the next one is built, so the two never exist at
        // the same time.
        SearchLayout page (&sampler);
        // The processor's name decides the kind of search: "Sample Player" gives 0, and "Morvel"
        // gives 2 below.
        EXPECT_EQ (page.getWebClient().getCurrentSearch().kind, 0);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/audioclip/search_audio/") > 0
                                                     && countRequestsTo ("/clip/search_packs/") > 0; }, 20000));
        ASSERT_TRUE (waitUntilIdle (page));
    }

    SearchLayout page (&processor);
    EXPECT_EQ (page.getWebClient().getCurrentSearch().kind, 2);
    // For a preset search the platform is the processor's own name.
    EXPECT_EQ (page.getWebClient().getCurrentSearch().platform, "Morvel");
}

TEST_F (SearchPageFixture, PagesTwoAndThreeArriveUnaskedAndNoMore)
{
    // The reply announces five pages, so the page stops at three by its own limit and not because
    // the store has run out.
    service.setReply ("/presets/get_presets/", presetsReply ({ "A" }, 1, "Shop", 1, 5));
    SearchLayout page (&processor);

    // Each page's reply is set once the request before it has been answered.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/get_presets/") >= 1; }, 20000));
    service.setReply ("/presets/get_presets/", presetsReply ({ "B" }, 2, "Shop", 2, 5));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/get_presets/") >= 2; }, 20000));
    service.setReply ("/presets/get_presets/", presetsReply ({ "C" }, 3, "Shop", 3, 5));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return namesIn (page, "Shop").size() == 3; }, 20000));
    ASSERT_TRUE (waitUntilIdle (page));
    // Leaves time for an unwanted fourth request to show up before the requests are counted.
    runMessageLoopFor (300);

    const auto requests = requestsTo ("/presets/get_presets/");
    ASSERT_EQ (requests.size(), 3) << requests.joinIntoString ("\n");

    // The requests must come in page order: request 0 asks for page 1, and request 2 for page 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (requests[i].contains ("page=" + juce::String (i + 1))) << requests[i];

    // The search stays at page 3 of 5, so it still knows that there are more pages to fetch.
    EXPECT_EQ (page.getWebClient().getCurrentSearch().page, 3);
    EXPECT_EQ (page.getWebClient().getCurrentSearch().numPages, 5);
}

TEST_F (SearchPageFixture, APurchaseReplyMarksEveryRecordOfItsIdOwnedAndAsksAgain)
{
    // The ids count up from 17, so "Glass Store" is 17 and "Other" is 18. The second one shows
    // that a purchase leaves other records alone.
    service.setReply ("/presets/get_presets/", presetsReply ({ "Glass Store", "Other" }, 17, "Shop"));
    service.setReply ("/presets/purchase/", "{\"balance\": 5, \"preset_id\": 17}");
    shared->getUserData().setProperty ("id", 3, nullptr);

    SearchLayout page (&processor);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return namesIn (page, "Shop").size() == 2; }, 20000));

    EXPECT_TRUE (page.getWebClient().purchasePreset (17));
    // Once the purchase is answered, the page asks the store for that one preset again.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/get_preset/", "preset_id=17") > 0; }, 20000));

    // The record is listed both in its own pack and in "All", and both listings must show it as
    // owned. A record without the property counts as not owned.
    for (const auto* pack : { "Shop", "All" })
        for (const auto& r : page.getResults().copyPresetsOf (pack))
            EXPECT_EQ ((bool) r.getProperty ("owned", false), (int) r["id"] == 17) << pack << " " << r["name"].toString();

    // Takes back the user id set above, so that the shared data is left without it.
    shared->getUserData().removeProperty ("id", nullptr);
}

TEST_F (SearchPageFixture, AResetDropsOnlyThePagesOwnSearchWorkAndRepliesToOldWords)
{
    // The store holds the first search's reply while other work queues behind it.
    SearchLayout page (&processor);
    auto& client = page.getWebClient();
    // Lets the page's opening search finish first, so that the held reply set below goes to the
    // search for "first".
    ASSERT_TRUE (waitUntilIdle (page));

    StandInService::Reply held { 200, textBlock (presetsReply ({ "Old Words" }, 1, "Shop")) };
    held.held = true;
    service.setReply ("/presets/get_presets/", held);
    type (page, "first");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/get_presets/", "search=first") > 0; }, 20000));

    // Another product's page's search (queued as its page would, without touching this page's
    // request) and a pack lookup of the library.
    client.addRequest (juce::URL (API_Adaptor::getBaseAddress() + "presets/get_presets/")
                           .withParameter ("product_name", "Tessel EQ").withParameter ("search", "eq"),
                       API_Adaptor::formPost, {});
    // This lookup waits in the same queue but is not a search of the page, so the reset below must
    // leave it there.
    client.getPresetPack ("Morvel", "Keys");

    type (page, "second");                              // resets: its own queued search goes
    // Set before the release, because the second search can run as soon as the held one is
    // answered and must then find the new reply.
    service.setReply ("/presets/get_presets/", presetsReply ({ "New Words" }, 2, "Shop"));
    service.releaseHeldReplies ("/presets/get_presets/");

    ASSERT_TRUE (runMessageLoopUntil ([&] { return namesIn (page, "Shop").contains ("New Words"); }, 20000));
    ASSERT_TRUE (waitUntilIdle (page));

    // Both of the other requests were sent exactly once, so the reset neither dropped nor repeated
    // them.
    EXPECT_EQ (countRequestsTo ("/presets/get_presets/", "product_name=Tessel EQ"), 1);
    EXPECT_EQ (countRequestsTo ("/presets/get_pack/", "pack_name=Keys"), 1);
    // The pack search for the old words was still queued behind the held reply when the reset
    // came, so it must never have been sent.
    EXPECT_EQ (countRequestsTo ("/presets/search_packs/", "search=first"), 0);
    EXPECT_FALSE (namesIn (page, "Shop").contains ("Old Words"));   // the held reply came for the old words
}

TEST_F (SearchPageFixture, RepliesForAnotherProductStayForItsPage)
{
    SearchLayout page (&processor);
    const auto base = API_Adaptor::getBaseAddress();

    // A reply is told apart by the address it came from. Where a product name is given it must be
    // this page's, "Morvel", while a pack search without one is accepted. Clip searches and
    // purchases are not search replies of a preset page.
    struct Case { juce::String address; bool own; };

    for (const auto& c : { Case { base + "presets/get_presets/?product_name=Morvel", true },
                           Case { base + "presets/get_presets/?product_name=Tessel%20EQ", false },
                           Case { base + "presets/search_packs/?search=x", true },
                           Case { base + "audioclip/search_audio/?search=x", false },   // a clip page's
                           Case { base + "presets/purchase/?preset_id=3", false } })
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (page.isOwnReply (juce::URL (c.address), true), c.own);
    }
}

TEST_F (SearchPageFixture, ASearchWithoutResultsSaysWhyAndWhatToDo)
{
    struct Case { const char* name; juce::String address; juce::String reply; const char* words; const char* says; };
    // The first two cases cannot connect, one for lack of an address and one because the address
    // refuses. The third reaches the service and gets an empty list. No local preset matches
    // "zzz", so the results stay empty in all three.
    const Case cases[] = {
        { "no service set", {},                       "{\"presets\": []}", "zzz", "cannot reach the web service" },
        { "refused",        "https://127.0.0.1:1/",   "{\"presets\": []}", "zzz", "cannot reach the web service" },
        { "no match",       service.getBaseAddress(), "{\"presets\": []}", "zzz", "Nothing found for \"zzz\". Try other words." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The address is shared by all pages and not held by one, so it is set before the page is
        // built and put back after the loop.
        API_Adaptor::setBaseAddress (c.address);
        service.setReply ("/presets/get_presets/", c.reply);
        SearchLayout page (&processor);
        page.setSize (600, 400);
        type (page, c.words);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getStatusText().contains (c.says); }, 20000)) << page.getStatusText();
        // With nothing found there is not even an "All" pack.
        EXPECT_EQ (page.getResults().getNumPacks(), 0);

        // Only the two connection failures should mention the internet connection, as other words
        // are the remedy in the third case.
        if (juce::String (c.says).contains ("reach"))
            EXPECT_TRUE (page.getStatusText().contains ("internet connection")) << page.getStatusText();

        // One picture of the offline message is enough, so only the case without an address saves
        // it.
        if (c.address.isEmpty())
        {
            MouseDriver window (page, { 0, 0 }, { 620, 420 });
            runMessageLoopFor (100);
            EXPECT_TRUE (saveComponentSnapshot (page, getSnapshotFolder().getChildFile ("SearchLayoutOffline.png"), 1.0f));
            EXPECT_TRUE (saveComponentSnapshot (page, getSnapshotFolder().getChildFile ("SearchLayoutOffline@2x.png"), 2.0f));
        }

        // Words that match the user's own presets show them, offline too, and nothing is said.
        type (page, "glass");
        // Waiting for idle as well makes sure a late failure from the store cannot put a message
        // up after the check.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isBusy() && page.getResults().getNumPacks() > 0; }, 20000));
        EXPECT_TRUE (page.getStatusText().isEmpty()) << page.getStatusText();
    }

    // Puts the working address back, as the loop may have left another one set for the tests that
    // follow.
    API_Adaptor::setBaseAddress (service.getBaseAddress());
}
