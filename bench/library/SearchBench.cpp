// The browser's search work: a local search over 10,000 presets (to its end, and how long it takes
// to stop once a newer request arrives; goal well under 50 ms), the merge of a 5,000-record store
// reply on a worker thread (the library's details replaced by a bare lookup), and the message
// thread's share of a burst of results changes: one refresh of the columns (tiles and rows copied
// under the results lock), which should stay well under one 60 Hz frame.

#include <benchmark/benchmark.h>

#include "gui/browser/PackColumn.h"
#include "gui/browser/PresetColumn.h"
#include "gui/look/StyleSheet.h"
#include "library/LocalSearch.h"
#include "library/SearchResults.h"

#include <chrono>
#include <thread>

namespace
{
    struct BareResults : SearchResults
    {
        BareResults()
        {
            packDetails = [] (const juce::String&, int, const Context&) { return juce::ValueTree(); };
            searchPackDetails = [] (const juce::String&, const Context&) { return juce::ValueTree(); };
        }
    };

    juce::ValueTree makePresets (int count)
    {
        juce::ValueTree presets ("presets");

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree p ("preset");
            p.setProperty ("name", "Preset " + juce::String (i), nullptr);
            p.setProperty ("id", i + 1, nullptr);
            p.setProperty ("pack", "Pack " + juce::String (i % 40), nullptr);
            p.setProperty ("tags", "warm,soft,keys", nullptr);
            p.setProperty ("producer", "Producer " + juce::String (i % 7), nullptr);
            presets.appendChild (p, nullptr);
        }

        return presets;
    }

    const SearchResults::Context context { "Morvel", 2 };

    void BM_LocalSearchOf10000Presets (benchmark::State& state)
    {
        const auto presets = makePresets (10000);
        const std::atomic<bool> stop { false };

        for (auto _ : state)
        {
            BareResults results;
            LocalSearch::searchLists (presets, juce::ValueTree ("packs"), {}, results, context, stop);
        }
    }

    void BM_LocalSearchStopsForANewerRequest (benchmark::State& state)
    {
        const auto presets = makePresets (10000);

        for (auto _ : state)
        {
            BareResults results;
            std::atomic<bool> stop { false }, started { false };
            results.onChange = [&] { started = true; };

            std::thread worker ([&] { LocalSearch::searchLists (presets, juce::ValueTree ("packs"), {}, results, context, stop); });

            while (! started.load())
                std::this_thread::yield();

            const auto t0 = std::chrono::steady_clock::now();
            stop = true;
            worker.join();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        }
    }

    juce::Array<SearchResults::Entry> replyEntries (int count)
    {
        juce::Array<SearchResults::Entry> entries;

        for (const auto& p : makePresets (count))
            entries.add ({ p["pack"].toString(), p });

        return entries;
    }

    void BM_MergeOf5000RecordReply (benchmark::State& state)
    {
        const auto entries = replyEntries (5000);

        for (auto _ : state)
        {
            BareResults results;
            results.addPresetResults (entries, true, context);
        }
    }

    void BM_ColumnsRefreshAfterBurst (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        StyleSheet::installAsDefault();
        BareResults results;
        results.addPresetResults (replyEntries ((int) state.range (0)), true, context);

        PackColumn packs;
        PresetColumn rows;
        packs.setSize (200, 400);
        rows.setSize (300, 400);

        for (auto _ : state)
        {
            // What one coalesced update does on the message thread.
            packs.addPacks (results.copyPacks (packs.shownCount));
            rows.setPresets (results.copyPresetsOf (state.range (1) != 0 ? "All" : "Pack 3"));
        }
    }
}

BENCHMARK (BM_LocalSearchOf10000Presets)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LocalSearchStopsForANewerRequest)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MergeOf5000RecordReply)->Unit (benchmark::kMillisecond);
// Second argument: 0 shows one pack's 125 rows, 1 the "All" pack's 5,000 rows (rows reused).
BENCHMARK (BM_ColumnsRefreshAfterBurst)->Args ({ 5000, 0 })->Args ({ 5000, 1 })->Unit (benchmark::kMillisecond);
