// The spectrum and response pictures: one render pass of the spectrum view at its largest trail
// image (1024 x 1024, 512 bins, the tap kept active) against one alpha multiply of an image that
// size (goal: well under the 20 ms period, under 5 ms), and the trail's fade and drift as two image
// operations against one pass; the flow filter's response at 500 points (once per drawing of its
// graph); the parametric EQ's combined response at 1,000 points (its graph at full width).

#include <benchmark/benchmark.h>

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "gui/graphs/FFTGraphView.h"
#include "gui/graphs/PictureFade.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    /** A tap that always has a fresh frame of a shaped spectrum. */
    struct BenchTap : FFTGraphView::Source
    {
        int getNumReady() override                 { return 4096; }
        int getFFTSize() override                  { return 4096; }
        juce::uint32 getLastProcessTime() override { return lastProcessTime; }

        void readFrame (float* dest, int numBins, bool) override
        {
            ++frame;

            for (int j = 0; j < numBins; ++j)
                dest[j] = 4.0f + 2.0f * std::sin ((float) j * 0.05f + (float) frame * 0.1f);
        }

        int frame = 0;
        juce::uint32 lastProcessTime = 0;   // the pass's clock: the tap stays active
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
            tap.lastProcessTime = now - 5;

            if (! FFTGraphView::renderPass (pass, settings, tap, now, 0.5f))
                state.SkipWithError ("a pass drew nothing");
        }
    }

    /** The trail's fade and drift at the largest trail image, as two image operations... */
    void BM_TrailFadeThenMove1024 (benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, 1024, 1024, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::skyblue);

        for (auto _ : state)
        {
            image.multiplyAllAlphas (0.99f);
            image.moveImageSection (5, 0, 0, 5, 1019, 1019);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }

    /** ... and in one pass over the pixels. */
    void BM_TrailFadeAndDriftOnePass1024 (benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, 1024, 1024, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::skyblue);

        for (auto _ : state)
        {
            fadeAndDriftPicture (image, 0.99f, 5);
            benchmark::DoNotOptimize (image.getPixelData());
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
BENCHMARK (BM_TrailFadeThenMove1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TrailFadeAndDriftOnePass1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FlowFilterResponse500Points)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ParametricEQResponse1000Points)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_SpectrumPass1024x512Bins, BM_AlphaMultiply1024);
MORVEL_BENCHMARK_RATIO (BM_TrailFadeAndDriftOnePass1024, BM_TrailFadeThenMove1024);
