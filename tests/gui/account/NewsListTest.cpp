#include "gui/account/NewsList.h"

#include "framework/state/Notifications.h"
#include "framework/state/SupportFolders.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "gui/browser/ImageBox.h"
#include "library/PackTestSupport.h"
#include "support/ComponentSnapshot.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Draws a gradient from the colour at the top left to a much darker shade at the bottom right
    // and encodes it in memory, so the service can send a real picture without a file on disk.
    juce::MemoryBlock newsPicturePng (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.darker (0.8f), (float) w, (float) h, false));
        g.fillAll();
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // Headline, body, action and address are written even when empty, while an empty image or
    // checksum leaves its property out. The default arguments therefore stand for an entry that
    // lacks both.
    juce::String entryJson (const juce::String& headline, const juce::String& action, const juce::String& address,
                            const juce::String& image = {}, const juce::String& sha256 = {})
    {
        // The object is reference counted: the juce::var made from it in the return statement
        // takes hold of it and frees it, so there is no delete here.
        auto* object = new juce::DynamicObject();
        object->setProperty ("headline", headline);
        object->setProperty ("body", "What is new this month: " + headline.toLowerCase()
                                         + ". Fresh sounds, tidier pages and a few mended corners.");
        object->setProperty ("action", action);
        object->setProperty ("action_url", address);

        if (image.isNotEmpty())
            object->setProperty ("news_image", image);

        if (sha256.isNotEmpty())
            object->setProperty ("sha256", sha256);

        return juce::JSON::toString (juce::var (object), true);
    }

    struct NewsFixture : BrowserServiceFixture
    {
        // The entries are already JSON text and are only joined with commas; an empty array gives
        // "[]", a valid reply without news.
        void replyWith (const juce::StringArray& entries)
        {
            service.setReply ("/marketing/get_news/", "[" + entries.joinIntoString (",") + "]");
        }

        /** A list of the given width once its items are built. */
        std::unique_ptr<NewsList> makeList (int width, int height, int expectedItems)
        {
            // The launcher records the address, query included, and returns true as if a browser
            // had opened. It keeps a pointer to the fixture, so a list must not outlive it; the
            // tests hold their lists as locals.
            auto list = std::make_unique<NewsList> ([this] (const juce::URL& url) { launched.add (url.toString (true)); return true; });
            list->setSize (width, height);
            // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a
            // timeout the test is marked as failed but the list is still returned. With
            // expectedItems at 0 the condition can hold at once, before any reply has come.
            EXPECT_TRUE (runMessageLoopUntil ([&] { return list->getNumItems() == expectedItems; }, 20000));
            return list;
        }

        // The random number from 0 to 999999 makes it unlikely that two calls or two runs share a
        // path, so requests looked up by path belong to the test that made it.
        juce::String uniquePath (const juce::String& stem) const
        {
            return "/news/" + stem + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
        }

        ScopedStyleSheet sheet;
        juce::StringArray launched;
    };
}

TEST_F (NewsFixture, RowsAreAFifthOfTwoAndAHalfWidthsAndTheListOnlyGrows)
{
    // Rows are two fifths of the list's width apart: 380 gives 152 and 500 gives 200. An item is 2
    // pixels shorter than that step, 14 narrower than the list, and the first one starts at y = 2.
    // The list needs the steps plus 4 pixels: 3 * 152 + 4 = 460 and 2 * 200 + 4 = 404. One item at
    // width 380 needs only 156, so a list of height 900 is not shrunk.
    struct Case { int width, height, entries; juce::Array<int> ys; int itemWidth, itemHeight, listHeight; };

    const Case cases[] = {
        { 380, 100, 3, { 2, 154, 306 }, 366, 150, 460 },
        { 500, 100, 2, { 2, 202 }, 486, 198, 404 },
        { 380, 900, 1, { 2 }, 366, 150, 900 },   // already taller: keeps its height
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide, " + juce::String (c.entries) + " entries");
        juce::StringArray entries;

        for (int i = 0; i < c.entries; ++i)
            entries.add (entryJson ("Item " + juce::String (i), {}, {}));

        replyWith (entries);
        // Each pass builds a fresh list, which sends its own request; the count after the loop
        // relies on that.
        auto list = makeList (c.width, c.height, c.entries);

        for (int i = 0; i < c.entries; ++i)
        {
            EXPECT_EQ (list->getItem (i)->getBounds(), juce::Rectangle<int> (2, c.ys[i], c.itemWidth, c.itemHeight));
            EXPECT_EQ (list->getItem (i)->getEntry()["headline"].toString(), "Item " + juce::String (i));   // reply order
        }

        EXPECT_EQ (list->getHeight(), c.listHeight);
        EXPECT_EQ (list->getWidth(), c.width);
    }

    // One request per list, with the system's name.
    EXPECT_EQ (requestsTo ("/marketing/get_news/").size(), (int) std::size (cases));
    // This ties the test to Linux: elsewhere the request would have to begin with another name.
    EXPECT_TRUE (requestsTo ("/marketing/get_news/")[0].startsWith ("OS=Linux"));
}

// The three texts fail in different ways: no text at all, text that does not parse, and valid JSON
// that is an object where an array of entries is expected.
TEST_F (NewsFixture, AnEmptyOrBrokenReplyLeavesTheListEmpty)
{
    for (const auto* text : { "", "not json", "{}" })
    {
        SCOPED_TRACE (text);
        // The service keeps the requests of earlier passes, so a new one shows only as a rise
        // above this count.
        const auto before = requestsTo ("/marketing/get_news/").size();
        service.setReply ("/marketing/get_news/", text);
        NewsList list;
        list.setSize (380, 100);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return requestsTo ("/marketing/get_news/").size() > before; }, 20000));
        // An empty list gives no sign that the reply has been handled. The wait above ends when
        // the request is seen, and these 200 ms leave time for the reply to arrive and, if it were
        // misread, for items to turn up.
        runMessageLoopFor (200);
        EXPECT_EQ (list.getNumItems(), 0);
        EXPECT_EQ (list.getHeight(), 100);
    }
}

TEST_F (NewsFixture, WithoutNewsTheListSaysWhyAndWhatToDo)
{
    // The first two cases never reach the service, so their reply plays no part: one has no
    // address and the other names port 1 of this machine, where the connection is expected to be
    // refused. The last two get an answer without usable entries, which calls for a different
    // text.
    struct Case { const char* name; juce::String address; juce::String reply; const char* says; };
    const Case cases[] = {
        { "no service set",  {},                       "[]",       "cannot reach the web service" },
        { "refused",         "https://127.0.0.1:1/",   "[]",       "cannot reach the web service" },
        { "no entries",      service.getBaseAddress(), "[]",       "no news at the moment" },
        { "not the news",    service.getBaseAddress(), "not json", "no news at the moment" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The address is not handed to the list, so it has to be in place before the list is
        // built. The end of the test sets the service's own address again, which its last list
        // needs in order to get an item.
        API_Adaptor::setBaseAddress (c.address);
        service.setReply ("/marketing/get_news/", c.reply);
        NewsList list;
        list.setSize (380, 300);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return list.getStatusText().containsIgnoreCase (c.says); }, 20000)) << list.getStatusText();
        EXPECT_EQ (list.getNumItems(), 0);

        // Only an unreachable service is a reason to mention the connection; the advice is not
        // expected when the service has answered.
        if (juce::String (c.says).contains ("reach"))
            EXPECT_TRUE (list.getStatusText().contains ("internet connection")) << list.getStatusText();

        if (c.address.isEmpty())
        {
            MouseDriver window (list, { 0, 0 }, { 400, 320 });
            runMessageLoopFor (100);
            EXPECT_TRUE (saveComponentSnapshot (list, getSnapshotFolder().getChildFile ("NewsListOffline.png"), 1.0f));
            EXPECT_TRUE (saveComponentSnapshot (list, getSnapshotFolder().getChildFile ("NewsListOffline@2x.png"), 2.0f));
        }
    }

    // Items replace the text.
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    replyWith ({ entryJson ("Winter pack out now", {}, {}) });
    auto list = makeList (380, 100, 1);
    EXPECT_TRUE (list->getStatusText().isEmpty()) << list->getStatusText();
}

// Works on the address alone, without a list or a service. A scheme other than https gives
// nothing, even for a ".zip". For https the ending decides, with case counted: "Winter.zip"
// installs, while "Winter.ZIP" and "a.zip?x=1" go to the browser. Https is not enough by itself,
// as the address with "$(" shows.
TEST (NewsActions, OnlyHttpsOpensAndOnlyALowerCaseZipInstalls)
{
    struct Case { const char* address; NewsList::Action action; };

    for (const auto& c : { Case { "https://example.invalid/packs/Winter.zip", NewsList::Action::installPack },
                           Case { "https://example.invalid/packs/Winter.ZIP", NewsList::Action::openBrowser },
                           Case { "https://example.invalid/blog/winter", NewsList::Action::openBrowser },
                           Case { "https://example.invalid/a.zip?x=1", NewsList::Action::openBrowser },
                           Case { "http://example.invalid/packs/Winter.zip", NewsList::Action::nothing },
                           Case { "file:///usr/bin/xterm", NewsList::Action::nothing },
                           Case { "javascript:alert(1)", NewsList::Action::nothing },
                           Case { "https://example.invalid/$(touch /tmp/x)", NewsList::Action::nothing },
                           Case { "steam://run/1", NewsList::Action::nothing },
                           Case { "", NewsList::Action::nothing } })
    {
        EXPECT_EQ (NewsList::actionFor (c.address), c.action) << c.address;
    }
}

TEST_F (NewsFixture, ClickingAnActionInstallsAZipOpensOtherPagesAndAnEmptyActionHasNoButton)
{
    const auto zipPath = uniquePath ("pack") + ".zip";
    const auto capsPath = uniquePath ("pack") + ".ZIP";
    const auto base = service.getBaseAddress();
    // The body only has to be fetched, not installed: this test ends its interest in the pack once
    // the request is seen.
    service.setReply (zipPath, "not a zip");

    // The entry needs a well-formed checksum for the download to be requested at all; an item
    // without one fails before anything is fetched.
    const auto sha = juce::SHA256 (juce::String ("not a zip").toUTF8()).toHexString();
    // The base address ends in a slash and the path begins with one, so substring (1) drops the
    // second.
    replyWith ({ entryJson ("A pack", "Install", base + zipPath.substring (1), {}, sha),
                 entryJson ("Capitals", "Read", base + capsPath.substring (1)),
                 entryJson ("No action", "", "https://example.invalid/page") });

    auto list = makeList (380, 100, 3);
    // The window is 480 high because the third item reaches down to y = 456 and has to be
    // clickable too.
    MouseDriver mouse (*list, { 0, 0 }, { 400, 480 });

    EXPECT_TRUE (list->getItem (0)->getActionButton().isVisible());
    EXPECT_EQ (list->getItem (0)->getActionButton().getButtonText(), "Install");
    EXPECT_TRUE (list->getItem (1)->getActionButton().isVisible());
    EXPECT_FALSE (list->getItem (2)->getActionButton().isVisible());

    // A button's bounds are relative to its item, so the item's position is added to get a point
    // in the list, which is what the mouse driver was given.
    const auto clickAction = [&] (int index)
    {
        auto* item = list->getItem (index);
        mouse.click ((item->getActionButton().getBounds().getCentre() + item->getPosition()).toFloat());
    };

    // The ".zip" goes to the content library's download (and checked install), not the browser.
    clickAction (0);
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (const auto& r : service.getRequests())
            if (r.path == zipPath)
                return true;
        return false;
    }, 20000));
    EXPECT_TRUE (launched.isEmpty());

    // Capitals: the browser, and no download.
    clickAction (1);
    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], base + capsPath.substring (1));

    // Where the hidden button of the third item would be, a click does nothing.
    auto* third = list->getItem (2);
    mouse.click ((third->getActionButton().getBounds().getCentre() + third->getPosition()).toFloat());
    runMessageLoopFor (100);
    EXPECT_EQ (launched.size(), 1);

    // The capitals address was handed to the launcher alone; a request for it here would mean that
    // the list had also tried to download it.
    for (const auto& r : service.getRequests())
        EXPECT_NE (r.path, capsPath);
}

TEST_F (NewsFixture, LooksLikeAListOfNews)
{
    const auto base = service.getBaseAddress();
    juce::StringArray entries;
    const juce::Colour colours[] = { juce::Colours::teal, juce::Colours::darkorange, juce::Colours::slateblue };
    const char* headlines[] = { "Winter pack out now", "Version 9.42 is here", "Meet the sound designers" };
    const char* actions[] = { "Install", "Read more", "" };

    for (int i = 0; i < 3; ++i)
    {
        const auto path = uniquePath ("art") + ".png";
        service.setReply (path, { 200, newsPicturePng (120, 120, colours[i]) });
        entries.add (entryJson (headlines[i], actions[i], "https://example.invalid/" + juce::String (i), base + path.substring (1)));
    }

    replyWith (entries);
    auto list = makeList (380, 100, 3);
    MouseDriver window (*list, { 0, 0 }, { 400, 480 });

    // Pictures are fetched separately and may arrive after their items, so the snapshots wait
    // until each item has a valid one.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (int i = 0; i < list->getNumItems(); ++i)
            if (! list->getItem (i)->getImageBox().getImage().isValid())
                return false;
        return true;
    }, 20000));

    EXPECT_TRUE (saveComponentSnapshot (*list, getSnapshotFolder().getChildFile ("NewsList.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*list, getSnapshotFolder().getChildFile ("NewsList@2x.png"), 2.0f));
}

// A news item's pack is installed like every pack: only from the service's own host, and only
// with the checksum the item gives, which the pack must match.
TEST_F (NewsFixture, ANewsPackComesOnlyFromTheServiceWithItsChecksum)
{
    juce::StringArray notifications;
    setNotificationSink ([&notifications] (const juce::String& text) { notifications.add (text); });

    // A second service offers the same bytes under the same path, so the host is the only
    // difference between the two addresses.
    StandInService other;
    const auto path = uniquePath ("pack") + ".zip";
    StandInService::Reply reply;
    reply.body = PackTestSupport::makeZip ({ { "Presets/Morvel/News/A.fx", "<Preset/>" } });
    service.setReply (path, reply);
    other.setReply (path, reply);

    const auto sha = juce::SHA256 (reply.body.getData(), reply.body.getSize()).toHexString();
    const auto here = service.getBaseAddress() + path.substring (1), there = other.getBaseAddress() + path.substring (1);

    // No news reply is needed: zero items are expected, and the list serves only to call runAction
    // directly.
    auto list = makeList (380, 100, 0);

    struct Case { juce::String address, sha256; };

    // One fault per case: the right checksum at the wrong host, no checksum, one that is too
    // short, and one with the full 64 characters whose last, "g", is not a hex digit.
    for (const auto& c : { Case { there, sha }, Case { here, {} }, Case { here, "abc" }, Case { here, sha.substring (1) + "g" } })
    {
        SCOPED_TRACE (c.address + " " + c.sha256);
        notifications.clear();
        list->runAction (c.address, c.sha256);
        // Read without running the message loop, so the refusal has to come from within runAction
        // itself and not from a later download.
        EXPECT_EQ (notifications, juce::StringArray ("Install Failed"));
    }

    // The one good item, asked for last: once it is installed, every earlier one would have been fetched.
    notifications.clear();
    list->runAction (here, sha);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! notifications.isEmpty(); }, 20000));

    EXPECT_EQ (notifications, juce::StringArray ("New Presets Installed"));
    EXPECT_EQ (other.countRequestsTo (path), 0);
    EXPECT_EQ (service.countRequestsTo (path), 1);

    // The sink refers to the local array above, so it is taken away before that array goes out of
    // scope.
    setNotificationSink (nullptr);
    // The pack was really unpacked into the content folder, and its presets would otherwise still
    // be there for later tests.
    supportFolder (SupportArea::content).getChildFile ("Presets/Morvel/News").deleteRecursively();
}
