// The benchmark runner: Google Benchmark's console output, then the ratios the benchmarks declared
// with MORVEL_BENCHMARK_RATIO (cost relative to a baseline measured in the same run).

#include <benchmark/benchmark.h>

#include "support/RatioReport.h"
#include "support/TemporaryAppDataRoot.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace
{
    std::vector<std::pair<std::string, std::string>>& declaredRatios()
    {
        static std::vector<std::pair<std::string, std::string>> ratios;
        return ratios;
    }

    /** Prints like the console reporter and remembers each run's time per iteration. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    timePerIteration[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
        }

        void printRatios() const
        {
            if (declaredRatios().empty())
                return;

            std::printf ("\n%-56s %-40s %8s\n", "subject", "baseline", "ratio");

            for (const auto& [subject, baseline] : declaredRatios())
            {
                for (const auto& [name, time] : timePerIteration)
                {
                    if (name.rfind (subject, 0) != 0 || (name.size() > subject.size() && name[subject.size()] != '/'))
                        continue;

                    const auto arguments = name.substr (subject.size());
                    const auto base = timePerIteration.find (baseline + arguments);

                    if (base != timePerIteration.end() && base->second > 0.0)
                        std::printf ("%-56s %-40s %8.2f\n", name.c_str(), (baseline + arguments).c_str(), time / base->second);
                }
            }
        }

    private:
        std::map<std::string, double> timePerIteration;
    };
}

bool registerBenchmarkRatio (const std::string& subject, const std::string& baseline)
{
    declaredRatios().emplace_back (subject, baseline);
    return true;
}

int main (int argc, char** argv)
{
    // Benchmarks never touch the real user's folders either.
    const TemporaryAppDataRoot appData;
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
