#include <benchmark/benchmark.h>

#include "framework/processor/PresetSearcher.h"
#include "framework/state/ContentServices.h"
#include "framework/state/StateTestSupport.h"
#include "support/RatioReport.h"

#include <chrono>

// The preset lists over 10,000 preset files of one product (20 packs of 500):
// - the folder rescan (proper names, the name list, the library's entries) against a bare walk
//   of the same folders (the goal: at most 2 times the walk);
// - getFileForPreset, which looks through the product's folders on every call, against the
//   same bare walk;
// - the library completion and clean-up of 10,000 entries without a store id, with the longest
//   wait of the message thread for the library lock meanwhile: the counter "max_wait_ms" (the
//   goal: under 5 ms). "idle_max_wait_ms" is the same loop run as long again with nothing else
//   taking the lock: what the machine itself adds (a waiting thread woken late on a busy machine).

namespace
{
    constexpr int numPresets = 10000, presetsPerPack = 500;
    const juce::String product { "Bench Product" };

    juce::File productFolder()
    {
        return PresetFiles::getUserPresetsFolder().getChildFile (product);
    }

    juce::String presetName (int i)
    {
        return "Preset " + juce::String (i);
    }

    /** Writes the preset files once (small ones, as saved presets without a state are). */
    void ensurePresetFiles()
    {
        static const bool written = []
        {
            for (int i = 0; i < numPresets; ++i)
            {
                juce::ValueTree preset ("Preset");
                preset.setProperty ("name", presetName (i), nullptr);
                preset.setProperty ("product_name", product, nullptr);
                preset.setProperty ("author", "Bench", nullptr);
                preset.appendChild (juce::ValueTree ("asset"), nullptr);
                preset.appendChild (juce::ValueTree ("state"), nullptr);

                const auto file = productFolder().getChildFile ("Pack " + juce::String (i / presetsPerPack))
                                                 .getChildFile (presetName (i) + ".fx");
                file.getParentDirectory().createDirectory();
                preset.createXml()->writeTo (file);
            }

            return true;
        }();

        juce::ignoreUnused (written);
    }

    ContentLibrary& library()
    {
        return *MySharedData::getInstance()->getLibraryManager();
    }

    void clearLibraryPresets()
    {
        const juce::ScopedLock sl (library().getLock());
        library().getProductPresets (product).removeAllChildren (nullptr);
    }

    //==============================================================================
    void BM_PresetFolderWalk (benchmark::State& state)
    {
        const auto shared = MySharedData::getInstance();   // the library lives as long as this
        ensurePresetFiles();

        for (auto _ : state)
        {
            int found = 0;

            for (const auto& entry : juce::RangedDirectoryIterator (productFolder(), true, "*.fx", juce::File::findFiles,
                                                                     juce::File::FollowSymlinks::noCycles))
                found += entry.getFile().getFileNameWithoutExtension().isNotEmpty() ? 1 : 0;

            if (found != numPresets)
                state.SkipWithError ("the walk missed files");
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * numPresets);
    }

    void BM_PresetRescan (benchmark::State& state)
    {
        const auto shared = MySharedData::getInstance();   // the library lives as long as this
        ensurePresetFiles();
        clearLibraryPresets();

        NamedProcessor processor (product);
        processor.setAsMasterProcessor (true);
        auto* searcher = processor.getPresetSearcher();
        searcher->rescanNow();   // the entries exist from here on, as after a program's first rescan

        for (auto _ : state)
            if (! searcher->rescanNow() || processor.getPresetNameList().size() != numPresets)
                state.SkipWithError ("the rescan did not list every preset");

        state.SetItemsProcessed ((int64_t) state.iterations() * numPresets);
        processor.stopWorkerThreads();
        clearLibraryPresets();
    }

    void BM_GetFileForPreset (benchmark::State& state)
    {
        const auto shared = MySharedData::getInstance();   // the library lives as long as this
        ensurePresetFiles();
        int i = 0;

        for (auto _ : state)
        {
            const auto name = presetName ((i++ * 7919) % numPresets);

            if (! InternalPlugin::getFileForPreset (product, name).existsAsFile())
                state.SkipWithError ("a preset file was not found");
        }

        state.SetItemsProcessed ((int64_t) state.iterations());
    }

    /** One read of the message thread: its wait for the library lock, in milliseconds. */
    double timedRead()
    {
        const auto before = std::chrono::steady_clock::now();
        {
            const juce::ScopedLock sl (library().getLock());
            benchmark::DoNotOptimize (library().getProductPresets (product).getNumChildren());
        }
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
    }

    void BM_LibraryCompletionAndCleanUp (benchmark::State& state)
    {
        const auto shared = MySharedData::getInstance();   // the library lives as long as this
        ensurePresetFiles();
        double maxWaitMs = 0.0, idleMaxWaitMs = 0.0;

        for (auto _ : state)
        {
            clearLibraryPresets();
            {
                const juce::ScopedLock sl (library().getLock());
                auto tree = library().getProductPresets (product);

                for (int i = 0; i < numPresets; ++i)
                {
                    juce::ValueTree entry ("Preset");
                    entry.setProperty ("name", presetName (i), nullptr);
                    tree.appendChild (entry, nullptr);
                }
            }

            NamedProcessor processor (product);
            processor.setAsMasterProcessor (true);
            auto* searcher = processor.getPresetSearcher();

            const auto start = std::chrono::steady_clock::now();

            if (! searcher->triggerLibraryCompletion())
                state.SkipWithError ("the completion did not start");

            // The message thread's reads meanwhile: each one's wait for the library lock.
            while (searcher->isBusy())
            {
                maxWaitMs = juce::jmax (maxWaitMs, timedRead());
                juce::Thread::yield();
            }

            const auto took = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (std::chrono::duration<double> (took).count());

            // The same reads for as long with no one else taking the lock.
            for (const auto idleEnd = std::chrono::steady_clock::now() + took; std::chrono::steady_clock::now() < idleEnd;)
            {
                idleMaxWaitMs = juce::jmax (idleMaxWaitMs, timedRead());
                juce::Thread::yield();
            }

            if (! searcher->isLibraryCompleted())
                state.SkipWithError ("the completion did not finish");

            {
                const juce::ScopedLock sl (library().getLock());
                const auto tree = library().getProductPresets (product);

                if (tree.getNumChildren() != numPresets || ! tree.getChild (numPresets - 1).hasProperty ("path"))
                    state.SkipWithError ("the completion did not fill every entry");
            }

            processor.stopWorkerThreads();
        }

        clearLibraryPresets();
        state.counters["max_wait_ms"] = maxWaitMs;
        state.counters["idle_max_wait_ms"] = idleMaxWaitMs;
        state.SetItemsProcessed ((int64_t) state.iterations() * numPresets);
    }
}

BENCHMARK (BM_PresetFolderWalk)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetRescan)->Unit (benchmark::kMillisecond);
MORVEL_BENCHMARK_RATIO (BM_PresetRescan, BM_PresetFolderWalk);

BENCHMARK (BM_GetFileForPreset)->Unit (benchmark::kMillisecond);
MORVEL_BENCHMARK_RATIO (BM_GetFileForPreset, BM_PresetFolderWalk);

BENCHMARK (BM_LibraryCompletionAndCleanUp)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
