// The synthesiser scope's frame (640 x 360, soft and translucent) brought up to the screen's
// pixels of a grown editor, the way the scope composes its kept picture: JUCE's bilinear scaled
// draw over the background against the PictureStretcher, at the physical scales of a 1408 px
// and a 2723 px wide window (the scope 1076 x 713 in the editor's coordinates).

#include <benchmark/benchmark.h>

#include "gui/look/PictureStretcher.h"
#include "support/RatioReport.h"

namespace
{
    const juce::Colour stretchBenchBackground (0xff101418);

    juce::Image makeStretchBenchFrame()
    {
        juce::Image frame (juce::Image::ARGB, 640, 360, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.9f), 200.0f, 150.0f,
                                                 juce::Colours::cyan.withAlpha (0.2f), 600.0f, 360.0f, true));
        g.fillAll();
        return frame;
    }

    template <typename Compose>
    void composeScopeFrame (benchmark::State& state, Compose&& compose)
    {
        const auto frame = makeStretchBenchFrame();
        const auto scale = (float) state.range (0) / 1000.0f;
        constexpr float w = 1076.0f, h = 713.0f;
        juce::Image kept (juce::Image::RGB, (int) std::ceil (w * scale), (int) std::ceil (h * scale), true, juce::SoftwareImageType());
        const juce::Rectangle<float> area (1.0f, 1.0f, w - 2.0f, h - 2.0f);

        for (auto _ : state)
        {
            juce::Graphics g (kept);
            g.addTransform (juce::AffineTransform::scale (scale));
            compose (g, frame, area);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * kept.getWidth() * kept.getHeight());
    }

    void BM_ScopeFrameScaledDraw (benchmark::State& state)
    {
        composeScopeFrame (state, [] (juce::Graphics& g, const juce::Image& frame, juce::Rectangle<float> area)
        {
            g.fillAll (stretchBenchBackground);
            g.drawImage (frame, area);
        });
    }

    void BM_ScopeFrameStretched (benchmark::State& state)
    {
        PictureStretcher stretcher;

        composeScopeFrame (state, [&stretcher] (juce::Graphics& g, const juce::Image& frame, juce::Rectangle<float> area)
        {
            {
                const juce::Graphics::ScopedSaveState saved (g);
                g.excludeClipRegion (area.toNearestInt().reduced (1));
                g.fillAll (stretchBenchBackground);
            }

            stretcher.draw (g, frame, area, stretchBenchBackground);
        });
    }

    // Physical pixels per editor pixel, in thousandths: 1408 and 2723 px wide windows.
    void stretchBenchScales (benchmark::internal::Benchmark* b)
    {
        b->Arg (1309)->Arg (2532)->Iterations (20)->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (BM_ScopeFrameScaledDraw)->Apply (stretchBenchScales);
BENCHMARK (BM_ScopeFrameStretched)->Apply (stretchBenchScales);

MORVEL_BENCHMARK_RATIO (BM_ScopeFrameStretched, BM_ScopeFrameScaledDraw);
