// Settings groups reach their files soon after they change, without waiting for the program's end.

#include "framework/state/MySharedData.h"
#include "framework/state/SettingsAutosave.h"
#include "framework/state/ValueTreeData.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    // groups is built from folder, so folder must stay declared before it. Each test makes its
    // SettingsAutosave as a local, which is destroyed before the fixture deletes the folder and
    // releases the groups.
    struct SettingsAutosaveTest : public ::testing::Test
    {
        SettingsAutosaveTest()
        {
            folder.createDirectory();
        }

        ~SettingsAutosaveTest() override
        {
            folder.deleteRecursively();
        }

        // Reads the file afresh on each call, so it shows what has reached the disk and not the
        // value held in memory.
        juce::var storedValue (const juce::String& group, const juce::Identifier& key) const
        {
            return ValueTreeData::readFile (folder.getChildFile (group + ".settings"))[key];
        }

        // Picks an unused name, so leftovers from an earlier run cannot be mistaken for fresh
        // writes.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("settings-autosave", {}, false) };
        SettingsGroups groups { folder };
        bool ready = true;
    };
}

TEST_F (SettingsAutosaveTest, AChangedGroupIsWrittenWhileTheProgramRuns)
{
    // The callback reads the member through this, so a test can change ready after the autosave
    // exists.
    SettingsAutosave autosave (groups, [this] { return ready; });

    auto group = groups.get ("Tessel EQ");
    // A change in a nested child must be saved too. Both changes are made before the message loop
    // runs, so once seed is on disk the child is expected there as well.
    group.getOrCreateChildWithName ("Gain", nullptr).setProperty ("inverted", true, nullptr);
    group.setProperty ("seed", 7, nullptr);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return (int) storedValue ("Tessel EQ", "seed") == 7; }));
    EXPECT_TRUE ((bool) ValueTreeData::readFile (folder.getChildFile ("Tessel EQ.settings"))
                            .getChildWithName ("Gain")["inverted"]);
    EXPECT_FALSE (autosave.hasPendingWrites());
}

TEST_F (SettingsAutosaveTest, ABurstOfChangesIsOneWritePerGroup)
{
    SettingsAutosave autosave (groups, [this] { return ready; });
    auto first = groups.get ("First");
    auto second = groups.get ("Second");

    for (int i = 1; i <= 200; ++i)
    {
        first.setProperty ("value", i, nullptr);
        second.setProperty ("value", -i, nullptr);
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! autosave.hasPendingWrites(); }));
    // 400 changes across two groups end in two writes, and the files hold the last values, 200 and
    // -200.
    EXPECT_EQ (groups.getNumFileWrites(), 2);
    EXPECT_EQ ((int) storedValue ("First", "value"), 200);
    EXPECT_EQ ((int) storedValue ("Second", "value"), -200);
}

TEST_F (SettingsAutosaveTest, NothingIsWrittenBeforeTheSettingsAreReady)
{
    ready = false;
    SettingsAutosave autosave (groups, [this] { return ready; });

    groups.get ("Early").setProperty ("value", 1, nullptr);
    // Waiting twice the delay gives a write ample time to happen if readiness were ignored.
    runMessageLoopFor (2 * SettingsAutosave::delayMs);

    EXPECT_FALSE (folder.getChildFile ("Early.settings").exists());
    // The change is held back, not dropped, so the flush below can still write it.
    EXPECT_TRUE (autosave.hasPendingWrites());

    ready = true;
    autosave.flush();
    EXPECT_EQ ((int) storedValue ("Early", "value"), 1);
}

TEST (SharedSettings, AGroupChangedAfterTheSettingsAreReadyReachesItsFileBeforeTheSharedStateGoes)
{
    ASSERT_EQ (MySharedData::getExistingInstance(), nullptr) << "another test keeps the shared state alive";
    const auto file = MySharedData::getSettingsFolder().getChildFile ("Autosaved.settings");
    // An old file holding channel 5 would satisfy the wait below at once.
    file.deleteFile();

    {
        auto shared = MySharedData::getInstance();
        shared->settingsReady = true;
        shared->getSettings ("Autosaved").setProperty ("channel", 5, nullptr);

        // The wait sits inside the scope that holds the shared state, so the write must come while
        // that state is alive and not from its destruction.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return (int) ValueTreeData::readFile (file)["channel"] == 5; }));
    }

    file.deleteFile();
}
