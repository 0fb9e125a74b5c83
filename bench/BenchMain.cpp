// The benchmark runner: Google Benchmark's console output (medians of repetitions), then the ratios
// the benchmarks declared with MORVEL_BENCHMARK_RATIO (cost relative to a baseline measured in the
// same run). A benchmark that reports an error fails the run.
//
// Unless the command line says otherwise, every benchmark runs five repetitions, interleaved at
// random with the repetitions of the others, so a slow moment of a loaded machine falls on
// different benchmarks rather than on one whole benchmark.

#include <benchmark/benchmark.h>

#include "plugin/ProgramComponents.h"
#include "support/RatioReport.h"
#include "support/TemporaryAppDataRoot.h"
#include "support/VirtualDisplay.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    std::vector<std::pair<std::string, std::string>>& declaredRatios()
    {
        static std::vector<std::pair<std::string, std::string>> ratios;
        return ratios;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    /** "12.3 ns", "4.56 us", ... for a time in seconds. */
    std::string formatTime (double seconds)
    {
        const char* unit = "s";
        auto value = seconds;

        if (seconds < 1.0e-6)       { value = seconds * 1.0e9; unit = "ns"; }
        else if (seconds < 1.0e-3)  { value = seconds * 1.0e6; unit = "us"; }
        else if (seconds < 1.0)     { value = seconds * 1.0e3; unit = "ms"; }

        char text[32];
        std::snprintf (text, sizeof (text), "%.3g %s", value, unit);
        return text;
    }

    //==============================================================================
    /** Prints the medians (or single runs) like the console reporter, keeps every repetition's time
        per iteration by benchmark name and arguments, and remembers the benchmarks that failed.
    */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            std::vector<Run> shown;

            for (const auto& run : runs)
            {
                if (run.error_occurred)
                {
                    failed.push_back (run.benchmark_name() + ": " + run.error_message);
                    shown.push_back (run);
                }
                else if (run.run_type == Run::RT_Iteration)
                {
                    repetitionTimes[keyOf (run)].push_back (run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit));

                    if (run.repetitions <= 1)
                        shown.push_back (run);
                }
                else if (run.aggregate_name == "median" || run.aggregate_name == "cv")
                {
                    if (run.aggregate_name == "median")
                        reportedMedians[keyOf (run)] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);

                    shown.push_back (run);
                }
            }

            if (! shown.empty())
                ConsoleReporter::ReportRuns (shown);
        }

        /** Subject and baseline medians, their ratio, and the range of the ratios of repetitions
            paired by their order.
        */
        void printRatios() const
        {
            if (declaredRatios().empty())
                return;

            std::printf ("\n%-58s %-40s %10s %10s %7s %7s %7s\n",
                         "subject", "baseline", "subject", "baseline", "ratio", "min", "max");

            const auto timesByName = timesOfEveryBenchmark();

            for (const auto& [subject, baseline] : declaredRatios())
            {
                for (const auto& [name, times] : timesByName)
                {
                    if (name.rfind (subject, 0) != 0 || (name.size() > subject.size() && name[subject.size()] != '/'))
                        continue;

                    const auto baselineName = baseline + name.substr (subject.size());
                    const auto base = timesByName.find (baselineName);

                    if (base == timesByName.end())
                        continue;

                    const auto subjectMedian = median (times), baseMedian = median (base->second);

                    if (baseMedian <= 0.0)
                        continue;

                    std::vector<double> paired;

                    for (size_t k = 0; k < std::min (times.size(), base->second.size()); ++k)
                        if (base->second[k] > 0.0)
                            paired.push_back (times[k] / base->second[k]);

                    const auto [low, high] = std::minmax_element (paired.begin(), paired.end());

                    std::printf ("%-58s %-40s %10s %10s %7.2f %7.2f %7.2f\n", name.c_str(), baselineName.c_str(),
                                 formatTime (subjectMedian).c_str(), formatTime (baseMedian).c_str(),
                                 subjectMedian / baseMedian, paired.empty() ? 0.0 : *low, paired.empty() ? 0.0 : *high);
                }
            }
        }

        /** Lists the failures; true when there was none. */
        bool reportFailures() const
        {
            if (failed.empty())
                return true;

            std::fprintf (stderr, "\n%d benchmark run(s) failed:\n", (int) failed.size());

            for (const auto& failure : failed)
                std::fprintf (stderr, "  %s\n", failure.c_str());

            return false;
        }

    private:
        /** Every repetition's time by benchmark; where the repetitions were not reported (the runner
            was asked for aggregates only), the reported median stands in for them.
        */
        std::map<std::string, std::vector<double>> timesOfEveryBenchmark() const
        {
            auto times = repetitionTimes;

            for (const auto& [name, medianTime] : reportedMedians)
                if (times.find (name) == times.end())
                    times[name] = { medianTime };

            return times;
        }

        /** The benchmark's name and arguments, without the run options (repeats, real time, ...). */
        static std::string keyOf (const Run& run)
        {
            const auto& args = run.run_name.args;
            return run.run_name.function_name + (args.empty() ? std::string() : "/" + args);
        }

        std::map<std::string, std::vector<double>> repetitionTimes;
        std::map<std::string, double> reportedMedians;
        std::vector<std::string> failed;
    };

    /** The command line with the runner's defaults added where it does not set them itself. */
    std::vector<char*> withDefaults (int argc, char** argv)
    {
        static const char* const defaults[][2] = {
            { "--benchmark_repetitions", "--benchmark_repetitions=5" },
            { "--benchmark_enable_random_interleaving", "--benchmark_enable_random_interleaving=true" },
            { "--benchmark_min_time", "--benchmark_min_time=0.1" }
        };

        std::vector<char*> args (argv, argv + argc);

        for (const auto& [flag, value] : defaults)
        {
            const auto given = std::any_of (argv + 1, argv + argc, [flag = flag] (const char* a)
            {
                return std::strncmp (a, flag, std::strlen (flag)) == 0;
            });

            if (! given)
                args.push_back (const_cast<char*> (value));
        }

        args.push_back (nullptr);
        return args;
    }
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
    prepareVirtualDisplayForWindows();   // benchmarks of panels on a window run under xvfb-run
    ProgramComponents::install();
    const juce::ScopedJuceInitialiser_GUI juce;

    auto args = withDefaults (argc, argv);
    auto count = (int) args.size() - 1;
    benchmark::Initialize (&count, args.data());

    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return reporter.reportFailures() ? 0 : 1;
}
