// Frames of the dynamics editors fed at 40 frames a second, at their natural sizes: the
// compressor's panel in its response view (715 x 520) and the curve dynamics' panel (700 x 450),
// each frame taking one frame's worth of history points and level pairs and painting the whole
// panel (every child, as a full-window repaint would). And the curve view's per-frame scatter fade
// (700 x 450) against one copy of an image of that size.

#include <benchmark/benchmark.h>

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/effect_editors/dynamics/CompressorUI.h"
#include "gui/effect_editors/vorlane/VorlaneUI.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    template <typename Push>
    void feed (int n, int& t, Push&& push)
    {
        for (int i = 0; i < n; ++i, ++t)
        {
            const auto in = -30.0f + 18.0f * std::sin ((float) t * 0.03f);
            const auto out = in > -24.0f ? -24.0f + (in + 24.0f) * 0.3f : in;
            push (in, out);
        }
    }

    void BM_CompressorUIResponseFrame (benchmark::State& state)
    {
        CompressorProcessor compressor;
        compressor.settingsTree.setProperty ("viewRespOpts", true, nullptr);
        CompressorUI ui (compressor);
        ui.applyControls();
        juce::Image window (juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (window);
        int t = 0;

        for (auto _ : state)
        {
            feed (5, t, [&] (float in, float out)
            {
                compressor.inputHistoryQueue->pushValue (in);
                compressor.outputHistoryQueue->pushValue (out);
                compressor.gainHistoryQueue->pushValue (out - in);
                compressor.inputLevelQueue->pushValue (juce::Decibels::decibelsToGain (in));
                compressor.outputLevelQueue->pushValue (juce::Decibels::decibelsToGain (out));
            });
            ui.historyGraph.scrollHistory();
            ui.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }

    void BM_VorlaneUIFrame (benchmark::State& state)
    {
        VorlaneAP processor;
        VorlaneUI ui (processor);
        ui.applyUpdate();
        juce::Image window (juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (window);
        int t = 0;

        for (auto _ : state)
        {
            feed (10, t, [&] (float in, float out)
            {
                processor.inputHistory->pushValue (in);
                processor.outputHistory->pushValue (out);
                processor.gainHistory->pushValue (out - in);
                processor.inputLevels->pushValue (juce::Decibels::decibelsToGain (in));
                processor.outputLevels->pushValue (juce::Decibels::decibelsToGain (out));
            });
            ui.historyGraph.scrollHistory();
            ui.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }

    void BM_CurveScatterFade700x450 (benchmark::State& state)
    {
        VorlaneAP processor;
        CurveGraph graph (processor);
        graph.setSize (700, 450);
        juce::Image window (juce::Image::ARGB, 700, 450, true, juce::SoftwareImageType());
        juce::Graphics g (window);

        for (auto _ : state)
        {
            graph.paint (g);   // no pairs waiting: the frame is the fade and the strips
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }

    void BM_ImageCopy700x450 (benchmark::State& state)
    {
        juce::Image source (juce::Image::ARGB, 700, 450, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            auto copy = source.createCopy();
            benchmark::DoNotOptimize (copy.getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_CompressorUIResponseFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VorlaneUIFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CurveScatterFade700x450)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ImageCopy700x450)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_CurveScatterFade700x450, BM_ImageCopy700x450);
