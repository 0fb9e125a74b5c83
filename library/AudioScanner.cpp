/*
 * Walks a list of folders on its own thread, reads the length and sample rate of each wanted audio
 * file and hands the resulting records to the manager in batches. Opening files happens without
 * the library lock, which is held just while a batch is filed. The exit flag ends the walk between
 * files.
 */
#include "library/AudioScanner.h"

#include "core/threads/ThreadStopping.h"
#include "library/LibraryManager.h"

AudioScanner::AudioScanner (LibraryManager& owner, juce::StringArray foldersToScan)
    : juce::Thread ("Audio Scanner"), manager (owner), folders (std::move (foldersToScan))
{
}

AudioScanner::~AudioScanner()
{
    // The walk checks the flag between files; it is waited for, never killed.
    ThreadStopping::stopAndWait (*this);
}

bool AudioScanner::isWanted (const juce::File& file)
{
    // Both tests are case-sensitive: "kick_p.wav" is skipped, while "kick_P.wav" is kept.
    return file.getParentDirectory().getFileName() != "Vantrel"
        && ! file.getFileNameWithoutExtension().endsWith ("_p");
}

void AudioScanner::run()
{
    auto& formats = manager.getFormatManager();
    const auto wildcard = formats.getWildcardForAllFormats();
    juce::Array<juce::ValueTree> batch;

    auto fileBatch = [&]
    {
        // Only the filing takes the lock; the files were opened outside it.
        const juce::ScopedLock sl (manager.getLock());

        for (const auto& record : batch)
            manager.fileDiskRecord (record);

        batch.clearQuick();
    };

    for (const auto& folder : folders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), true, wildcard,
                                                                 juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            if (threadShouldExit())
                break;

            const auto file = entry.getFile();

            if (! isWanted (file))
                continue;

            if (fileHook != nullptr)
                fileHook (file);

            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

            // A file that matches the wildcard but cannot be read as audio leaves no record.
            if (reader == nullptr)
                continue;

            const auto asTrack = LibraryManager::isTrackLength (reader->lengthInSamples, reader->sampleRate);
            batch.add (LibraryManager::makeDiskRecord (file, reader->lengthInSamples, reader->sampleRate, asTrack));

            if (batch.size() >= batchSize)
                fileBatch();
        }

        // The break above leaves just the inner loop; this one ends the walk over the remaining
        // folders.
        if (threadShouldExit())
            break;
    }

    // Files what is left below a full batch, after a stop as well: 70 files go in as 32, 32 and 6.
    if (! batch.isEmpty())
        fileBatch();
}
