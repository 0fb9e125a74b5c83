// The parametric EQ's graph at 1280 x 720 with all ten bands in use:
// - a frame with no band changed (the picture redrawn because the spectra moved, no response
//   recomputed), goal under 8 ms;
// - a frame while a band is dragged (its response and the total recomputed), goal under 16 ms;
// and one spectrum view's draw of its published picture at 1280 x 720 (goal under 2 ms), each
// against one copy of a 1280 x 720 picture.

#include <benchmark/benchmark.h>

#include "effects/processors/eq/TesselEQAP.h"
#include "gui/graphs/FFTGraphView.h"
#include "gui/graphs/ParaFreqGraph.h"
#include "support/MessageLoop.h"
#include "support/PictureCopyBaseline.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    constexpr int width = 1280, height = 720;

    /** An equaliser with its ten bands in use, spread over the spectrum. */
    struct TenBands
    {
        TenBands()
        {
            eq.prepareToPlay (48000.0, 512);

            for (int b = 0; b < TesselEQAP::numBands; ++b)
            {
                eq.setSelectedBand (b);
                eq.params[2 + 4 * b]->setNormalisedValue (0.05f + 0.09f * (float) b, true, 0.0f);
                eq.params[3 + 4 * b]->setNormalisedValue (0.3f + 0.04f * (float) b, true, 0.0f);
            }

            eq.computeResponseCurve (width);
        }

        TesselEQAP eq;
    };

    void BM_CopyPicture1280x720Eq (benchmark::State& state)        { copyPictureFrames (state, width, height); }

    void eqGraphFrames (benchmark::State& state, bool dragging)
    {
        TenBands bands;
        ParaFreqGraph graph (&bands.eq);
        graph.setSize (width, height);
        juce::Image window (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (window);
        graph.paintFrame (g);
        int frame = 0;

        for (auto _ : state)
        {
            if (dragging)
            {
                // The dragged band moves every frame: its response and the total are recomputed.
                auto* frequency = bands.eq.params[2 + 4 * 4];
                frequency->setNormalisedValue (0.4f + 0.1f * std::sin ((float) ++frame * 0.1f), true, 0.0f);
                bands.eq.bands[4].filter->responseChanged = true;
            }

            graph.requestPicture();   // the spectra moved
            graph.paintFrame (g);
            benchmark::DoNotOptimize (window.getPixelData());
            benchmark::ClobberMemory();
        }

        if (bands.eq.getResponseComputations() == 0)
            state.SkipWithError ("no response was computed");
    }

    void BM_EQGraphFrame1280x720 (benchmark::State& state)          { eqGraphFrames (state, false); }
    void BM_EQGraphDragFrame1280x720 (benchmark::State& state)      { eqGraphFrames (state, true); }

    /** A tap with a fresh shaped spectrum whenever asked. */
    struct ShapedTap : FFTGraphView::Source
    {
        int getNumReady() override                 { return 4096; }
        int getFFTSize() override                  { return 4096; }
        juce::uint32 getLastProcessTime() override { return juce::Time::getMillisecondCounter(); }

        void readFrame (float* dest, int numBins, bool) override
        {
            for (int j = 0; j < numBins; ++j)
                dest[j] = 4.0f + 2.0f * std::sin ((float) j * 0.05f);
        }
    };

    void BM_SpectrumDraw1280x720 (benchmark::State& state)
    {
        FFTGraphView view (std::make_unique<ShapedTap>());
        view.setDisplaySize (width, height);

        if (! runMessageLoopUntil ([&view] { return view.getPublishCount() > 2 && view.hasPublishedImage(); }, 10000))
            state.SkipWithError ("the view published no picture");

        juce::Image window (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (window);

        for (auto _ : state)
        {
            view.draw (g);
            benchmark::DoNotOptimize (window.getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_CopyPicture1280x720Eq)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EQGraphFrame1280x720)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EQGraphDragFrame1280x720)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrumDraw1280x720)->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_EQGraphFrame1280x720, BM_CopyPicture1280x720Eq);
MORVEL_BENCHMARK_RATIO (BM_EQGraphDragFrame1280x720, BM_CopyPicture1280x720Eq);
MORVEL_BENCHMARK_RATIO (BM_SpectrumDraw1280x720, BM_CopyPicture1280x720Eq);
