// Costs of the editor's frame: a paint of the layout of a 600 x 300 panel that draws its cached
// top-bar backdrop against one that renders the backdrop anew (as after a resize or a window
// move), at 1x and 2x pixel scale.

#include <benchmark/benchmark.h>

#include "framework/processor/InternalPlugin.h"
#include "gui/editor/AP_Layout.h"
#include "gui/look/StyleSheet.h"
#include "support/RatioReport.h"

namespace
{
    struct LayoutPaint
    {
        LayoutPaint()
        {
            StyleSheet::installAsDefault();
            processor.reset (InternalPlugin::createProcessorOfType (43));
            auto* panel = new juce::Component();
            panel->setSize (600, 300);
            layout = std::make_unique<AP_Layout> (panel, processor.get());
        }

        void paint (float scale, bool renderBackdrop)
        {
            const auto w = (int) ((float) layout->getWidth() * scale), h = (int) ((float) layout->getHeight() * scale);

            if (! image.isValid() || image.getWidth() != w)
                image = juce::Image (juce::Image::ARGB, w, h, true);

            if (renderBackdrop)
                layout->backdropDirty = true;

            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            layout->paintEntireComponent (g, false);
        }

        std::unique_ptr<InternalPlugin> processor;
        std::unique_ptr<AP_Layout> layout;
        juce::Image image;
    };

    void paintLayout (benchmark::State& state, bool renderBackdrop)
    {
        LayoutPaint p;
        const auto scale = (float) state.range (0);
        p.paint (scale, true);

        for (auto _ : state)
            p.paint (scale, renderBackdrop);
    }

    void BM_LayoutPaintCachedBackdrop (benchmark::State& state)       { paintLayout (state, false); }
    void BM_LayoutPaintRenderedBackdrop (benchmark::State& state)     { paintLayout (state, true); }
}

BENCHMARK (BM_LayoutPaintCachedBackdrop)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LayoutPaintRenderedBackdrop)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
MORVEL_BENCHMARK_RATIO (BM_LayoutPaintCachedBackdrop, BM_LayoutPaintRenderedBackdrop);
