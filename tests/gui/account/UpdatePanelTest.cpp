/*
 * Checks the panel that compares the versions a user owns with those the update service lists, and
 * that looks after downloaded installers. The fixture holds what the panel depends on: an account
 * tree with owned products, an emptied updates folder, a launcher that only records addresses, and
 * a clock that moves when a test changes it. A typical test sets owned versions, installers and
 * the service's reply, builds the panel, and runs the message loop until checking has ended or a
 * retry delay shows that a reply failed. Retries follow the fixture's clock, so a test must move
 * it forward to get another request.
 */
#include "gui/account/UpdatePanel.h"

#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "support/ComponentSnapshot.h"

namespace
{
    // The version travels as text, as in "1.50", whereas the account stores a number; the panel
    // has to bring the two together.
    juce::String rowJson (const juce::String& product, const juce::String& version, const juce::String& download)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("product", product);
        object->setProperty ("version", version);
        object->setProperty ("download", download);
        return juce::JSON::toString (juce::var (object), true);
    }

    struct UpdateFixture : BrowserServiceFixture
    {
        // The folder is emptied first so that installers left by an earlier run cannot change what
        // a row's button shows.
        UpdateFixture()
        {
            updates.deleteRecursively();
            updates.createDirectory();
            clock.now = [this] { return now; };
            // Creation times come from the map instead of the disk, so a file can be made to look
            // days old. A file that is not in the map counts as created now, with an age of zero.
            clock.createdAt = [this] (const juce::File& f) { return created.count (f.getFullPathName()) ? created[f.getFullPathName()] : now; };
        }

        // The product page setting lives in the shared settings, not in the fixture, so it is
        // removed here even though only one test sets it.
        ~UpdateFixture() override
        {
            updates.deleteRecursively();
            shared->getSettings ("web").removeProperty ("productPageAddress", nullptr);
        }

        void replyWith (const juce::StringArray& rows)
        {
            service.setReply ("/updates/get_all_current_versions/", "[" + rows.joinIntoString (",") + "]");
        }

        // The key is the product's name as productKey writes it: "TesselEQ" is what matches the
        // service's "Tessel EQ".
        void own (const juce::String& key, double version)
        {
            juce::ValueTree product (key);
            product.setProperty ("version", version, nullptr);
            account.appendChild (product, nullptr);
        }

        // Writes a small file and notes its pretended creation time, the given age before the
        // present fixture time.
        juce::File installer (const juce::String& name, juce::RelativeTime age = juce::RelativeTime())
        {
            auto file = updates.getChildFile (name);
            // The name may hold a subfolder, as in "old/Tessel.pkg", which has to exist before the
            // file can be written.
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("installer");
            created[file.getFullPathName()] = now - age;
            return file;
        }

        // The clock's functions read the fixture's members at each call, so a change to now after
        // this point still reaches the panel.
        std::unique_ptr<UpdatePanel> makePanel()
        {
            return std::make_unique<UpdatePanel> (account, [this] (const juce::URL& url) { launched.add (url.toString (true)); return true; }, clock);
        }

        int versionRequests() const           { return requestsTo ("/updates/get_all_current_versions/").size(); }

        ScopedStyleSheet sheet;
        juce::File updates = UpdatePanel::getUpdatesFolder();
        juce::ValueTree account { "userData" };
        juce::Time now = juce::Time::getCurrentTime();
        std::map<juce::String, juce::Time> created;
        UpdatePanel::Clock clock;
        juce::StringArray launched;
    };
}

// Both sides become whole hundredths, by rounding and not by cutting off: 9.421 gives 942, equal
// to 9.42, but 9.426 gives 943 and makes 9.42 older; 2.999 gives 300. "1.10" is 110 and not "one
// point ten", so an installed 1.9, at 190, is newer. Text without a number reads as 0.
TEST (UpdateVersions, CompareAsTheTwoDecimalNumbersTheyAreShownAs)
{
    struct Case { double installed; const char* available; int order; };   // -1 older, 0 equal, 1 newer

    for (const auto& c : { Case { 1.5, "1.50", 0 }, Case { 1.4, "1.5", -1 }, Case { 2.1, "2.10", 0 },
                           Case { 1.9, "1.10", 1 }, Case { 9.42, "9.421", 0 }, Case { 9.42, "9.426", -1 },
                           Case { 0.0, "0", 0 }, Case { 0.0, "nonsense", 0 }, Case { 3.0, "2.999", 0 } })
    {
        const auto a = UpdatePanel::toHundredths (c.installed);
        const auto b = UpdatePanel::toHundredths (juce::String (c.available).getDoubleValue());
        EXPECT_EQ (a < b ? -1 : (a == b ? 0 : 1), c.order) << c.installed << " vs " << c.available;
    }

    // Spaces, brackets and the hyphen are dropped while letters, digits and their case stay, which
    // makes the name usable as a key in the account tree.
    EXPECT_EQ (UpdatePanel::productKey ("Tessel EQ (64-bit)"), "TesselEQ64bit");
}

// The file name is the last part of the address, without query or fragment and with its escapes
// decoded. Decoding matters for the refusals: "%2F" becomes a slash and "%5C" a backslash, and a
// name with either could lead out of the folder. Refused addresses give an empty juce::File.
TEST (UpdateInstallers, AreOnlyPlainFileNamesInsideTheUpdatesFolder)
{
    const auto folder = juce::File ("/tmp/u/Updates");

    struct Case { const char* address; const char* name; };

    for (const auto& c : { Case { "https://x.invalid/get/Morvel%20Setup.exe", "Morvel Setup.exe" },
                           Case { "https://x.invalid/get/Morvel.pkg?token=1#a", "Morvel.pkg" },
                           Case { "https://x.invalid/get/..", "" },
                           Case { "https://x.invalid/get/.", "" },
                           Case { "https://x.invalid/get/", "" },
                           Case { "https://x.invalid/get/..%2F..%2Fsettings", "" },
                           Case { "https://x.invalid/get/a%5Cb.exe", "" },
                           Case { "", "" } })
    {
        const auto file = UpdatePanel::installerFileFor (c.address, folder);
        EXPECT_EQ (file, juce::String (c.name).isEmpty() ? juce::File() : folder.getChildFile (c.name)) << c.address;
    }
}

// The panel clears the folder while it is being built, so the results are read with no message
// loop in between. Installers of 4 days go, also in subfolders, and one of 2 days stays. The zip
// shows that age alone is not enough, and Keep.exe, beside the folder, that the search does not
// leave it.
TEST_F (UpdateFixture, OldInstallersGoWhenThePanelOpensAndEverythingElseStays)
{
    const auto old = installer ("Morvel 9.40.exe", juce::RelativeTime::days (4));
    const auto oldInSub = installer ("old/Tessel.pkg", juce::RelativeTime::days (4));
    const auto recent = installer ("Morvel 9.41.exe", juce::RelativeTime::days (2));
    const auto archive = installer ("Pack.zip", juce::RelativeTime::days (40));
    const auto outside = updates.getSiblingFile ("Keep.exe");
    outside.replaceWithText ("not ours");
    created[outside.getFullPathName()] = now - juce::RelativeTime::days (40);

    replyWith ({});
    auto panel = makePanel();

    EXPECT_FALSE (old.exists());
    EXPECT_FALSE (oldInSub.exists());
    EXPECT_TRUE (recent.existsAsFile());
    EXPECT_TRUE (archive.existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();
}

TEST_F (UpdateFixture, EachRowsButtonFollowsTheVersionsAndTheInstallers)
{
    own ("Morvel", 1.5);
    own ("TesselEQ", 1.4);
    own ("Caveglass", 2.1);
    own ("Vorlane", 1.9);
    own ("Escape", 3.0);

    // This name is the decoded form of "Morvel%201.50.exe" in the reply below; the row finds its
    // installer through that match.
    const auto upToDate = installer ("Morvel 1.50.exe");
    const auto waiting = installer ("Glimmora.pkg");
    // The "Escape" row is up to date, which normally deletes its installer, and its address
    // decodes to "../settings.exe". This file would be hit if the panel followed that path.
    const auto outside = updates.getSiblingFile ("settings.exe");
    outside.replaceWithText ("not ours");

    const auto base = service.getBaseAddress();
    replyWith ({ rowJson ("Morvel", "1.50", base + "get/Morvel%201.50.exe"),
                 rowJson ("Tessel EQ", "1.5", base + "get/Tessel.exe"),
                 rowJson ("Glimmora", "1.0", base + "get/Glimmora.pkg"),
                 rowJson ("Stutter", "1.0", base + "get/Stutter.pkg"),
                 rowJson ("Caveglass", "2.10", base + "get/Caveglass.exe"),
                 rowJson ("Vorlane", "1.10", base + "get/Vorlane.exe"),
                 rowJson ("Escape", "3.00", base + "get/..%2Fsettings.exe") });

    auto panel = makePanel();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 20000));
    ASSERT_EQ (panel->getNumRows(), 7);

    // Follows the order of the reply. Equal versions give a disabled button, and an older owned
    // version, 1.4 against 1.5, gives "Get Update". Products that are not owned give "Install"
    // when their installer is in the folder, as for Glimmora, and "Download" when it is not, as
    // for Stutter.
    struct Expected { const char* text; bool enabled; juce::Colour colour; };
    const Expected expected[] = {
        { "Up To Date", false, juce::Colours::lightgrey },
        { "Get Update", true, juce::Colours::green },
        { "Install", true, juce::Colours::orange },
        { "Download", true, juce::Colours::orange },
        { "Up To Date", false, juce::Colours::lightgrey },   // "2.10" is 2.1
        { "Download", true, juce::Colours::orange },         // "1.10" is older than 1.9: left alone
        { "Up To Date", false, juce::Colours::lightgrey },
    };

    for (int i = 0; i < panel->getNumRows(); ++i)
    {
        auto* button = panel->getRowButton (i);
        SCOPED_TRACE (panel->getRowLink (i)->getButtonText());
        EXPECT_EQ (button->getButtonText(), expected[i].text);
        EXPECT_EQ (button->isEnabled(), expected[i].enabled);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), expected[i].colour);
    }

    EXPECT_EQ (panel->getRowButton (1)->findColour (StyleSheet::strokeColourId), juce::Colours::yellowgreen);
    EXPECT_FALSE (upToDate.exists());       // its row is up to date
    EXPECT_TRUE (waiting.existsAsFile());   // "Install"
    EXPECT_TRUE (outside.existsAsFile());   // never outside "Updates"
    outside.deleteFile();
}

TEST_F (UpdateFixture, TheTableSitsInFourColumnsAndThePanelGrowsOnlyForManyRows)
{
    // The table needs 34 pixels above, 22 a row and 45 below. For 3 rows that is 145, so the panel
    // keeps its 550; for 25 rows it is 629, and the panel grows.
    struct Case { int rows; int height; };

    for (const auto& c : { Case { 3, 550 }, Case { 25, 34 + 22 * 25 + 45 } })
    {
        SCOPED_TRACE (c.rows);
        juce::StringArray rows;

        for (int i = 0; i < c.rows; ++i)
            rows.add (rowJson ("Product " + juce::String (i), "1.0", {}));

        replyWith (rows);
        auto panel = makePanel();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 20000));
        EXPECT_EQ (panel->getWidth(), 500);
        EXPECT_EQ (panel->getHeight(), c.height);

        for (int i = 0; i < c.rows; ++i)
        {
            // Rows are 20 high with a gap of 2. The link at x = 20 and the button at x = 365 are
            // three steps of 115 apart, the first and last of four columns, each 113 wide.
            EXPECT_EQ (panel->getRowLink (i)->getBounds(), juce::Rectangle<int> (20, 34 + 22 * i, 113, 20));
            EXPECT_EQ (panel->getRowButton (i)->getBounds(), juce::Rectangle<int> (365, 34 + 22 * i, 113, 20));
        }
    }
}

TEST_F (UpdateFixture, FailedRepliesAreAskedAgainAfterTwoSecondsDoublingToAMinute)
{
    // A slow service: each failed reply is taken well after its request was counted, as on a busy
    // machine. Every step waits for the reply to be taken, not only for the request to be seen:
    // from the sixth failure on the delay stays at 60 s and cannot tell the replies apart.
    service.setReply ("/updates/get_all_current_versions/", StandInService::Reply { 500, textBlock ("oops"), 200 });
    auto panel = makePanel();

    // Both halves are needed: the count shows that the request went out, and the second test that
    // its reply has been dealt with, so the retry delay belongs to that reply.
    const auto failedAndTaken = [&] (int requests)
    {
        return versionRequests() == requests && ! panel->isWaitingForReply();
    };

    // The delay doubles from 2 up to 32; the next step would be 64 and is held at 60, where it
    // stays.
    const int expectedDelays[] = { 2, 4, 8, 16, 32, 60, 60 };
    // Starts at 1 because the panel sends its first request by itself, before the clock has moved.
    int asked = 1;

    for (const auto seconds : expectedDelays)
    {
        SCOPED_TRACE (seconds);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return failedAndTaken (asked); }, 30000));
        EXPECT_EQ (panel->getRetryDelay().inSeconds(), seconds);

        if (asked == 1)
        {
            // The clock stands still: however often the idle timer runs, nothing is asked.
            runMessageLoopFor (300);
            EXPECT_EQ (versionRequests(), 1);
        }

        // Half a second short of the delay: the 150 ms let the idle timer run, and it must not ask
        // yet.
        now += juce::RelativeTime::seconds (seconds - 0.5);
        runMessageLoopFor (150);
        EXPECT_EQ (versionRequests(), asked);

        // Completes the delay exactly, which is enough for the next request; the following pass,
        // or the wait after the loop, looks for it.
        now += juce::RelativeTime::seconds (0.5);
        ++asked;
    }

    // The eighth request fails too; a good reply to the next one ends the checking.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return failedAndTaken (asked); }, 30000));
    EXPECT_EQ (panel->getRetryDelay().inSeconds(), 60);
    replyWith ({ rowJson ("Morvel", "9.42", {}) });
    now += juce::RelativeTime::seconds (60);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 30000));
    EXPECT_EQ (panel->getRetryDelay().inSeconds(), 0);
    EXPECT_EQ (versionRequests(), 9);
    // Ten minutes is far beyond the longest delay, so a retry that was still planned would show up
    // as a tenth request.
    now += juce::RelativeTime::seconds (600);
    runMessageLoopFor (200);
    EXPECT_EQ (versionRequests(), 9);
}

TEST_F (UpdateFixture, PaintingMakesAndDeletesNothing)
{
    own ("Morvel", 1.5);
    const auto file = installer ("Morvel.exe");
    replyWith ({});   // an empty list: still checking
    auto panel = makePanel();

    // Paints into an image on the spot, children included, so that a side effect of painting would
    // be visible as soon as this returns.
    const auto paintOnce = [&]
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paintEntireComponent (g, true);
    };

    // A delay of 2 s is the sign that the first, empty reply has been taken. Painting before that
    // would not test the state between two requests.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getRetryDelay().inSeconds() == 2; }, 20000));
    paintOnce();
    EXPECT_EQ (panel->getNumChildComponents(), 0);
    EXPECT_TRUE (file.existsAsFile());

    replyWith ({ rowJson ("Morvel", "1.50", service.getBaseAddress() + "get/Morvel.exe") });
    now += juce::RelativeTime::seconds (2);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 20000));

    // One row makes two children, its link and its button.
    EXPECT_EQ (panel->getNumChildComponents(), 2);
    EXPECT_FALSE (file.exists());   // deleted when the reply arrived, not by painting

    // The row is up to date, so an installer put back now is one that the panel would delete when
    // handling a reply. That it survives two paintings shows that painting does no such work.
    const auto again = installer ("Morvel.exe");
    paintOnce();
    paintOnce();
    EXPECT_EQ (panel->getNumChildComponents(), 2);
    EXPECT_TRUE (again.existsAsFile());
}

TEST_F (UpdateFixture, AClickOnAButtonOpensTheProductPageAndHidesThePanel)
{
    // The rows below have no download address, so the pages opened can only be built from this
    // setting and the product's key.
    shared->getSettings ("web").setProperty ("productPageAddress", "https://example.invalid/products/", nullptr);
    own ("TesselEQ", 1.4);
    replyWith ({ rowJson ("Morvel", "9.42", {}), rowJson ("Tessel EQ", "1.5", {}) });

    auto panel = makePanel();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 20000));
    MouseDriver mouse (*panel, { 0, 0 }, { 520, 580 });

    // The link opens the page and leaves the panel in view, while the button further down opens it
    // and also hides the panel.
    mouse.click (panel->getRowLink (0)->getBounds().getCentre().toFloat());
    EXPECT_EQ (launched, juce::StringArray ("https://example.invalid/products/Morvel"));
    EXPECT_TRUE (panel->isVisible());

    mouse.click (panel->getRowButton (1)->getBounds().getCentre().toFloat());
    EXPECT_EQ (launched.joinIntoString (" "), "https://example.invalid/products/Morvel https://example.invalid/products/TesselEQ");
    EXPECT_FALSE (panel->isVisible());
}

TEST_F (UpdateFixture, LooksLikeAVersionTable)
{
    // Together with the rows below this puts each kind of button in one picture: 9.4 against 9.42
    // is an update, 1.5 equals 1.50, Glimmora has its installer waiting, and Caveglass is neither
    // owned nor downloaded.
    own ("Morvel", 9.4);
    own ("TesselEQ", 1.5);
    installer ("Glimmora.pkg");
    const auto base = service.getBaseAddress();
    const juce::StringArray rows { rowJson ("Morvel", "9.42", base + "get/Morvel.exe"),
                                           rowJson ("Tessel EQ", "1.50", base + "get/Tessel.exe"),
                                           rowJson ("Glimmora", "2.0", base + "get/Glimmora.pkg"),
                                           rowJson ("Caveglass", "1.2", base + "get/Caveglass.exe") };
    // The empty reply keeps the panel checking, which is the state the first snapshot shows; the
    // full reply is set only after that.
    replyWith ({});
    auto panel = makePanel();
    MouseDriver window (*panel, { 0, 0 }, { 520, 580 });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getRetryDelay().inSeconds() == 2; }, 20000));
    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("UpdatePanelChecking.png"), 1.0f));

    replyWith (rows);
    now += juce::RelativeTime::seconds (2);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->isChecking(); }, 20000));

    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("UpdatePanel.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("UpdatePanel@2x.png"), 2.0f));
}

TEST_F (UpdateFixture, AFailedCheckSaysWhatHappenedAndWhenItTriesAgain)
{
    struct Case { const char* name; juce::String address; StandInService::Reply reply; const char* says; };
    // The first two cases get no answer, so their reply is unused. The other two do reach the
    // service, and a server error and an empty list are worded alike, since neither brings any
    // versions.
    const Case cases[] = {
        { "no service set",    {},                                  { 200, textBlock ("{}") }, "cannot reach the update service" },
        { "refused",           "https://127.0.0.1:1/",              { 200, textBlock ("{}") }, "cannot reach the update service" },
        { "server error",      service.getBaseAddress(),            { 500, textBlock ("oops") }, "did not list any versions" },
        { "no products",       service.getBaseAddress(),            { 200, textBlock ("[]") }, "did not list any versions" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        API_Adaptor::setBaseAddress (c.address);
        service.setReply ("/updates/get_all_current_versions/", c.reply);
        auto panel = makePanel();

        // Waits for the first failure to be taken; the text read next depends on both the kind of
        // failure and the delay it started.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getRetryDelay().inSeconds() == 2 && ! panel->isWaitingForReply(); }, 30000));
        const auto text = panel->getStatusText();
        EXPECT_TRUE (text.containsIgnoreCase (c.says)) << text;
        EXPECT_TRUE (text.contains ("again in 2 s")) << text;

        // ":1/" picks out the refused address by its port.
        if (c.address.isEmpty() || c.address.contains (":1/"))
            EXPECT_TRUE (text.contains ("internet connection")) << text;

        // The text is read again without running the message loop, so the remaining seconds must
        // be worked out from the clock at each call: 2 - 1 = 1.
        now += juce::RelativeTime::seconds (1);
        EXPECT_TRUE (panel->getStatusText().contains ("again in 1 s")) << panel->getStatusText();

        if (c.address.isEmpty())
        {
            MouseDriver window (*panel, { 0, 0 }, { 520, 580 });
            runMessageLoopFor (100);
            EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("UpdatePanelOffline.png"), 1.0f));
            EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("UpdatePanelOffline@2x.png"), 2.0f));
        }
    }

    // The base address is not part of the fixture's panel, so the service's own is put back after
    // the cases that replaced it.
    API_Adaptor::setBaseAddress (service.getBaseAddress());
}
