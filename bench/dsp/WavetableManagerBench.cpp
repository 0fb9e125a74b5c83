// Wavetable manager costs: one built-in table render (background thread work) against copying the
// finished grid, and the table look-ups an oscillator makes, against a plain atomic load.

#include <benchmark/benchmark.h>

#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    std::shared_ptr<WavetableManager> managerWithSquare()
    {
        auto manager = WavetableManager::getInstance();
        manager->startWhenSafe();
        manager->requestTable (4);

        // The render thread is started from the message loop, so run it while waiting.
        runMessageLoopUntil ([&manager] { return manager->getAlgorithmicTable (4) != nullptr; }, 120000);

        return manager;
    }
}

/** Baseline: copying one built-in grid (11 x 65 x 2048 floats, 5.86 MB). */
static void BM_WavetableGridCopyBaseline (benchmark::State& state)
{
    const WavetableGrid source (WavetableManager::numAlgorithmicFrames);
    std::vector<float> copy (source.data.size());

    for (auto _ : state)
    {
        std::memcpy (copy.data(), source.data.data(), copy.size() * sizeof (float));
        benchmark::DoNotOptimize (copy.data());
    }
}
BENCHMARK (BM_WavetableGridCopyBaseline)->Unit (benchmark::kMillisecond);

/** One built-in table: 65 frames shaped and cleaned, 650 band-limited frames (715 FFT pairs). */
static void BM_WavetableRenderAlgorithmicTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (WavetableManager::renderAlgorithmicTable ((int) state.range (0)));
}
BENCHMARK (BM_WavetableRenderAlgorithmicTable)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);

//==============================================================================
/** Baseline: one acquire load of an atomic pointer. */
static void BM_WavetableLookupBaselineAtomicLoad (benchmark::State& state)
{
    int target = 0;
    std::atomic<int*> pointer { &target };

    for (auto _ : state)
        benchmark::DoNotOptimize (pointer.load (std::memory_order_acquire));
}
BENCHMARK (BM_WavetableLookupBaselineAtomicLoad);

/** The audio thread's look-up of a built-in table: lock-free, no reference counting. */
static void BM_WavetableGetAlgorithmicTable (benchmark::State& state)
{
    const auto manager = managerWithSquare();

    for (auto _ : state)
        benchmark::DoNotOptimize (manager->getAlgorithmicTable (4));
}
BENCHMARK (BM_WavetableGetAlgorithmicTable);

/** The general look-up by name: read lock, map search, shared pointer copy. */
static void BM_WavetableGetTableByName (benchmark::State& state)
{
    const auto manager = managerWithSquare();
    const auto name = WavetableManager::algorithmicName (4);

    for (auto _ : state)
        benchmark::DoNotOptimize (manager->getTable (name));
}
BENCHMARK (BM_WavetableGetTableByName);
