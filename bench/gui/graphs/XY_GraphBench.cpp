// One frame of the goniometer (400 new sample pairs on a 400 x 400 picture) and one idle frame of
// an XY graph (nothing to redraw: image 0 copied into image 1, the picture drawn into the
// window's context), each against copying the same 400 x 400 picture with memcpy.

#include <benchmark/benchmark.h>

#include "gui/graphs/Goniometer.h"
#include "support/PictureCopyBaseline.h"
#include "support/RatioReport.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int size = 400;
    constexpr int samplesPerFrame = 400;

    /** A graph whose parameters are never touched: every frame after the first is idle. */
    struct IdleGraph : XY_Graph
    {
        IdleGraph() : XY_Graph (nullptr, -1, -1)
        {
            x.setTouchedFlag (false);
            y.setTouchedFlag (false);
            setParameters (&x, &y);
            setSize (size, size);
        }

        void drawGraph() override
        {
            juce::Graphics g (getBackImage());
            g.setGradientFill (juce::ColourGradient (juce::Colours::skyblue, 0.0f, 0.0f, juce::Colours::darkred, (float) size, (float) size, false));
            g.fillAll();
        }

        MidiParam x { "X", juce::NormalisableRange<float> (0.0f, 1.0f) };
        MidiParam y { "Y", juce::NormalisableRange<float> (0.0f, 1.0f) };
    };

    void BM_CopyPicture400x400 (benchmark::State& state)           { copyPictureFrames (state, size, size); }

    void BM_XY_GraphIdleFrame (benchmark::State& state)
    {
        IdleGraph graph;
        juce::Image window (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
        juce::Graphics g (window);
        graph.paintFrame (g);    // the first frame draws

        for (auto _ : state)
        {
            graph.paintFrame (g);
            benchmark::DoNotOptimize (window.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_GoniometerFrame (benchmark::State& state)
    {
        LockFreeQueue::Ptr left (new LockFreeQueue()), right (new LockFreeQueue());
        Goniometer goniometer (left, right);
        goniometer.setSize (size, size);
        std::vector<float> l (samplesPerFrame), r (samplesPerFrame);
        int frame = 0;

        for (auto _ : state)
        {
            for (int i = 0; i < samplesPerFrame; ++i)
            {
                const auto t = (float) (frame * samplesPerFrame + i);
                l[(size_t) i] = 0.8f * std::sin (0.031f * t);
                r[(size_t) i] = 0.7f * std::sin (0.047f * t);
            }

            left->push (l.data(), samplesPerFrame);
            right->push (r.data(), samplesPerFrame);
            ++frame;

            if (! goniometer.drawFrame())
                state.SkipWithError ("the goniometer drew nothing");

            benchmark::DoNotOptimize (goniometer.getBackImage().getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_CopyPicture400x400)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_XY_GraphIdleFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GoniometerFrame)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_XY_GraphIdleFrame, BM_CopyPicture400x400);
MORVEL_BENCHMARK_RATIO (BM_GoniometerFrame, BM_CopyPicture400x400);
