#include "library/LibraryReader.h"

#include "framework/state/ValueTreeData.h"
#include "library/LibraryManager.h"
#include "support/ExitSignalGate.h"
#include "support/MessageLoop.h"
#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
    juce::ValueTree manySamples (int count)
    {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree sample ("Sample");
            sample.setProperty ("path", "/music/Kick " + juce::String (i) + ".wav", nullptr);
            sample.setProperty ("name", "Kick " + juce::String (i), nullptr);
            tree.appendChild (sample, nullptr);
        }

        return tree;
    }

    /** Clears the reader's batch hook when the test ends, however it ends. */
    struct ScopedBatchHook
    {
        explicit ScopedBatchHook (decltype (LibraryReader::batchHook) hook)    { LibraryReader::batchHook = std::move (hook); }
        ~ScopedBatchHook()                                                     { LibraryReader::batchHook = nullptr; }
    };
}

//==============================================================================
// The library goes while its reader is handing a large tree in: the reader stops at its next
// batch and is waited for, never killed, and the tree it took only in part is not written back,
// so the file stays the user's whole copy.
TEST (LibraryReaderStop, ALibraryThatGoesMidLoadWaitsForItsReaderAndKeepsTheFileWhole)
{
    ThreadKillWatch kills;
    juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("U");
    const auto folder = user.getChildFile ("Library");
    ASSERT_TRUE (folder.createDirectory());

    const auto samplesFile = folder.getChildFile ("Samples");
    ASSERT_TRUE (ValueTreeData::writeFile (manySamples (3 * LibraryReader::batchSize), samplesFile));

    juce::MemoryBlock before;
    ASSERT_TRUE (samplesFile.loadFileAsData (before));

    // Held at the second batch of the samples until the library tells the reader to go.
    ExitSignalGate gate;
    {
        const ScopedBatchHook hook ([&gate] (LibraryManager::Tree which, int firstRecord)
        {
            if (which == LibraryManager::Tree::samples && firstRecord == LibraryReader::batchSize)
                gate.hold();
        });

        LibraryManager library ({ user, root.getFile().getChildFile ("C") });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return gate.isReached(); }, 20000));
        EXPECT_FALSE (library.isLoaded());
        EXPECT_EQ (library.copyTree (LibraryManager::Tree::samples).getNumChildren(), LibraryReader::batchSize);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (samplesFile.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the samples file was written over with the part that was read";
    EXPECT_EQ (ValueTreeData::readFile (samplesFile).getNumChildren(), 3 * LibraryReader::batchSize);
    EXPECT_EQ (kills.getNumKills(), 0);

    root.getFile().deleteRecursively();
}
