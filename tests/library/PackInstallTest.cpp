/*
 * Follows a pack from its zip to the user's folder at three levels: through LibraryManager with a
 * local service, through PackInstaller::install on a zip already on disk, and through
 * checkedEntryPath on a single name. Refusals are proved by comparing the listing of the user
 * folder before and after, backed by reading files whose content must not change. The tests with a
 * library share the static service address and notification sink; both are set before the library
 * is made and reset after it is gone, as the sink refers to a local list.
 */
#include "library/LibraryManager.h"

#include "framework/state/Notifications.h"
#include "library/PackTestSupport.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/RedirectedHome.h"
#include "support/StandInService.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace PackTestSupport;

    // One row of the table below. Rows are filled by position, so a new member in the middle
    // shifts the values of the existing rows.
    struct PackCase
    {
        const char* label;
        std::vector<Entry> entries;
        // When set, the entries are ignored and a fixed run of bytes is served instead of a zip.
        bool corrupt = false;
        int sha256 = 0;                 // 0 none, 1 the right one, -1 a wrong one
        PackInstaller::Limits limits {};
        const char* message;
        // Paths are relative to the user folder; a refused pack lists none.
        juce::StringArray installed;    // files that must exist afterwards
    };
}

//==============================================================================
TEST (PackInstall, EveryHostilePackIsRefusedAndLeavesTheUserFolderAsItWas)
{
    const juce::String good ("<Preset/>");
    PackInstaller::Limits small;
    // The row with too many entries has four of one byte each, so it passes the byte limit and
    // breaks just this one. The row that unpacks too large has one entry of 2000 bytes and breaks
    // just the other.
    small.maxEntries = 3;
    small.maxUnpackedBytes = 1000;
    PackInstaller::Limits tinyDownload;
    // Even if its 200 bytes of content were compressed, the zip would be over this: the headers
    // for one entry with a 14 character name take 30 + 14 + 46 + 14 + 22 = 126 bytes.
    tinyDownload.maxDownloadBytes = 100;

    // The rows run in order on one user folder, and what the good ones install stays there for the
    // later ones. Some refused packs begin with an entry that would be fine alone, such as E.fx
    // before Settings/user, so they also show that nothing from a refused pack is left behind.
    const PackCase cases[] =
    {
        { "good", { { "Presets/", {} }, { "Presets/Morvel/Gift/A.fx", good }, { "Samples/Gift/B.txt", "b" } }, false, 0, {},
          "New Presets Installed", { "Presets/Morvel/Gift/A.fx", "Samples/Gift/B.txt" } },
        { "good with its checksum", { { "Presets/Morvel/Gift/C.fx", good } }, false, 1, {},
          "New Presets Installed", { "Presets/Morvel/Gift/C.fx" } },
        { "corrupt", {}, true, 0, {}, "Install Failed", {} },
        { "climbing out", { { "Presets/Morvel/A.fx", good }, { "Presets/../../evil.txt", "x" } }, false, 0, {}, "Install Failed", {} },
        { "absolute", { { "/tmp/evil.txt", "x" } }, false, 0, {}, "Install Failed", {} },
        { "back-slashes", { { "Presets\\..\\..\\evil.txt", "x" } }, false, 0, {}, "Install Failed", {} },
        { "symbolic link", { { "Presets/Morvel/Gift/Link.fx", "/etc/passwd", true } }, false, 0, {}, "Install Failed", {} },
        { "too many entries", { { "Presets/a", "1" }, { "Presets/b", "2" }, { "Presets/c", "3" }, { "Presets/d", "4" } },
          false, 0, small, "Install Failed", {} },
        { "unpacks too large", { { "Presets/Big.fx", juce::String::repeatedString ("x", 2000) } }, false, 0, small, "Install Failed", {} },
        { "download too large", { { "Presets/Big.fx", juce::String::repeatedString ("x", 200) } }, false, 0, tinyDownload,
          "Install Failed", {} },
        { "wrong checksum", { { "Presets/Morvel/Gift/D.fx", good } }, false, -1, {}, "Install Failed", {} },
        { "settings overwrite", { { "Presets/Morvel/Gift/E.fx", good }, { "Settings/user", "stolen" } }, false, 0, {}, "Install Failed", {} },
        { "library overwrite", { { "Library/Samples", "garbage" } }, false, 0, {}, "Install Failed", {} },
        { "account file", { { "user", "stolen" } }, false, 0, {}, "Install Failed", {} },
        { "a file where a content folder is", { { "Presets", "flat" } }, false, 0, {}, "Install Failed", {} },
    };

    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    juce::StringArray notifications;
    setNotificationSink ([&] (const juce::String& text) { notifications.add (text); });

    juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("U");
    user.getChildFile ("Settings").createDirectory();
    // Gives the settings row a file to overwrite, whose text is checked after every row.
    user.getChildFile ("Settings/user").replaceWithText ("account");
    user.getChildFile ("Presets/Morvel/Gift").createDirectory();

    {
        LibraryManager library ({ user, root.getFile().getChildFile ("C") });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return library.isLoaded() && ! library.isBusy(); }, 20000));
        int n = 0;

        // Begins with the signature of a zip entry, so a look at the first bytes alone would take
        // it for a zip, but there is no directory to read.
        static constexpr char corruptZip[] = "PK\x03\x04 this is no archive";

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // The size less one leaves out the string's closing null.
            const auto bytes = c.corrupt ? juce::MemoryBlock (corruptZip, sizeof (corruptZip) - 1) : makeZip (c.entries);
            // A new name for each row (pack1.zip, pack2.zip and so on) gives each its own address,
            // so no row can pick up another's download.
            const auto name = "pack" + juce::String (++n) + ".zip";

            StandInService::Reply reply;
            reply.body = bytes;
            service.setReply ("/packs/" + name, reply);

            // Taken from the very bytes that are served, so it matches whatever makeZip produced.
            auto sha = c.sha256 == 0 ? juce::String() : juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();

            // 64 digits is the right length for a SHA-256 in hex, so the refusal has to come from
            // the value and not from the form.
            if (c.sha256 < 0)
                sha = juce::String::repeatedString ("0", 64);

            // Set for every row, since the library is shared and would otherwise keep the limits
            // of the row before.
            library.setInstallLimits (c.limits);
            // Taken anew for each row, because earlier good packs have added files.
            const auto before = listing (user);
            // The wait below ends at the first notification, so one left from the row before would
            // end it too early.
            notifications.clear();

            const juce::URL url (service.getBaseAddress() + "packs/" + name);
            library.downloadFile (url, sha);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return ! notifications.isEmpty(); }, 20000));

            // All notifications are joined, so a second one arriving with the first fails the row
            // as well.
            EXPECT_EQ (notifications.joinIntoString (", "), juce::String (c.message)) << library.getLastInstallResult().getErrorMessage();
            // The downloaded zip must be gone after a refusal as well as after an install.
            EXPECT_FALSE (juce::File (API_Adaptor::getLocalFileForUrl (url, false)).exists());
            EXPECT_EQ (user.getChildFile ("Settings/user").loadFileAsString(), "account");

            auto expected = before;

            for (const auto& file : c.installed)
            {
                EXPECT_TRUE (user.getChildFile (file).existsAsFile()) << file;

                // Adds the file and each folder above it, up to the user folder, in the form the
                // listing uses. Presets/Morvel/Gift/C.fx adds itself, Presets/Morvel/Gift/,
                // Presets/Morvel/ and Presets/, less those already there. The file must lie below
                // the user folder, or the walk would not meet its end.
                for (auto f = juce::File (user.getChildFile (file)); f != user; f = f.getParentDirectory())
                    expected.addIfNotAlreadyThere (f.getRelativePathFrom (user) + (f.isDirectory() ? "/" : ""));
            }

            expected.sort (false);
            EXPECT_EQ (listing (user).joinIntoString (", "), expected.joinIntoString (", "));
        }
    }

    // Comes after the library's scope, while the list that the sink refers to still exists.
    setNotificationSink (nullptr);
    API_Adaptor::setBaseAddress ({});
    root.getFile().deleteRecursively();
}

// Both downloads succeed, yet neither may lead to an install or a notification: one did not go
// through the library's own downloadFile, the other is not a zip.
TEST (PackInstall, OnlyZipsTheLibraryAskedForAreInstalled)
{
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    juce::StringArray notifications;
    setNotificationSink ([&] (const juce::String& text) { notifications.add (text); });

    juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("U");

    StandInService::Reply zip;
    // The entry has a path of the kind that installs in the test above, so the pack's content
    // gives no reason to refuse it.
    zip.body = makeZip ({ { "Presets/Morvel/News/A.fx", "<Preset/>" } });
    service.setReply ("/news/other.zip", zip);
    service.setReply ("/clips/tone.wav", "RIFF");

    {
        LibraryManager library ({ user, root.getFile().getChildFile ("C") });
        const juce::URL other (service.getBaseAddress() + "news/other.zip"), wav (service.getBaseAddress() + "clips/tone.wav");

        // Through the library's client, but not asked for as a pack; and a download that is no pack.
        library.getWebClient().downloadFile (other);
        library.downloadFile (wav);

        const auto otherFile = juce::File (API_Adaptor::getLocalFileForUrl (other, false));
        const auto wavFile = juce::File (API_Adaptor::getLocalFileForUrl (wav, false));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return otherFile.existsAsFile() && wavFile.existsAsFile(); }, 20000));
        // An install that must not happen gives nothing to wait for, so the loop runs on a little
        // to let a wrong one show itself.
        runMessageLoopFor (300);

        EXPECT_TRUE (notifications.isEmpty());
        EXPECT_FALSE (user.getChildFile ("Presets/Morvel/News/A.fx").exists());
        // With no install to clear them away, the downloads are still on disk and the test removes
        // them.
        otherFile.deleteFile();
        wavFile.deleteFile();
    }

    setNotificationSink (nullptr);
    API_Adaptor::setBaseAddress ({});
    root.getFile().deleteRecursively();
}

TEST (PackInstall, EntryNamesAreCheckedSegmentBySegment)
{
    // An empty result means refused; an accepted name comes back unchanged, with a folder's
    // closing slash kept. "Presets" without the slash would be a file in the place of a content
    // folder, and "Presets//A.fx" has an empty segment.
    const std::pair<const char*, const char*> cases[] =
    {
        { "Presets/Morvel/Core/A.fx", "Presets/Morvel/Core/A.fx" },
        { "Downloads/API/Media/x.wav", "Downloads/API/Media/x.wav" },
        { "Samples/", "Samples/" },
        { "Presets/./A.fx", "" },
        { "Presets//A.fx", "" },
        { "Presets/Morvel/../../x", "" },
        { "Updates/run.sh", "" },
        { "Settings/Morvel.settings", "" },
        { "Presets", "" },
        { "C:/Presets/A.fx", "" },
        { "", "" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (PackInstaller::checkedEntryPath (name), juce::String (expected)) << name;
}

//==============================================================================
// Packs that must install whole or not at all: each is refused, the user folder is left exactly
// as it was (the user's own preset, an earlier pack's file and the account file included) and
// nothing is written outside it, not even where a "~" would lead.
TEST (PackInstall, AHostilePackInstallsWholeOrNotAtAllAndKeepsTheUsersFiles)
{
    RedirectedHome home;
    PackInstaller::Limits noRoom;
    // The cast comes before the shift, so it is done in 64 bits. The result,
    // 4,611,686,018,427,387,904 bytes, is more than a real disk has free, so the row does not
    // depend on the machine.
    noRoom.keepFreeBytes = (juce::int64) 1 << 62;

    struct HostileCase
    {
        const char* label;
        juce::MemoryBlock zip;
        PackInstaller::Limits limits {};
    };

    // Names that differ in case alone count as the same, even on a disk that could hold both. In
    // the row with the later entry, A.fx could be replaced, but C.fx needs a folder where Blocked
    // is a file, so A.fx must keep its old text. The zeros come to 64 << 20 = 67,108,864 bytes,
    // which deflate packs into a small fraction of that. The long name has 303 characters, above
    // the usual limit of 255.
    const HostileCase cases[] =
    {
        { "two entries of one name", makeZip ({ { "Presets/Morvel/Gift/A.fx", "<first/>" }, { "Presets/Morvel/Gift/A.fx", "<second/>" } }) },
        { "two entries of one name but for case", makeZip ({ { "Presets/Morvel/Gift/B.fx", "<b/>" }, { "Presets/Morvel/gift/b.fx", "<B/>" } }) },
        { "a folder and a file of one name", makeZip ({ { "Presets/Morvel/Gift/D/", {} }, { "Presets/Morvel/Gift/D", "<d/>" } }) },
        { "a later entry that cannot be placed", makeZip ({ { "Presets/Morvel/Gift/A.fx", "<replaced/>" },
                                                            { "Presets/Morvel/Blocked/C.fx", "<c/>" } }) },
        { "a zip bomb", makeDeflatedZeros ("Samples/Bomb/zeros.wav", (size_t) 64 << 20) },
        { "a wrong CRC-32", makeZip ({ { "Presets/Morvel/Gift/E.fx", "<e/>" }, { "Presets/Morvel/Gift/F.fx", "<f/>", false, true } }) },
        { "no free space left", makeZip ({ { "Presets/Morvel/Gift/G.fx", "<g/>" } }), noRoom },
        { "the user's own preset", makeZip ({ { "Presets/Morvel/Gift/H.fx", "<h/>" }, { "Presets/Morvel/User/Mine.fx", "<pack/>" } }) },
        { "the user's own preset in other case", makeZip ({ { "Presets/Morvel/user/Mine.fx", "<pack/>" } }) },
        { "a home folder segment", makeZip ({ { "Presets/~/A.fx", "<home/>" } }) },
        { "another user's home", makeZip ({ { "Presets/~root/A.fx", "<home/>" } }) },
        { "a device name", makeZip ({ { "Presets/Morvel/CON", "<con/>" } }) },
        { "a name too long", makeZip ({ { "Presets/Morvel/" + juce::String::repeatedString ("n", 300) + ".fx", "<long/>" } }) },
    };

    juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("U");
    // These files are what the rows collide with: A.fx could be replaced by a pack, Blocked stands
    // in the way of a folder, and the two Mine.fx files belong to the user. User and user are
    // separate folders here, as on a case-sensitive disk.
    const std::pair<const char*, const char*> kept[] = { { "Settings/user", "account" },
                                                         { "Presets/Morvel/User/Mine.fx", "<mine/>" },
                                                         { "Presets/Morvel/user/Mine.fx", "<mine too/>" },
                                                         { "Presets/Morvel/Gift/A.fx", "<from an earlier pack/>" },
                                                         { "Presets/Morvel/Blocked", "a file where a folder would go" } };

    for (const auto& [path, text] : kept)
    {
        user.getChildFile (path).getParentDirectory().createDirectory();
        user.getChildFile (path).replaceWithText (text);
    }

    // Lies beside the user folder, not in it, so it does not appear in the listing.
    const auto zip = root.getFile().getChildFile ("pack.zip");
    // Taken once, since no row may change anything and all of them are compared with the same
    // start.
    const auto before = listing (user);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (zip.replaceWithData (c.zip.getData(), c.zip.getSize()));

        const auto result = PackInstaller::install (zip, user, {}, c.limits);

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (listing (user).joinIntoString (", "), before.joinIntoString (", "));

        // The listing holds paths and no content, so a file overwritten in place would show up
        // just here.
        for (const auto& [path, text] : kept)
            EXPECT_EQ (user.getChildFile (path).loadFileAsString(), juce::String (text)) << path;

        EXPECT_TRUE (home.written().isEmpty()) << home.written().joinIntoString (", ");
        // Where "~root" would lead if it were expanded as a home folder.
        EXPECT_FALSE (juce::File ("/root/A.fx").exists());
    }

    // A good pack still replaces an earlier pack's file.
    const auto good = makeZip ({ { "Presets/Morvel/Gift/A.fx", "<new/>" }, { "Presets/Morvel/Gift/New.fx", "<added/>" } });
    // Uses the same folder after all the refusals, which shows that they came from the packs and
    // not from an installer that refuses everything.
    ASSERT_TRUE (zip.replaceWithData (good.getData(), good.getSize()));
    EXPECT_TRUE (PackInstaller::install (zip, user, {}, {}).wasOk());
    EXPECT_EQ (user.getChildFile ("Presets/Morvel/Gift/A.fx").loadFileAsString(), "<new/>");
    EXPECT_EQ (user.getChildFile ("Presets/Morvel/Gift/New.fx").loadFileAsString(), "<added/>");
    EXPECT_EQ (user.getChildFile ("Presets/Morvel/User/Mine.fx").loadFileAsString(), "<mine/>");
    // A successful install must clear its staging folder away too.
    EXPECT_FALSE (user.getChildFile (PackInstaller::stagingFolderName).exists());

    root.getFile().deleteRecursively();
}
