// A frame of the synthesiser's scope (640 x 360, soft and translucent) brought to a window's
// pixels with the panels' flattened translucent layer laid over it, at the physical scales of
// 1408, 2723 and 3840 px wide windows (the scope 1076 x 713 in the editor's coordinates): first
// composed whole into a picture of the physical pixels and then laid row by row (what a frame
// cost when the scope's thread composed it), against stretched row by row inside the laying pass.
// Each iteration is one whole frame; compare instructions under callgrind
// (--toggle-collect='*layScopeFrame*').
//
// At the editor's natural size the screen's pixels are the scope's own and twice the frame's, so
// the frame is doubled: composed straight over the background row by row, against drawn doubled
// through a graphics context onto the background (how that picture was made before).

#include <benchmark/benchmark.h>

#include "gui/look/LayeredRow.h"
#include "gui/synth/ScopeFrameComposer.h"
#include "support/RatioReport.h"

namespace
{
    struct ScopeFrameLayingSetup
    {
        explicit ScopeFrameLayingSetup (float scale)
            : layout { { 1076, 713 }, scale, 0xff101418 }
        {
            juce::Graphics g (frame);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.9f), 200.0f, 150.0f,
                                                     juce::Colours::cyan.withAlpha (0.2f), 600.0f, 360.0f, true));
            g.fillAll();

            const auto size = layout.getPhysicalSize();
            layers = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
            juce::Graphics l (layers);
            l.setColour (juce::Colours::darkgrey.withAlpha (0.6f));
            l.fillRect (0, 0, size.x / 3, size.y);
            window = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        }

        ScopeFrameComposer::Layout layout;
        juce::Image frame { juce::Image::ARGB, 640, 360, true, juce::SoftwareImageType() };
        juce::Image layers, window;
    };

    __attribute__ ((noinline)) void layScopeFrameComposedFirst (ScopeFrameLayingSetup& s, ScopeFrameComposer& composer, juce::Image& picture)
    {
        composer.compose (picture, s.layout, { 0, 0, s.layout.size.x, s.layout.size.y }, s.frame);

        const juce::Image::BitmapData below (picture, juce::Image::BitmapData::readOnly), above (s.layers, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (s.window, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < out.height; ++y)
            LayeredRow::compose (reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y)),
                                 reinterpret_cast<const juce::PixelRGB*> (below.getLinePointer (y)),
                                 reinterpret_cast<const juce::PixelARGB*> (above.getLinePointer (y)), out.width);
    }

    __attribute__ ((noinline)) void layScopeFrameStretchedInPass (ScopeFrameLayingSetup& s, ScopeFrameComposer& composer)
    {
        const juce::Image::BitmapData frameData (s.frame, juce::Image::BitmapData::readOnly), above (s.layers, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (s.window, juce::Image::BitmapData::writeOnly);
        composer.beginRows (s.layout, frameData);

        for (int y = 0; y < out.height; ++y)
        {
            const auto rows = composer.rowsAt (y);
            LayeredRow::composeBlended (reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y)), rows.upper, rows.lower, rows.weight,
                                        reinterpret_cast<const juce::PixelARGB*> (above.getLinePointer (y)), out.width);
        }
    }

    void BM_ScopeFrameComposedThenLaid (benchmark::State& state)
    {
        ScopeFrameLayingSetup setup ((float) state.range (0) / 1000.0f);
        ScopeFrameComposer composer;
        juce::Image picture;

        for (auto _ : state)
        {
            layScopeFrameComposedFirst (setup, composer, picture);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * setup.window.getWidth() * setup.window.getHeight());
    }

    void BM_ScopeFrameStretchedWhileLaid (benchmark::State& state)
    {
        ScopeFrameLayingSetup setup ((float) state.range (0) / 1000.0f);
        ScopeFrameComposer composer;

        for (auto _ : state)
        {
            layScopeFrameStretchedInPass (setup, composer);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * setup.window.getWidth() * setup.window.getHeight());
    }

    /** The scope at the editor's natural size and a frame half its size less the border. */
    struct ScopeFrameDoublingSetup
    {
        ScopeFrameDoublingSetup()
        {
            juce::Graphics g (frame);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.9f), 200.0f, 150.0f,
                                                     juce::Colours::cyan.withAlpha (0.2f), 500.0f, 350.0f, true));
            g.fillAll();
        }

        ScopeFrameComposer::Layout layout { { 1076, 713 }, 1.0f, 0xff101418 };
        juce::Image frame { juce::Image::ARGB, 537, 355, true, juce::SoftwareImageType() };
        juce::Image picture { juce::Image::RGB, 1076, 713, false, juce::SoftwareImageType() };
    };

    __attribute__ ((noinline)) void layScopeFrameDoubledThroughAContext (ScopeFrameDoublingSetup& s, PictureDoubler& doubler)
    {
        juce::Graphics g (s.picture);
        g.fillAll (juce::Colour (s.layout.background));
        doubler.draw (g, s.frame, { 1.0f, 1.0f, (float) s.layout.size.x - 2.0f, (float) s.layout.size.y - 2.0f });
    }

    __attribute__ ((noinline)) void layScopeFrameDoubledComposed (ScopeFrameDoublingSetup& s, ScopeFrameComposer& composer)
    {
        composer.compose (s.picture, s.layout, { 0, 0, s.layout.size.x, s.layout.size.y }, s.frame);
    }

    /** Whole frames doubled at the natural size, each laid by lay (setup). */
    template <typename Lay>
    void layDoubledFrames (benchmark::State& state, Lay&& lay)
    {
        ScopeFrameDoublingSetup setup;

        for (auto _ : state)
        {
            lay (setup);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * setup.picture.getWidth() * setup.picture.getHeight());
    }

    void BM_ScopeFrameDoubledThroughAContext (benchmark::State& state)
    {
        PictureDoubler doubler;
        layDoubledFrames (state, [&doubler] (ScopeFrameDoublingSetup& s) { layScopeFrameDoubledThroughAContext (s, doubler); });
    }

    void BM_ScopeFrameDoubledComposed (benchmark::State& state)
    {
        ScopeFrameComposer composer;
        layDoubledFrames (state, [&composer] (ScopeFrameDoublingSetup& s) { layScopeFrameDoubledComposed (s, composer); });
    }

    // Physical pixels per editor pixel, in thousandths: 1408, 2723 and 3840 px wide windows.
    void layingBenchScales (benchmark::internal::Benchmark* b)
    {
        b->Arg (1309)->Arg (2532)->Arg (3569)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (BM_ScopeFrameComposedThenLaid)->Apply (layingBenchScales);
BENCHMARK (BM_ScopeFrameStretchedWhileLaid)->Apply (layingBenchScales);

MORVEL_BENCHMARK_RATIO (BM_ScopeFrameStretchedWhileLaid, BM_ScopeFrameComposedThenLaid);

BENCHMARK (BM_ScopeFrameDoubledThroughAContext)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScopeFrameDoubledComposed)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_ScopeFrameDoubledComposed, BM_ScopeFrameDoubledThroughAContext);
