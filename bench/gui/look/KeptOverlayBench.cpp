// The editor layout's see-through overlay blended over one held-note frame's repaint (the scope,
// the LFO and envelope graphs) less the pixels the panels' kept layers carry, at the physical
// scales of a 2723 px and a 3840 px wide window: through JUCE's software renderer (which cuts
// the clip's gaps out of an edge table the size of the repainted area first) and through the
// windows' own renderer, which blends the clip's rectangles row by row.

#include <benchmark/benchmark.h>

#include "gui/look/KeptPainting.h"
#include "support/WindowRenderer.h"

#include <memory>

namespace
{
    constexpr int editorWidth = 1400, editorHeight = 980;

    juce::Rectangle<int> physical (juce::Rectangle<int> r, float scale)
    {
        return (r.toFloat() * scale).getSmallestIntegerContainer();
    }

    void drawOverlayExceptCarried (benchmark::State& state)
    {
        const auto ours = state.range (0) != 0;
        const auto scale = (float) state.range (1) / 1000.0f;

        KeptPainting overlay (false);
        overlay.bringUpToDate (scale, editorWidth, editorHeight, 1, { editorWidth, editorHeight }, [] (juce::Graphics& g)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.01f), 700.0f, 400.0f,
                                                     juce::Colours::navy.withAlpha (0.3f), 1400.0f, 980.0f, true));
            g.fillAll();
        });

        // What a held note repaints, and the panels whose kept layers carry the overlay.
        const juce::Rectangle<int> repainted[] = { { 330, 50, 440, 400 }, { 140, 480, 240, 110 }, { 390, 480, 240, 110 }, { 645, 480, 240, 110 } };
        const juce::Rectangle<int> panels[] = { { 10, 60, 310, 130 }, { 10, 195, 310, 130 }, { 10, 330, 310, 130 },
                                                { 770, 60, 75, 390 }, { 850, 60, 75, 390 }, { 930, 60, 75, 390 }, { 1010, 60, 75, 390 },
                                                { 10, 462, 120, 150 }, { 135, 462, 245, 150 }, { 385, 462, 250, 150 }, { 640, 462, 250, 150 },
                                                { 905, 462, 180, 150 }, { 10, 620, 1380, 150 }, { 330, 300, 440, 40 } };

        juce::RectangleList<int> repaint, carried;

        for (const auto& r : repainted)
            repaint.add (physical (r, scale));

        for (const auto& r : panels)
            carried.add (physical (r, scale));

        juce::Image window (juce::Image::ARGB, (int) std::ceil ((float) editorWidth * scale), (int) std::ceil ((float) editorHeight * scale),
                            true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            const auto renderer = makeWindowRenderer (ours, window, repaint);

            juce::Graphics g (*renderer);
            g.addTransform (juce::AffineTransform::scale (scale));
            overlay.drawExcept (g, carried);
            benchmark::ClobberMemory();
        }

        state.counters["pixels_blended_per_draw"] = (double) overlay.getPixelsBlended() / (double) state.iterations();
    }
}

// Arguments: the renderer (0 JUCE's, 1 the windows' own), the physical scale in thousandths.
BENCHMARK (drawOverlayExceptCarried)->Name ("BM_KeptOverlayDrawnExceptCarried")
    ->Args ({ 0, 1945 })->Args ({ 1, 1945 })->Args ({ 0, 2743 })->Args ({ 1, 2743 })->Unit (benchmark::kMicrosecond);
