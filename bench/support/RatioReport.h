#pragma once

#include <string>

/** Declares that every run of `subject` is to be compared with the run of `baseline` that has the
    same arguments: after all benchmarks have run, the runner prints, per pair, both medians of
    the repetitions (absolute times), the ratio of the medians, and the lowest and highest ratio of
    repetitions paired in their order.

        MORVEL_BENCHMARK_RATIO (BM_LockFreeQueuePushRead, BM_MemcpyBaseline);
*/
bool registerBenchmarkRatio (const std::string& subject, const std::string& baseline);

#define MORVEL_BENCHMARK_RATIO(subject, baseline) \
    [[maybe_unused]] static const bool subject##_vs_##baseline = registerBenchmarkRatio (#subject, #baseline)
