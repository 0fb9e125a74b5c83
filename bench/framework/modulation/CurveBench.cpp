// Curve evaluation per sample with 2 and 32 points, quiet and while an editor thread keeps moving
// points; against a plain linear interpolation between two points.

#include <benchmark/benchmark.h>

#include "framework/modulation/Curve.h"
#include "support/RatioReport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    constexpr int samplesPerIteration = 256;

    // Spaces the points evenly over 0 to 1 and pushes them alternately above and below the
    // diagonal by wobble. Needs count >= 2, since count - 1 is the divisor. Two points with wobble
    // 0.1 give (0, 0.1) and (1, 0.9).
    std::vector<CurvePoint> pointsFor (int count, float wobble)
    {
        std::vector<CurvePoint> points;

        for (int i = 0; i < count; ++i)
        {
            CurvePoint p;
            p.x = (float) i / (float) (count - 1);
            // The limit matters near the ends: with 32 points and wobble 0.1, point 1 would be at
            // about -0.07 and becomes 0, and point 30 at about 1.07 becomes 1.
            p.y = juce::jlimit (0.0f, 1.0f, p.x + wobble * (i % 2 == 0 ? 1.0f : -1.0f));
            p.bend = 0.3f;
            points.push_back (p);
        }

        return points;
    }

    void evaluateBlock (benchmark::State& state, Curve& curve)
    {
        float sum = 0.0f;

        for (auto _ : state)
        {
            // One reader serves all 256 positions, so the cost of obtaining it is spread over the
            // block. Positions run from 0 to 255/256 and never reach 1.
            const auto reader = curve.read();

            for (int i = 0; i < samplesPerIteration; ++i)
                sum += reader.evaluate ((float) i / (float) samplesPerIteration);

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * samplesPerIteration);
    }

    void BM_CurveEvaluate (benchmark::State& state)
    {
        Curve curve;
        curve.setPoints (pointsFor ((int) state.range (0), 0.1f));
        evaluateBlock (state, curve);
    }

    void BM_CurveEvaluateWhileEditing (benchmark::State& state)
    {
        Curve curve;
        const auto count = (int) state.range (0);
        curve.setPoints (pointsFor (count, 0.1f));

        std::atomic<bool> stop { false };
        std::thread editor ([&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                // The wobble steps through 0 to 0.19 and starts again, so two successive calls
                // never ask for the same wobble.
                curve.setPoints (pointsFor (count, (float) (i % 20) * 0.01f));
                std::this_thread::yield();
            }
        });

        evaluateBlock (state, curve);

        // The flag has to be set before the join, or the editor's loop would never end. Joining
        // here also keeps curve alive for as long as the thread uses it.
        stop = true;
        editor.join();
    }

    void BM_LinearInterpolationBaseline (benchmark::State& state)
    {
        float sum = 0.0f;
        // These are the end heights that pointsFor gives a two-point curve with wobble 0.1, here
        // joined by a straight line without any bend.
        const float y0 = 0.1f, y1 = 0.9f;

        for (auto _ : state)
        {
            for (int i = 0; i < samplesPerIteration; ++i)
            {
                const auto x = (float) i / (float) samplesPerIteration;
                sum += y0 + (y1 - y0) * x;
            }

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * samplesPerIteration);
    }
}

BENCHMARK (BM_CurveEvaluate)->Arg (2)->Arg (32);
BENCHMARK (BM_CurveEvaluateWhileEditing)->Arg (2)->Arg (32);
// The baseline does not read its argument; 2 and 32 only give it runs under the same arguments as
// the curve benchmarks.
BENCHMARK (BM_LinearInterpolationBaseline)->Arg (2)->Arg (32);

MORVEL_BENCHMARK_RATIO (BM_CurveEvaluate, BM_LinearInterpolationBaseline);
MORVEL_BENCHMARK_RATIO (BM_CurveEvaluateWhileEditing, BM_CurveEvaluate);
