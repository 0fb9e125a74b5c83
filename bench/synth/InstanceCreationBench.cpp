// What one instance of the instrument costs to make and to let go, as a host pays it for every
// plug-in it inserts (and the host automation tests for each of their cases): the whole
// processor with its voices, their parameters and their modulation, built on the message thread
// and deleted at once.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace InstanceCreationBenchFile
{
    void BM_InstrumentInstance (benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessor> instance (createPluginFilter());
            benchmark::DoNotOptimize (instance.get());
        }

        // Whatever the instances left for the message thread (freed range sets, retired
        // snapshots) goes now, not into the next benchmark's time.
        runMessageLoopFor (50);
    }
}

BENCHMARK (InstanceCreationBenchFile::BM_InstrumentInstance)->Unit (benchmark::kMillisecond);
