#include "library/AudioScanner.h"

#include "framework/state/ValueTreeData.h"
#include "library/LibraryManager.h"
#include "support/ExitSignalGate.h"
#include "support/MessageLoop.h"
#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

namespace
{
    /** A short mono WAV: the scanner reads only its header. */
    bool writeShortWav (const juce::File& file)
    {
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 8000.0, 1, 16, {}, 0));

        if (writer == nullptr)
            return false;

        juce::AudioBuffer<float> silence (1, 64);
        silence.clear();
        return writer->writeFromAudioSampleBuffer (silence, 0, 64);
    }

    /** Clears the scanner's file hook when the test ends, however it ends. */
    struct ScopedFileHook
    {
        explicit ScopedFileHook (decltype (AudioScanner::fileHook) hook)    { AudioScanner::fileHook = std::move (hook); }
        ~ScopedFileHook()                                                   { AudioScanner::fileHook = nullptr; }
    };
}

//==============================================================================
// The library goes while its scanner walks a large folder: the walk stops at its next file, the
// scanner is waited for (never killed) and the library saves what it had, without the rest.
TEST (AudioScannerStop, ALibraryThatGoesMidWalkWaitsForItsScannerWhichStopsAtTheNextFile)
{
    constexpr int files = 3 * AudioScanner::batchSize;
    ThreadKillWatch kills;
    juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("U");
    const auto downloads = user.getChildFile ("Samples").getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory());

    for (int i = 0; i < files; ++i)
        ASSERT_TRUE (writeShortWav (downloads.getChildFile ("Hit " + juce::String (i) + ".wav")));

    // Held at the second file until the library tells the scanner to go.
    ExitSignalGate gate;
    std::atomic<int> filesOffered { 0 };

    {
        const ScopedFileHook hook ([&] (const juce::File&)
        {
            if (++filesOffered == 2)
                gate.hold();
        });

        LibraryManager library ({ user, root.getFile().getChildFile ("C") });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return gate.isReached() && library.isLoaded(); }, 20000));
    }

    EXPECT_LT (filesOffered.load(), files / 2) << "the walk went on after the library went";
    EXPECT_LT (ValueTreeData::readFile (user.getChildFile ("Library").getChildFile ("Samples")).getNumChildren(), files);
    EXPECT_EQ (kills.getNumKills(), 0);

    root.getFile().deleteRecursively();
}
