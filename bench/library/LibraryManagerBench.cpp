/*
 * Runs four benchmarks in two pairs, a scan pair and a records pair, each setting the library
 * beside plain JUCE calls on the same data. They share one temporary folder, which the first call
 * of benchRoot() fills with WAV files, so whichever benchmark runs first triggers that work. The
 * scan pair reads those files under U/Samples/Downloads; the records pair builds its tree in
 * memory and uses the folder only as a place to write. Each loop checks the count it got back
 * against the expected one and marks the benchmark as failed if they differ, so a fast but
 * incomplete run isn't reported as a good time.
 */
#include <benchmark/benchmark.h>

#include "framework/state/ValueTreeData.h"
#include "library/LibraryManager.h"
#include "library/LibraryReader.h"
#include "support/RatioReport.h"

#include <chrono>

// The content library against bare loops doing the same file work:
// - scanning 10,000 small WAV files into the library, against iterating the folder and opening
//   each file with the same formats (the goal: at most 1.3 times the bare loop);
// - the longest wait of a lookup (getPreset, as the message thread makes them) while that scan
//   runs: reported as the counter "max_wait_ms" (the goal: under 5 ms);
// - writing and reading back 50,000 records through the library's checked tree files, against
//   writing and reading the same binary tree with no checks or temporary file.

namespace
{
    constexpr int numFiles = 10000, numRecords = 50000;

    // The static local runs the lambda once, on the first call; later calls return the same folder
    // without touching the disk.
    const juce::File& benchRoot()
    {
        static const juce::File root = []
        {
            auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("morvel-library-bench", {}, false);
            const auto downloads = folder.getChildFile ("U/Samples/Downloads");

            juce::WavAudioFormat wav;
            juce::AudioBuffer<float> block (1, 64);
            block.clear();

            for (int i = 0; i < numFiles; ++i)
            {
                // Integer division puts 500 files in each folder, 20 folders in all: i = 1234
                // gives "Folder 2/Hit 1234.wav".
                const auto file = downloads.getChildFile ("Folder " + juce::String (i / 500))
                                           .getChildFile ("Hit " + juce::String (i) + ".wav");
                // Needed before the stream is opened, since opening a file doesn't create its
                // parent folders. Repeating it for a folder that already exists does no harm.
                file.getParentDirectory().createDirectory();

                // A file that can't be opened is passed over silently here; it shows up later,
                // when the scan benchmarks compare their counts with numFiles.
                if (auto stream = file.createOutputStream())
                {
                    // The writer takes over the released stream. Its destructor, at the end of
                    // this block, completes the WAV header and closes the file.
                    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100.0, 1, 16, {}, 0));
                    writer->writeFromAudioSampleBuffer (block, 0, 64);
                }
            }

            return folder;
        }();

        return root;
    }

    struct RootCleaner
    {
        ~RootCleaner()
        {
            const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-library-bench");
            folder.deleteRecursively();
        }
    } rootCleaner;

    LibraryManager::Folders benchFolders()
    {
        return { benchRoot().getChildFile ("U"), benchRoot().getChildFile ("C") };
    }

    //==============================================================================
    void BM_ScanBaseline (benchmark::State& state)
    {
        // Called ahead of the loop, so building the test files isn't part of the measured time.
        const auto downloads = benchRoot().getChildFile ("U/Samples/Downloads");
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto wildcard = formats.getWildcardForAllFormats();

        for (auto _ : state)
        {
            int opened = 0;

            for (const auto& entry : juce::RangedDirectoryIterator (downloads, true, wildcard, juce::File::findFiles,
                                                                     juce::File::FollowSymlinks::noCycles))
            {
                // Creating a reader makes the format parse the file's header; no samples are read.
                // The reader is closed again before the next file.
                const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (entry.getFile()));
                opened += reader != nullptr ? 1 : 0;
            }

            if (opened != numFiles)
                state.SkipWithError ("the bare loop did not open every file");
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * numFiles);
    }

    void BM_LibraryScan (benchmark::State& state)
    {
        double maxWaitMs = 0.0;

        for (auto _ : state)
        {
            // Each iteration starts without the U/Library folder of an earlier one. This line and
            // any first-time building of the test files come before the clock starts.
            benchRoot().getChildFile ("U/Library").deleteRecursively();
            const auto start = std::chrono::steady_clock::now();
            auto library = std::make_unique<LibraryManager> (benchFolders());

            // The message thread's lookups meanwhile: each one's wait for the library lock.
            do
            {
                // The lookups follow each other without a pause, so the longest one is likely to
                // meet the scan at its worst moment. Being a do loop, it makes at least one lookup
                // even if the scan has already ended.
                const auto before = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize (library->getPreset ("Morvel", "Some Lead"));
                const auto waited = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
                maxWaitMs = juce::jmax (maxWaitMs, waited);
            }
            while (library->isBusy());

            // Covers the manager's construction as well as the scan, and is taken before the check
            // below so that copying the tree isn't counted.
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            if (library->copyTree (LibraryManager::Tree::samples).getNumChildren() != numFiles)
                state.SkipWithError ("the scan missed files");

            library.reset();
        }

        state.counters["max_wait_ms"] = maxWaitMs;
        state.SetItemsProcessed ((int64_t) state.iterations() * numFiles);
    }

    //==============================================================================
    juce::ValueTree manyRecords()
    {
        juce::ValueTree samples ("Samples");

        for (int i = 0; i < numRecords; ++i)
        {
            juce::ValueTree record ("Sample");
            const auto path = "/home/user/Samples/Folder " + juce::String (i / 500) + "/Hit " + juce::String (i) + ".wav";
            record.setProperty ("path", path, nullptr);
            record.setProperty ("title", "Hit " + juce::String (i), nullptr);
            record.setProperty ("filename", "Hit " + juce::String (i), nullptr);
            record.setProperty ("source", path, nullptr);
            record.setProperty ("originalFile", path, nullptr);
            record.setProperty ("artist", "Folder " + juce::String (i / 500), nullptr);
            record.setProperty ("name", "Hit " + juce::String (i), nullptr);
            record.setProperty ("length", 0.25 + i % 7, nullptr);
            record.setProperty ("duration", 0.25 + i % 7, nullptr);
            samples.appendChild (record, nullptr);
        }

        return samples;
    }

    void BM_RecordsBareWriteRead (benchmark::State& state)
    {
        const auto tree = manyRecords();
        const auto file = benchRoot().getChildFile ("bare.bin");

        for (auto _ : state)
        {
            {
                // FileOutputStream appends to an existing file, so without this the file would
                // grow with each iteration, while the read below would still return only the first
                // tree and pass its check.
                file.deleteFile();
                // The inner braces end the stream's life here, which flushes its buffer before the
                // file is read back.
                juce::FileOutputStream out (file);
                tree.writeToStream (out);
            }

            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const auto back = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

            if (back.getNumChildren() != numRecords)
                state.SkipWithError ("the records did not come back");
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * numRecords);
    }

    void BM_RecordsLibraryWriteRead (benchmark::State& state)
    {
        const auto tree = manyRecords();
        const auto file = benchRoot().getChildFile ("Samples");

        for (auto _ : state)
        {
            ValueTreeData::writeFile (tree, file);

            juce::ValueTree back;

            // The state is tested first, so the count matters only for a file the reader accepted.
            if (LibraryReader::readTreeFile (file, back) != LibraryReader::FileState::valid || back.getNumChildren() != numRecords)
                state.SkipWithError ("the records did not come back");
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * numRecords);
    }
}

BENCHMARK (BM_ScanBaseline)->Unit (benchmark::kMillisecond)->Iterations (1);
// Manual time makes the benchmark use the value given to SetIterationTime, leaving out the
// clearing before the scan and the check and teardown after it.
BENCHMARK (BM_LibraryScan)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
MORVEL_BENCHMARK_RATIO (BM_LibraryScan, BM_ScanBaseline);

BENCHMARK (BM_RecordsBareWriteRead)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RecordsLibraryWriteRead)->Unit (benchmark::kMillisecond);
MORVEL_BENCHMARK_RATIO (BM_RecordsLibraryWriteRead, BM_RecordsBareWriteRead);
