// Throughput of the display queue against a plain memcpy of the same amount of data.

#include <benchmark/benchmark.h>

#include "core/dsp/LockFreeQueue.h"
#include "support/RatioReport.h"

#include <cstring>
#include <vector>

namespace
{
    void BM_MemcpyBaseline (benchmark::State& state)
    {
        const auto n = (size_t) state.range (0);
        std::vector<float> source (n, 0.5f), staging (n), dest (n);

        for (auto _ : state)
        {
            // Two copies through a staging buffer, standing for the queue's push and its read.
            std::memcpy (staging.data(), source.data(), n * sizeof (float));
            std::memcpy (dest.data(), staging.data(), n * sizeof (float));
            benchmark::DoNotOptimize (dest.data());
            benchmark::ClobberMemory();
        }

        // Counts n floats per iteration, though each is copied twice, so the rate compares
        // directly with the queue's.
        state.SetItemsProcessed ((int64_t) (state.iterations() * (int64_t) n));
    }

    void BM_LockFreeQueuePushRead (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        std::vector<float> source ((size_t) n, 0.5f), dest ((size_t) n);
        LockFreeQueue queue;
        // One slot more than a block; each iteration reads back what it pushed, so at most n
        // values are pending.
        queue.setSize (n + 1);

        for (auto _ : state)
        {
            // Push and read run in turn on one thread, so the figure holds no cost of contention
            // between a writer and a reader.
            queue.push (source.data(), n);
            queue.read (dest.data(), n);
            benchmark::DoNotOptimize (dest.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) (state.iterations() * (int64_t) n));
    }

    void BM_LockFreeQueuePushValue (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        std::vector<float> dest ((size_t) n);
        LockFreeQueue queue;
        queue.setSize (n + 1);

        for (auto _ : state)
        {
            // Only the writing side goes value by value; the read is still one block, so the gap
            // to the benchmark above is the price of single pushes.
            for (int i = 0; i < n; ++i)
                queue.pushValue ((float) i);

            queue.read (dest.data(), n);
            benchmark::DoNotOptimize (dest.data());
        }

        state.SetItemsProcessed ((int64_t) (state.iterations() * (int64_t) n));
    }
}

// Equal sizes let the ratios match by suffix: BM_LockFreeQueuePushRead/512 is divided by
// BM_MemcpyBaseline/512.
BENCHMARK (BM_MemcpyBaseline)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_LockFreeQueuePushRead)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_LockFreeQueuePushValue)->Arg (64)->Arg (512)->Arg (4096);

MORVEL_BENCHMARK_RATIO (BM_LockFreeQueuePushRead, BM_MemcpyBaseline);
MORVEL_BENCHMARK_RATIO (BM_LockFreeQueuePushValue, BM_MemcpyBaseline);
