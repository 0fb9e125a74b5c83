// What one instance of the instrument costs to make and to let go, as a host pays it for every
// plug-in it inserts (and the host automation tests for each of their cases): the whole
// processor with its voices, their parameters and their modulation, built on the message thread
// and deleted at once. Counter "bytesPerInstance": the heap one instance holds once it is made,
// as the allocator counts it.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

#include <malloc.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace InstanceCreationBenchFile
{
    /** Bytes the allocator has handed out and not taken back, mapped blocks included. */
    double instanceBytesInUse()
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    }

    void BM_InstrumentInstance (benchmark::State& state)
    {
        double bytes = 0.0;
        int builds = 0;

        for (auto _ : state)
        {
            const auto before = instanceBytesInUse();
            std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
            benchmark::DoNotOptimize (instance.get());
            bytes += instanceBytesInUse() - before;
            ++builds;
        }

        state.counters["bytesPerInstance"] = builds > 0 ? bytes / builds : 0.0;

        // Whatever the instances left for the message thread (freed range sets, retired
        // snapshots) goes now, not into the next benchmark's time.
        runMessageLoopFor (50);
    }
}

BENCHMARK (InstanceCreationBenchFile::BM_InstrumentInstance)->Unit (benchmark::kMillisecond);
