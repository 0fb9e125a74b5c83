// What one synthesiser voice holds: the heap a voice takes when it is built (its oscillators,
// curves and buffers, its filter), as the allocator counts it. A voice is built on the message
// thread once per voice slot; the figure is its memory, not its speed.

#include <benchmark/benchmark.h>

#include "synth/MorvelVoice.h"
#include "support/MessageLoop.h"

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
    /** Bytes the allocator has handed out and not taken back, mapped blocks included. */
    double voiceMemoryBytesInUse()
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    }
}

/** Builds 16 voices per iteration and reports the heap each one took (counter "bytesPerVoice"). */
static void BM_VoiceMemory (benchmark::State& state)
{
    constexpr int numVoices = 16;
    double bytes = 0.0;
    int builds = 0;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<MorvelVoice>> voices;
        voices.reserve ((size_t) numVoices);

        const auto before = voiceMemoryBytesInUse();

        for (int i = 0; i < numVoices; ++i)
            voices.push_back (std::make_unique<MorvelVoice> (i));

        bytes += (voiceMemoryBytesInUse() - before) / numVoices;
        ++builds;

        state.PauseTiming();
        voices.clear();
        runMessageLoopFor (5);      // the voices' posted listener registrations find them gone
        state.ResumeTiming();
    }

    state.counters["bytesPerVoice"] = builds > 0 ? bytes / builds : 0.0;
}

BENCHMARK (BM_VoiceMemory)->Iterations (5)->Unit (benchmark::kMillisecond);
