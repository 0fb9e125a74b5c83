/*
 * Runs a LibraryManager on a temporary user folder, lets it download a zip pack from a
 * StandInService and checks what the installation leaves on disk. The fixture loads the library
 * first, and each test then serves a pack, sets a hook that holds the installer at a chosen entry,
 * and starts the download. While the installer is held, the test runs the message loop or destroys
 * the library, and so sees how the two threads behave together. Results come back through the
 * notification sink, the hook's atomic flags and the files themselves.
 */
#include "library/LibraryManager.h"

#include "framework/state/Notifications.h"
#include "library/PackTestSupport.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace PackInstallWorkerTestFile
{
namespace
{
    using namespace PackTestSupport;

    /** A library on a temporary user folder, a stand-in store that serves one pack, and the
        notifications the library shows.
    */
    struct PackInstallThread : ::testing::Test
    {
        StandInService service;
        juce::TemporaryFile root;
        juce::File user = root.getFile().getChildFile ("U");
        juce::StringArray notifications;
        std::unique_ptr<LibraryManager> library;

        PackInstallThread()
        {
            // The address, the sink and the existing preset are all in place before the library is
            // made, because it starts loading straight away.
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
            user.getChildFile ("Presets/Morvel/Core/Old.fx").create();

            library = std::make_unique<LibraryManager> (LibraryManager::Folders { user, root.getFile().getChildFile ("C") });
            // Loading needs a running message loop. A test that started before the library was
            // idle could take its listing of the presets too early.
            EXPECT_TRUE (runMessageLoopUntil ([this] { return library->isLoaded() && ! library->isBusy(); }, 20000));
        }

        ~PackInstallThread() override
        {
            // The library goes before the sink is cleared and before its folders are deleted, so
            // nothing still running can use either. After a test that has already reset it, this
            // does nothing.
            library.reset();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
            root.getFile().deleteRecursively();
        }

        juce::URL servePack (const std::vector<Entry>& entries)
        {
            StandInService::Reply reply;
            reply.body = makeZip (entries);
            service.setReply ("/packs/gift.zip", reply);
            // The reply is registered with a leading slash and the URL is joined without one, so
            // the base address has to end in a slash.
            return juce::URL (service.getBaseAddress() + "packs/gift.zip");
        }

        static juce::File downloadedFileOf (const juce::URL& url)
        {
            return juce::File (API_Adaptor::getLocalFileForUrl (url, false));
        }

        // Three entries let a test stop the installer at index 1, with one entry behind it and one
        // still to come.
        const std::vector<Entry> threePresets { { "Presets/Morvel/Gift/A.fx", "<Preset name=\"A\"/>" },
                                                { "Presets/Morvel/Gift/B.fx", "<Preset name=\"B\"/>" },
                                                { "Presets/Morvel/Gift/C.fx", "<Preset name=\"C\"/>" } };
    };
}

//==============================================================================
TEST_F (PackInstallThread, TheMessageThreadAnswersWhileAPackIsUnpacked)
{
    const auto url = servePack (threePresets);

    // The installation waits at its first entry until a message posted from there is answered.
    std::atomic<bool> held { false }, answeredInTime { false };

    library->setInstallEntryHook ([&held, &answeredInTime] (int entry)
    {
        if (entry != 0)
            return;

        held = true;
        // The event is shared because the wait can time out and the hook return before the posted
        // message runs; the message then still signals a living event.
        auto answered = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync ([answered] { answered->signal(); });
        // Were the hook run on the message thread, this wait would block the very loop that must
        // signal it, and would end false after 10 seconds.
        answeredInTime = answered->wait (10000);
    });

    library->downloadFile (url);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! notifications.isEmpty(); }, 30000));

    EXPECT_TRUE (held);
    EXPECT_TRUE (answeredInTime);
    EXPECT_EQ (notifications.joinIntoString (", "), "New Presets Installed") << library->getLastInstallResult().getErrorMessage();

    for (const auto& entry : threePresets)
        EXPECT_EQ (user.getChildFile (entry.name).loadFileAsString(), entry.content) << entry.name;

    EXPECT_FALSE (downloadedFileOf (url).exists());
    EXPECT_FALSE (user.getChildFile (PackInstaller::stagingFolderName).exists());
    // The hook refers to the local flags, so the library that holds it must go first.
    library.reset();
}

TEST_F (PackInstallThread, ClosingTheLibraryMidInstallLeavesNoFileOfThePack)
{
    const auto url = servePack (threePresets);
    const auto presetsBefore = listing (user.getChildFile ("Presets"));

    // The second entry waits until the library tells its installer to stop (bounded: 20 s).
    std::atomic<bool> held { false };

    library->setInstallEntryHook ([&held] (int entry)
    {
        if (entry != 1)
            return;

        held = true;
        auto* thread = juce::Thread::getCurrentThread();

        // Notifying the thread ends a wait early, so a stop request need not cost the full 100 ms.
        for (int waited = 0; thread != nullptr && waited < 200 && ! thread->threadShouldExit(); ++waited)
            thread->wait (100);
    });

    library->downloadFile (url);
    ASSERT_TRUE (runMessageLoopUntil ([&held] { return held.load(); }, 30000));

    library.reset();
    runMessageLoopFor (300);   // whatever the installer posted finds no library

    EXPECT_TRUE (notifications.isEmpty());
    // The listing includes folders, so even an empty "Gift" folder left behind would fail here.
    EXPECT_EQ (listing (user.getChildFile ("Presets")).joinIntoString (", "), presetsBefore.joinIntoString (", "));
    EXPECT_FALSE (user.getChildFile (PackInstaller::stagingFolderName).exists());
    EXPECT_FALSE (downloadedFileOf (url).exists());
}

} // namespace PackInstallWorkerTestFile
