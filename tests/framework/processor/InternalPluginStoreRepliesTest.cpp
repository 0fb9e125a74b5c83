#include "framework/state/Notifications.h"
#include "framework/state/StateTestSupport.h"
#include "support/StandInService.h"
#include "support/StoreRequests.h"

#include <gtest/gtest.h>

namespace
{
    /** A processor that records the store replies' hooks and the records merged into its lists. */
    class ReplyProcessor : public NamedProcessor
    {
    public:
        // Kept without the URL's parameters, so replies of one endpoint give equal entries.
        void onApiReply (const StoreClient::Reply& reply) override                { apiReplies.add (reply.url.toString (false)); }
        void handleApiResponse (const StoreClient::Reply& reply) override         { downloads.add (reply.text); }
        void updatePresetEntry (juce::ValueTree record, bool fromStore) override
        {
            if (fromStore)
                merged.add (record["name"].toString());

            // Passed on for every record, so the real merge still happens and recording does not
            // change the outcome.
            NamedProcessor::updatePresetEntry (record, fromStore);
        }

        juce::StringArray apiReplies, downloads, merged;
    };

    /** Replies told to a processor's web client as the service would send them. */
    struct StoreReplies : ::testing::Test
    {
        StoreReplies()
        {
            API_Adaptor::setBaseAddress (base);
            client.setClock ([this] { return clock; });
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
        }

        ~StoreReplies() override
        {
            // The sink captures this fixture, so it has to go before the members it writes to are
            // destroyed.
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        // The fields become URL parameters because part of the answer may exist only there: an
        // unknown pack's reply carries just an id, and its name is read from the request.
        void tell (const juce::String& path, const juce::StringPairArray& fields, const juce::String& text)
        {
            juce::URL url (base + path);

            for (int i = 0; i < fields.size(); ++i)
                url = url.withParameter (fields.getAllKeys()[i], fields.getAllValues()[i]);

            client.storeResponse (url, text);
        }

        /** Lets the posted pass run (replies are handled on the message thread). */
        void handlePosted()       { runMessageLoopFor (30); }

        // Gives an invalid tree when no pack has the name; its properties read as void, so a
        // missing pack fails a comparison with 12 as 0 instead of crashing. A valid result refers
        // to the same node as the list, so setting a property on it changes the processor's pack.
        juce::ValueTree packNamed (const juce::String& name) const   { return p.packsTree.getChildWithProperty ("name", name); }

        static juce::StringPairArray fields (std::initializer_list<std::pair<const char*, const char*>> pairs)
        {
            juce::StringPairArray f;

            for (const auto& [k, v] : pairs)
                f.set (k, v);

            return f;
        }

        // Ends in a slash, so the paths given to tell start without one. The .invalid domain never
        // resolves, so a request sent by accident reaches nobody.
        const juce::String base { "https://store.invalid/" };
        // Declared before the processor, so it is set up first and outlives it.
        AppDataFolders folders;
        ReplyProcessor p;
        // Has to follow p, whose client it refers to.
        API_Adaptor& client = storeRequestsOf (p);
        // In milliseconds.
        juce::uint32 clock = 1000;
        juce::StringArray notifications;
    };
}

TEST_F (StoreReplies, TwoPackRepliesAreBothAppliedAndAnUnknownPackIsMarkedMinusOne)
{
    // Three replies of one endpoint arrive before the message thread turns: none is lost.
    tell ("presets/get_pack/", fields ({ { "pack_name", "Bass" } }), R"({"id": 12, "name": "Bass", "price": "3.50"})");
    tell ("presets/get_pack/", fields ({ { "pack_name", "Keys" } }), R"({"id": 14, "name": "Keys"})");
    tell ("presets/get_pack/", fields ({ { "pack_name", "Nowhere" } }), R"({"id": -1})");
    // The replies are told on the message thread itself, so an empty list here shows that handling
    // is posted and not done inside the call.
    EXPECT_EQ (p.packsTree.getNumChildren(), 0) << "handled on the message thread, not the thread that kept them";

    handlePosted();

    EXPECT_EQ ((int) packNamed ("Bass")["id"], 12);
    EXPECT_EQ (packNamed ("Bass")["price"].toString(), "3.50");
    EXPECT_EQ ((int) packNamed ("Keys")["id"], 14);
    EXPECT_EQ ((int) packNamed ("Nowhere")["id"], -1);
    EXPECT_EQ (p.apiReplies.size(), 3);

    // Handled replies are gone: another pass changes nothing.
    packNamed ("Bass").setProperty ("id", 99, nullptr);
    // The 99 put on Bass is a marker: were its first reply handled again, the id would return to
    // 12. Keys is told twice and must update its entry, which keeps the count at three.
    tell ("presets/get_pack/", fields ({ { "pack_name", "Keys" } }), R"({"id": 14, "name": "Keys"})");
    handlePosted();
    EXPECT_EQ ((int) packNamed ("Bass")["id"], 99);
    EXPECT_EQ (p.packsTree.getNumChildren(), 3);
}

// A pass goes from the newest reply to the oldest and stops at a record it cannot use, so whatever
// is older waits behind it and may expire unhandled.
TEST_F (StoreReplies, AnUnusableRecordHoldsOlderRepliesBackUntilItExpires)
{
    struct Case { const char* path; const char* text; };

    // Three ways to be unusable: an empty name, a missing id, and text that is not JSON.
    for (const auto c : { Case { "presets/get_preset/", R"({"preset": {"name": "", "id": 5}})" },
                          Case { "presets/get_preset/", R"({"preset": {"name": "Lead"}})" },
                          Case { "clip/get_audio_info/", "not json" } })
    {
        SCOPED_TRACE (juce::String (c.path) + c.text);
        p.packsTree.removeAllChildren (nullptr);
        // Ten seconds is past the life of a reply, so nothing left by the previous case can block
        // this one.
        clock += 10000;

        tell ("presets/get_pack/", fields ({ { "pack_name", "Older" } }), R"({"id": 3, "name": "Older"})");
        clock += 100;
        tell (c.path, {}, c.text);
        handlePosted();
        EXPECT_FALSE (packNamed ("Older").isValid()) << "the newer unusable record ends the pass";

        // A newer reply is handled; the pass stops at the unusable one again.
        clock += 100;
        tell ("presets/get_pack/", fields ({ { "pack_name", "Newer" } }), R"({"id": 4, "name": "Newer"})");
        handlePosted();
        EXPECT_TRUE (packNamed ("Newer").isValid());
        EXPECT_FALSE (packNamed ("Older").isValid());

        // Five seconds on, the blocked replies have expired with it: the next pass runs through.
        clock += 6000;
        // With Older told at t, the unusable reply came at t + 100 and Newer at t + 200. It is now
        // t + 6200, so the blocker is 6100 ms old and Older 6200 ms, both beyond five seconds.
        tell ("presets/get_pack/", fields ({ { "pack_name", "Latest" } }), R"({"id": 5, "name": "Latest"})");
        handlePosted();
        EXPECT_TRUE (packNamed ("Latest").isValid());
        // Expired means dropped: Older is not applied late once the way is free.
        EXPECT_FALSE (packNamed ("Older").isValid());
    }
}

TEST_F (StoreReplies, PurchasesSetTheBalanceAsSentAndOwnOnlyWhatWasBought)
{
    auto account = p.sharedData->userData;
    // The account tree is shared data and not a copy, so the balance is remembered here and put
    // back at the end.
    const auto balanceBefore = account["balance"];

    struct Case { const char* path; const char* idField; const char* id; const char* reply; bool presetOwned, assetOwned; };
    // The processor holds preset 77 with asset 31. Buying either marks just that one as owned,
    // buying 5 or 32 changes the balance alone, and an error changes nothing even though its id
    // matches.
    const Case cases[] = {
        { "presets/purchase/", "preset_id", "77", R"({"balance": "12.30"})", true, false },
        { "presets/purchase/", "preset_id", "5", R"({"balance": "11.30"})", false, false },
        { "clip/purchase/", "clip_id", "31", R"({"balance": "10.00", "clip_id": 31})", false, true },
        { "clip/purchase/", "clip_id", "32", R"({"balance": "9.00", "clip_id": 32})", false, false },
        { "presets/purchase/", "preset_id", "77", R"({"error_message": "Insufficient funds"})", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + c.id);
        // Emptied for each case, or an owned flag set by an earlier purchase would still be there.
        p.metaTree.removeAllProperties (nullptr);
        p.metaTree.removeAllChildren (nullptr);
        p.metaTree.setProperty ("id", 77, nullptr);
        p.metaTree.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", 31, nullptr);
        // A value no reply contains, so a balance that was not written can be told from one that
        // was.
        account.setProperty ("balance", "untouched", nullptr);

        tell (c.path, fields ({ { "user_id", "7" }, { c.idField, c.id } }), c.reply);
        handlePosted();

        const auto sent = juce::JSON::parse (c.reply);
        // Compared as text, so "12.30" must not turn into 12.3.
        const auto expectedBalance = sent.hasProperty ("balance") ? sent["balance"].toString() : juce::String ("untouched");
        EXPECT_EQ (account["balance"].toString(), expectedBalance) << "kept as the service sent it";
        EXPECT_EQ ((bool) p.metaTree.getProperty ("owned", false), c.presetOwned);
        EXPECT_EQ ((bool) p.metaTree.getChildWithName ("asset").getProperty ("owned", false), c.assetOwned);
    }

    // Void means the property did not exist, so it is removed and not left behind with an empty
    // value.
    if (balanceBefore.isVoid())
        account.removeProperty ("balance", nullptr);
    else
        account.setProperty ("balance", balanceBefore, nullptr);
}

TEST_F (StoreReplies, RecordsAreMergedAndSavedPresetsAnnounced)
{
    struct Case { const char* path; const char* reply; const char* merged; bool saved; };
    const Case cases[] = {
        { "presets/get_preset/", R"({"preset": {"name": "Glass Keys", "id": 8}})", "Glass Keys", false },
        { "presets/upload_preset/", R"({"preset": {"name": "My Pad", "id": 9}})", "My Pad", true },
        { "presets/update/", R"({"preset": {"name": "My Lead", "id": 10}})", "My Lead", true },
        { "presets/update/", R"({"preset": {"name": "No Id"}})", nullptr, false },
        { "presets/get_preset/", R"({"error_message": "Not found"})", nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + c.reply);
        p.merged.clear();
        notifications.clear();
        // Lets the reply without an id expire, so it is not still waiting when the next case runs.
        clock += 10000;

        tell (c.path, {}, c.reply);
        handlePosted();

        // The whole lists are compared, so a record merged twice or a second notification fails as
        // well.
        EXPECT_EQ (p.merged, c.merged != nullptr ? juce::StringArray (c.merged) : juce::StringArray());
        EXPECT_EQ (notifications, c.saved ? juce::StringArray ("Preset Saved") : juce::StringArray());
    }
}

TEST_F (StoreReplies, ADownloadedPresetIsFiledInALegalFolderOfItsPack)
{
    const auto product = PresetFiles::getUserPresetsFolder().getChildFile (p.getName());

    struct Case { const char* pack; const char* folder; };
    // Illegal characters are dropped, not replaced: "a/b" becomes "ab". A name that climbs out of
    // the folder or is blank is refused with an empty File, not trimmed into something usable.
    const Case cases[] = {
        { "Bass", "Bass" },
        { "Dark: Pads?", "Dark Pads" },
        { "a/b", "ab" },
        { "../../Escaped", nullptr },
        { "..", nullptr },
        { " ", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack);
        const auto folder = p.getDownloadedPackFolder (c.pack);
        EXPECT_EQ (folder, c.folder != nullptr ? product.getChildFile (c.folder) : juce::File());
    }

    // A finished download names a pack that would leave the folder: the file stays where it came.
    NamedProcessor writer;
    const auto downloaded = AppDataFolders::writePreset (PresetFiles::getUserPresetsFolder(), writer, "Core", "Stays Put");
    auto xml = juce::parseXML (downloaded);
    // Only the name inside the file changes; the file itself still lies in the folder of "Core".
    xml->setAttribute ("pack", "../../Escaped");
    xml->writeTo (downloaded);

    // A finished download is kept under the URL of the local file, with the file's path as its
    // text.
    client.storeResponse (juce::URL (downloaded), downloaded.getFullPathName());
    handlePosted();

    EXPECT_TRUE (downloaded.existsAsFile());
    EXPECT_EQ (p.downloads, juce::StringArray (downloaded.getFullPathName()));
    // Two levels up from the product's folder is the parent of the presets folder, which is where
    // "../../Escaped" would have led.
    EXPECT_FALSE (PresetFiles::getUserPresetsFolder().getParentDirectory().getChildFile ("Escaped").exists());
}

//==============================================================================
TEST (StoreRepliesFromTheService, AMissingPresetDownloadsIntoItsPackFolderAndLoads)
{
    AppDataFolders folders;
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());

    // The store's copy of the preset names its pack "Bass".
    ReplyProcessor p;
    NamedProcessor writer;
    // Written outside the presets folder, so the processor has no local copy to find and must
    // download it. The random number keeps runs apart.
    const auto storeCopy = AppDataFolders::writePreset (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                            .getChildFile ("store-copy-" + juce::String (juce::Random().nextInt64())),
                                                        writer, "Bass", "Deep Sub Store");
    service.setReply ("/presets/download_preset/", storeCopy.loadFileAsString());

    p.loadPresetByName ("Deep Sub Store", false);
    // The load returns before the preset is there and leaves its name pending until the download
    // arrives.
    EXPECT_EQ (p.pendingDownloadName, "Deep Sub Store");

    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getLoadedPresetName() == "Deep Sub Store"; }, 20000));
    ASSERT_TRUE (waitUntilLoaded (p));

    const auto product = PresetFiles::getUserPresetsFolder().getChildFile (p.getName());
    EXPECT_TRUE (product.getChildFile ("Bass").getChildFile ("Deep Sub Store.fx").existsAsFile());
    EXPECT_TRUE (product.getChildFile ("Core").findChildFiles (juce::File::findFiles, true, "*.fx").isEmpty());
    EXPECT_EQ (p.downloads.size(), 1);

    // Three levels up, past the pack and product folders, is the random folder made above.
    storeCopy.getParentDirectory().getParentDirectory().getParentDirectory().deleteRecursively();
    API_Adaptor::setBaseAddress ({});
}

TEST (StoreRepliesFromTheService, TheAccountIsAskedForOnlyWhileItsIdIsUnknown)
{
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    service.setReply ("/registration/get_user_info/", R"({"email": "sam@example.invalid", "id": 42, "name": "Sam"})");

    NamedProcessor p;
    auto account = p.sharedData->userData;
    // A deep copy, since a plain assignment would refer to the same tree and change along with it.
    const auto saved = account.createCopy();

    // Counts from the start of the test, so the expected numbers add up: 0, 0, 1, then 2.
    const auto asked = [&service]
    {
        int n = 0;

        for (const auto& r : service.getRequests())
            n += r.path == "/registration/get_user_info/" ? 1 : 0;

        return n;
    };

    // Nobody signed in: nothing is asked.
    account.removeAllProperties (nullptr);
    // The qualified name calls this class's own version even where a subclass overrides it. False
    // merges the reply before returning, true queues it.
    p.InternalPlugin::refreshAccount (false);
    EXPECT_EQ (asked(), 0);

    // Signed in, with the id known under its key "id": nothing is asked.
    account.setProperty ("email", "sam@example.invalid", nullptr);
    account.setProperty ("id", 42, nullptr);
    p.InternalPlugin::refreshAccount (false);
    EXPECT_EQ (asked(), 0);

    // Without "id" (another key does not count), the reply is merged at once.
    account.removeProperty ("id", nullptr);
    account.setProperty ("userId", 42, nullptr);
    p.InternalPlugin::refreshAccount (false);
    EXPECT_EQ (asked(), 1);
    EXPECT_EQ (service.getRequests().getLast().fields["user_email"], "sam@example.invalid");
    EXPECT_EQ (p.sharedData->getUserId(), 42);
    EXPECT_EQ (p.sharedData->getUserName(), "Sam");

    // Queued: the reply comes back through the processor's store replies.
    account.removeProperty ("id", nullptr);
    // With the id gone, it can become 42 again only through the queued reply.
    account.removeProperty ("name", nullptr);
    p.InternalPlugin::refreshAccount (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.sharedData->getUserId() == 42; }, 20000));
    EXPECT_EQ (asked(), 2);

    account.copyPropertiesAndChildrenFrom (saved, nullptr);
    API_Adaptor::setBaseAddress ({});
}

TEST_F (StoreReplies, AClientGivenToTheProcessorBringsItsRepliesAndTheOneItReplacesNoLonger)
{
    // Shared ownership here keeps the first client alive after it is replaced, so it can still be
    // told a reply.
    auto first = std::make_shared<API_Adaptor>(), second = std::make_shared<API_Adaptor>();

    for (auto& c : { first, second })
        c->setClock ([this] { return clock; });

    const auto tellPack = [this] (API_Adaptor& c, const char* name, int id)
    {
        c.storeResponse (juce::URL (base + "presets/get_pack/").withParameter ("pack_name", name),
                         "{\"id\": " + juce::String (id) + ", \"name\": \"" + name + "\"}");
    };

    p.setWebClient (first);
    // Shows that the first client does deliver while it is set, so the missing Lead below comes
    // from the replacement.
    tellPack (*first, "Bass", 12);
    handlePosted();
    EXPECT_EQ ((int) packNamed ("Bass")["id"], 12);

    p.setWebClient (second);
    tellPack (*second, "Keys", 14);
    tellPack (*first, "Lead", 16);
    handlePosted();
    EXPECT_EQ ((int) packNamed ("Keys")["id"], 14);
    EXPECT_FALSE (packNamed ("Lead").isValid());
}
