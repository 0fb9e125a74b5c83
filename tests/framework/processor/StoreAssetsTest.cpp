/*
 * Checks how a processor decides whether its preset and asset may be used, and what it asks of a
 * web client on the way. A fake client stands in for the network: it writes down requests for
 * presets, clip records and asset files as short strings and hands back a reply tree chosen by the
 * test. The fixture joins that client to a processor; the tests edit the processor's meta tree,
 * call a method, then compare the tree and the recorded strings. Downloads in flight are tracked
 * by static functions of InternalPlugin, so tests that use them clear their names before and
 * after.
 */
#include "framework/state/StateTestSupport.h"

#include "framework/state/ContentServices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace StoreAssetsTestFile
{
namespace
{
    using Properties = std::vector<std::pair<const char*, juce::var>>;

    // Sets the properties in list order without an undo manager, so a name given twice keeps its
    // last value. An empty list gives a valid tree that has a type and no properties.
    juce::ValueTree makeTree (const char* type, const Properties& properties)
    {
        juce::ValueTree tree (type);

        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);

        return tree;
    }

    /** A web client that records what a processor asks of it and answers clip records from a
        table.
    */
    class FakeStore : public StoreClient
    {
    public:
        bool isDownloading (const juce::String&) const override                  { return false; }

        void downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack) override
        {
            // Needed because one test calls requestPresetDownload from eight threads at once, and
            // a StringArray can't take concurrent additions.
            const std::lock_guard<std::mutex> sl (lock);
            presetDownloads.add (product + "/" + pack + "/" + name);
        }

        void downloadClipFile (const juce::String&, const juce::String&) override {}
        juce::ValueTree uploadAudio (const juce::File&, const juce::String&, bool) override   { return {}; }

        // Writes the request as "31 queued" or "8 sync", with " owned" added when asked for. A
        // queued call gets an invalid tree, as its answer would come later; a synchronous call
        // gets clipReply, whatever id was asked for, which lets a test answer about the wrong
        // clip.
        juce::ValueTree requestClipRecord (int clipId, bool synchronous, bool owned) override
        {
            clipRequests.add (juce::String (clipId) + (synchronous ? " sync" : " queued") + (owned ? " owned" : ""));
            return synchronous ? clipReply : juce::ValueTree();
        }

        void downloadAssetFile (const juce::URL& link) override                  { assetDownloads.add (link.toString (true)); }

        // Maps a link to its last path segment alone, so the same file stands for Hall.wav before
        // and after the folder part of the link is rewritten.
        juce::File getLocalFileForLink (const juce::URL& link) const override
        {
            return cacheFolder.getChildFile (link.getFileName());
        }

        // Returns a copy made under the lock, so the caller can compare it without holding the
        // lock.
        juce::StringArray getPresetDownloads()
        {
            const std::lock_guard<std::mutex> sl (lock);
            return presetDownloads;
        }

        juce::File cacheFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("store-assets-cache");
        juce::ValueTree clipReply;
        juce::StringArray clipRequests, assetDownloads;

    private:
        std::mutex lock;
        juce::StringArray presetDownloads;
    };

    // Gives each test a new processor and a new fake client, so records and meta tree start out
    // empty of what an earlier test did.
    struct StoreAssetsTest : public ::testing::Test
    {
        StoreAssetsTest()
        {
            processor.setWebClient (store);
            // The cache folder has a fixed name in the temp directory. A Hall.wav left there by a
            // run that was cut short would count as already downloaded, so the folder is emptied
            // before it is made.
            store->cacheFolder.deleteRecursively();
            store->cacheFolder.createDirectory();
        }

        ~StoreAssetsTest() override     { store->cacheFolder.deleteRecursively(); }

        // Creates the child when it is missing, so reading through this adds an empty asset to the
        // meta tree. The tree returned is a handle on the same node, not a copy.
        juce::ValueTree asset()         { return processor.metaTree.getOrCreateChildWithName ("asset", nullptr); }

        // Declared first, so it is built before the processor and destroyed after it.
        AppDataFolders folders;
        NamedProcessor processor { "Store Asset Product" };
        std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    };
}

//==============================================================================
TEST (ContentAccess, FollowsTheFlagsOfTheStoresRecord)
{
    struct Case
    {
        const char* what;
        Properties preset, asset;
        int userId;
        bool usable;
    };

    // Rows differ from a neighbour in few properties, to pin each condition down. Free means a
    // price that is present and 0: a missing price fails, and so does a missing dirty flag. Pack
    // "Core" lifts the price of 3 for a clean preset, while "core" does not, as the match is
    // case-sensitive. The producer rows compare 7 and 8 with user 7.
    const Case cases[] =
    {
        { "clean and free", { { "dirty", false }, { "price", 0 } }, {}, 7, true },
        { "free but without dirty counts as changed", { { "price", 0 } }, {}, 7, false },
        { "changed and free", { { "dirty", true }, { "price", 0 } }, {}, 7, false },
        { "clean with a price", { { "dirty", false }, { "price", 3 } }, {}, 7, false },
        { "clean without a price", { { "dirty", false } }, {}, 7, false },
        { "clean in Core", { { "dirty", false }, { "price", 3 }, { "pack", "Core" } }, {}, 7, true },
        { "clean in core", { { "dirty", false }, { "price", 3 }, { "pack", "core" } }, {}, 7, false },
        { "owned", { { "owned", true } }, {}, 7, true },
        { "asset owned", {}, { { "owned", true } }, 7, true },
        { "made by the user", {}, { { "producer_id", 7 } }, 7, true },
        { "made by another", {}, { { "producer_id", 8 } }, 7, false },
        { "nobody signed in, no producer", {}, {}, -1, false },
        { "nothing at all", {}, {}, 7, false },
    };

    for (const auto& c : cases)
    {
        auto preset = makeTree ("meta", c.preset);

        // Rows without asset properties get no asset child at all, so the rule is also run on a
        // preset that lacks one.
        if (! c.asset.empty())
            preset.appendChild (makeTree ("asset", c.asset), nullptr);

        EXPECT_EQ (InternalPlugin::hasContentAccess (preset, c.userId), c.usable) << c.what;
    }
}

// Writes a preset file whose tree claims ownership in the preset and in its asset, loads it, and
// expects the load to work while the claims count for nothing. The same tree then goes through a
// state chunk into a second processor.
TEST_F (StoreAssetsTest, APresetFileOrStateChunkEditedToClaimOwnershipIsNotUsable)
{
    // Every flag the access rule takes from the store, claimed by the file.
    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", "Claimed", nullptr);
    preset.setProperty ("product_name", processor.getName(), nullptr);
    preset.setProperty ("pack", "Bought", nullptr);
    preset.setProperty ("owned", "1", nullptr);
    // The producer id of -1 equals the user id that the table above uses for nobody signed in, so
    // a plain comparison of the two would make this asset look like the user's own.
    preset.appendChild (makeTree ("asset", { { "id", 12 }, { "owned", "1" }, { "producer_id", -1 } }), nullptr);
    preset.appendChild (processor.createStateTree (false), nullptr);

    // User presets are found by product, then pack, then name, so the folders must match the
    // product_name and pack written into the tree.
    const auto file = PresetFiles::getUserPresetsFolder().getChildFile (processor.getName()).getChildFile ("Bought").getChildFile ("Claimed.fx");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (preset.createXml()->writeTo (file));

    processor.loadPresetByName ("Claimed", true);
    waitUntilLoaded (processor);

    // Checked first, because a preset that failed to load would also be unusable and the two
    // expectations below would pass for the wrong reason.
    EXPECT_EQ (processor.getLoadedPresetName(), "Claimed");
    EXPECT_FALSE (processor.canUsePreset());
    EXPECT_FALSE (processor.checkAssetOwned());

    // The same claims in a host's state chunk.
    NamedProcessor restored { processor.getName() };
    restored.setWebClient (store);
    // Replaces the whole content of the meta tree with copies of the claims, so whatever the load
    // above did to them can't hide them from the chunk.
    processor.metaTree.copyPropertiesAndChildrenFrom (preset, nullptr);
    // The nested state child belongs to the preset file; it is dropped so that the meta tree
    // carries just the claims.
    processor.metaTree.removeChild (processor.metaTree.getChildWithName ("state"), nullptr);
    const auto chunk = chunkOf (processor);
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    waitUntilLoaded (restored);

    EXPECT_EQ (restored.getLoadedPresetName(), "Claimed");
    EXPECT_FALSE (restored.canUsePreset());

    // A store reply that says so makes it usable.
    restored.setPresetOwned (true);
    EXPECT_TRUE (restored.canUsePreset());
}

//==============================================================================
TEST_F (StoreAssetsTest, AssetRecordsMergeByIdAndOwnershipOnlyMovesToTrue)
{
    struct Case
    {
        const char* what;
        Properties meta, asset, info;
        bool force;
        int expectedId;
        bool expectedOwned;
    };

    // An info record with a valid id is applied when it matches the asset's id, when the asset has
    // none, or when forced: asset 5 with record 7 stays 5, and becomes 7 with force. A missing id
    // or -1 stops the merge even with force, so the owned flag of those records is not taken over.
    const Case cases[] =
    {
        { "another asset's record is ignored", {}, { { "id", 5 } }, { { "id", 7 }, { "title", "B" } }, false, 5, false },
        { "unless forced", {}, { { "id", 5 } }, { { "id", 7 }, { "title", "B" } }, true, 7, false },
        { "or the asset has no id yet", {}, {}, { { "id", 7 }, { "title", "B" } }, false, 7, false },
        { "a record of the same asset", {}, { { "id", 5 } }, { { "id", 5 }, { "owned", true } }, false, 5, true },
        { "owned false never clears owned", {}, { { "id", 5 }, { "owned", true } }, { { "id", 5 }, { "owned", false } }, false, 5, true },
        { "a usable preset owns its asset whatever the reply says", { { "dirty", false }, { "price", 0 } },
          { { "id", 5 } }, { { "id", 5 }, { "owned", false } }, false, 5, true },
        { "a record without an id changes nothing", {}, { { "id", 5 } }, { { "title", "B" }, { "owned", true } }, true, 5, false },
        { "a record with id -1 changes nothing", {}, { { "id", 5 } }, { { "id", -1 }, { "owned", true } }, true, 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The copy also removes the asset left by the previous case, so the append below leaves
        // exactly one asset child.
        processor.metaTree.copyPropertiesAndChildrenFrom (makeTree ("meta", c.meta), nullptr);
        processor.metaTree.appendChild (makeTree ("asset", c.asset), nullptr);

        processor.applyAssetInfo (makeTree ("response", c.info), c.force);

        // The defaults make a missing property read as "no id" and "not owned", the same meaning
        // it has in the table.
        EXPECT_EQ ((int) asset().getProperty ("id", -1), c.expectedId);
        EXPECT_EQ ((bool) asset().getProperty ("owned", false), c.expectedOwned);
    }
}

TEST_F (StoreAssetsTest, AMissingAssetFileIsDownloadedOnce)
{
    const juce::String link ("https://store.example/API/Media/5462/Hall.wav");

    processor.applyAssetInfo (makeTree ("response", { { "id", 5 }, { "download_link", link } }), false);
    // The number after Media is rewritten from 5462 to 1 before the download is asked for.
    EXPECT_EQ (store->assetDownloads, juce::StringArray ("https://store.example/API/Media/1/Hall.wav"));

    // Puts a file where getLocalFileForLink looks for this link. The second, identical record then
    // finds it, and the count of downloads stays at 1.
    store->cacheFolder.getChildFile ("Hall.wav").replaceWithText ("RIFF");
    processor.applyAssetInfo (makeTree ("response", { { "id", 5 }, { "download_link", link } }), false);
    EXPECT_EQ (store->assetDownloads.size(), 1);
}

TEST_F (StoreAssetsTest, AssetLinksAreTakenInOrderAndRewritten)
{
    struct Case
    {
        const char* what;
        Properties asset;
        const char* expected;
    };

    // Rows with two links show which one wins: download_link over audio_link, and audio_link over
    // preview_link. An asset without links gives an empty URL.
    const Case cases[] =
    {
        { "download first", { { "download_link", "https://s/a.wav" }, { "audio_link", "https://s/b.wav" } }, "https://s/a.wav" },
        { "then audio", { { "audio_link", "https://s/b.wav" }, { "preview_link", "https://s/c.mp3" } }, "https://s/b.wav" },
        { "then preview", { { "preview_link", "https://s/c.mp3" } }, "https://s/c.mp3" },
        { "old media path", { { "download_link", "https://s/API/Media/5462/x/a.wav" } }, "https://s/API/Media/1/x/a.wav" },
        { "none", {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.metaTree.removeAllChildren (nullptr);
        processor.metaTree.appendChild (makeTree ("asset", c.asset), nullptr);
        EXPECT_EQ (processor.getAssetLinks().toString (true), juce::String (c.expected));
    }

    // Holds for the whole table: none of these links, nor their absence, led to a request for a
    // new clip record.
    EXPECT_TRUE (store->clipRequests.isEmpty());
}

TEST_F (StoreAssetsTest, AnOldMarketplaceLinkAsksTheStoreAgain)
{
    processor.metaTree.appendChild (makeTree ("asset", { { "id", 31 }, { "download_link", "https://cdn.quaymart.example/a.wav" } }), nullptr);

    processor.getAssetLinks();

    // The stored link is dropped and the record for id 31 is requested without waiting. The fake
    // client answers a queued request with an invalid tree, so no new link takes its place here.
    EXPECT_EQ (store->clipRequests, juce::StringArray ("31 queued"));
    EXPECT_FALSE (asset().hasProperty ("download_link"));
}

TEST_F (StoreAssetsTest, AssetIdsComeFromTheAssetThenTheOlderKeys)
{
    struct Case { Properties meta, asset; int expected; };

    // With all three keys present the asset's own id 2 wins over asset_id 3 and asset_clip 4; each
    // later row removes the winner of the one before, down to -1 for no id.
    const Case cases[] =
    {
        { { { "asset_id", 3 }, { "asset_clip", 4 } }, { { "id", 2 } }, 2 },
        { { { "asset_id", 3 }, { "asset_clip", 4 } }, {}, 3 },
        { { { "asset_clip", 4 } }, {}, 4 },
        { {}, {}, -1 },
    };

    for (const auto& c : cases)
    {
        processor.metaTree.copyPropertiesAndChildrenFrom (makeTree ("meta", c.meta), nullptr);

        // The copy above has already removed the asset of the case before, so a row without asset
        // properties has no asset child.
        if (! c.asset.empty())
            processor.metaTree.appendChild (makeTree ("asset", c.asset), nullptr);

        EXPECT_EQ (processor.getAssetId(), c.expected);
    }
}

TEST_F (StoreAssetsTest, ASynchronousRefreshAppliesItsOwnReply)
{
    processor.metaTree.appendChild (makeTree ("asset", { { "id", 8 }, { "title", "stale" } }), nullptr);
    store->clipReply = makeTree ("response", { { "id", 8 }, { "title", "fresh" }, { "owned", true } });

    // A synchronous refresh merges the reply before it returns, so the tree can be checked at once
    // without a message loop.
    processor.refreshAssetInfo (true);

    EXPECT_EQ (store->clipRequests, juce::StringArray ("8 sync"));
    EXPECT_EQ (asset()["title"].toString(), "fresh");
    EXPECT_TRUE ((bool) asset()["owned"]);

    // A reply about another clip is not this asset's.
    store->clipReply = makeTree ("response", { { "id", 9 }, { "title", "other" } });
    processor.refreshAssetInfo (true);
    // The title "fresh" is gone as well: the refresh clears it even when the reply is for clip 9
    // and is not merged into asset 8.
    EXPECT_FALSE (asset().hasProperty ("title"));
}

//==============================================================================
TEST_F (StoreAssetsTest, APresetDownloadInFlightIsAskedForOnce)
{
    // The record of downloads in flight outlives a processor, so a name left over from another
    // test would swallow the first request here.
    InternalPlugin::presetDownloadEnded ("Glass Bells");
    InternalPlugin::presetDownloadEnded ("Warm Pad");

    // Of these four requests two reach the client: the first for each name. The repeats of Glass
    // Bells find it still in flight, also after another name came between.
    for (const auto* name : { "Glass Bells", "Glass Bells", "Warm Pad", "Glass Bells" })
        processor.requestPresetDownload (name);

    EXPECT_EQ (store->getPresetDownloads(), juce::StringArray ({ "Store Asset Product/Core/Glass Bells",
                                                                  "Store Asset Product/Core/Warm Pad" }));
    EXPECT_TRUE (InternalPlugin::isPresetDownloadInFlight ("Glass Bells"));

    // Once it has ended (arrived or failed), it may be asked for again.
    InternalPlugin::presetDownloadEnded ("Glass Bells");
    // Two requests were recorded so far, so this one makes three.
    processor.requestPresetDownload ("Glass Bells");
    EXPECT_EQ (store->getPresetDownloads().size(), 3);

    InternalPlugin::presetDownloadEnded ("Glass Bells");
    InternalPlugin::presetDownloadEnded ("Warm Pad");
}

// Eight threads make 50 calls each, 400 in all, while the name stays in flight from the first.
// Testing and marking the name must therefore be one atomic step, or two threads could both send.
TEST_F (StoreAssetsTest, RequestsFromManyThreadsForOneNameSendOne)
{
    InternalPlugin::presetDownloadEnded ("Crowded");
    std::vector<std::thread> threads;

    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([this] { for (int n = 0; n < 50; ++n) processor.requestPresetDownload ("Crowded"); });

    // The threads use the processor and the fixture through this, so they must have ended before
    // the result is read and the fixture goes away.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (store->getPresetDownloads().size(), 1);
    InternalPlugin::presetDownloadEnded ("Crowded");
}

} // namespace StoreAssetsTestFile
