// The spectrum and response pictures: one render pass of the spectrum view at its largest trail
// image (1024 x 1024, 512 bins) against one alpha multiply of an image that size (goal: well under
// the 20 ms period, under 5 ms); the flow filter's response at 500 points (once per drawing of its
// graph); the parametric EQ's combined response at 1,000 points (its graph at full width).

#include <benchmark/benchmark.h>

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "gui/graphs/FFTGraphView.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    /** A tap that always has a fresh frame of a shaped spectrum. */
    struct BenchTap : FFTGraphView::Source
    {
        int getNumReady() override                 { return 4096; }
        int getFFTSize() override                  { return 4096; }
        juce::uint32 getLastProcessTime() override { return juce::Time::getMillisecondCounter(); }

        void readFrame (float* dest, int numBins, bool) override
        {
            ++frame;

            for (int j = 0; j < numBins; ++j)
                dest[j] = 4.0f + 2.0f * std::sin ((float) j * 0.05f + (float) frame * 0.1f);
        }

        int frame = 0;
    };

    void BM_AlphaMultiply1024 (benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, 1024, 1024, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::skyblue);

        for (auto _ : state)
        {
            image.multiplyAllAlphas (0.99f);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }

    void BM_SpectrumPass1024x512Bins (benchmark::State& state)
    {
        FFTGraphView::Settings settings;
        const auto sizes = FFTGraphView::sizesForDisplay (2048, 2048);
        settings.displayWidth = settings.displayHeight = 2048;
        settings.imageWidth = sizes.imageWidth;
        settings.imageHeight = sizes.imageHeight;
        settings.numBins = sizes.numBins;
        settings.trailGradient = FFTGraphView::makeDefaultGradient();
        settings.curveGradient = FFTGraphView::makeDefaultGradient();
        settings.sizeSerial = 1;

        if (sizes.imageWidth != 1024 || sizes.imageHeight != 1024 || sizes.numBins != 512)
            state.SkipWithError ("unexpected sizes");

        FFTGraphView::PassState pass;
        BenchTap tap;
        auto now = juce::Time::getMillisecondCounter();

        for (auto _ : state)
        {
            now += 20;
            benchmark::DoNotOptimize (FFTGraphView::renderPass (pass, settings, tap, now, 0.5f));
        }
    }

    void BM_FlowFilterResponse500Points (benchmark::State& state)
    {
        FlowFilterProcessor filter;
        filter.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;

        {
            const juce::ScopedLock lock (filter.getCallbackLock());
            filter.processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            filter.filter.responseChanged = true;
            filter.refreshResponseCurve (500);
            benchmark::DoNotOptimize (filter.filter.responseCurve.data());
        }
    }

    void BM_ParametricEQResponse1000Points (benchmark::State& state)
    {
        TesselEQAP eq;
        eq.prepareToPlay (48000.0, 512);

        for (auto _ : state)
        {
            for (auto& band : eq.bands)
                band.filter->responseChanged = true;

            eq.computeResponseCurve (1000);
        }
    }
}

BENCHMARK (BM_AlphaMultiply1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SpectrumPass1024x512Bins)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FlowFilterResponse500Points)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ParametricEQResponse1000Points)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_SpectrumPass1024x512Bins, BM_AlphaMultiply1024);
