// The glitch machine's capture view at 720 x 300: one frame with new samples (its envelope rebuilt
// from its own decimated copy and painted) against one RMS pass over a whole two-bar recording at
// 48 kHz and 120 bpm, the way a view reading the capture buffer itself would draw (goal: under 2 ms).
// And the stutter's bar view at the same size: one tick's new columns drawn into its picture and
// the view painted.

#include <benchmark/benchmark.h>

#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/glitch/StutterProcessor.h"
#include "gui/effect_editors/glitch/MeasureViewer.h"
#include "gui/effect_editors/glitch/StutterViewer.h"
#include "support/RatioReport.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int width = 720, height = 300;

    // The baseline touches each sample that it sums once and keeps one root mean square per pixel
    // column, so its cost follows the length of the recording and hardly the width of the view.
    void BM_FullBufferRmsPass720Columns (benchmark::State& state)
    {
        std::vector<float> recording ((size_t) (48000 * 4));

        for (size_t i = 0; i < recording.size(); ++i)
            recording[i] = 0.5f * std::sin ((float) i * 0.01f);

        // Integer division: 192000 samples over 720 columns gives 266 per column, so the pass
        // reads 191520 samples and leaves out the last 480. Rounding up instead would run the last
        // columns past the end of the recording.
        const auto perColumn = (int) recording.size() / width;
        std::vector<float> columns ((size_t) width);

        for (auto _ : state)
        {
            for (int c = 0; c < width; ++c)
            {
                float sum = 0.0f;

                for (int i = 0; i < perColumn; ++i)
                {
                    const auto v = recording[(size_t) (c * perColumn + i)];
                    sum += v * v;
                }

                columns[(size_t) c] = std::sqrt (sum / (float) perColumn);
            }

            benchmark::DoNotOptimize (columns.data());
        }
    }

    void BM_CaptureViewFrame720x300 (benchmark::State& state)
    {
        // Declared before the viewer built on it, so the processor is destroyed after the viewer.
        GlitchProcessor glitch;
        StutterViewer viewer (glitch);
        viewer.setSize (width, height);
        juce::Image window (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        std::vector<float> fresh (64);
        int frame = 0;

        for (auto _ : state)
        {
            // The phase runs on across frames: frame 0 ends at sample 63 and frame 1 starts at 64,
            // so the ring receives one unbroken sine.
            for (size_t i = 0; i < fresh.size(); ++i)
                fresh[i] = 0.5f * std::sin ((float) (frame * 64 + (int) i) * 0.07f);

            auto& ring = viewer.getRing();
            // The last argument is the write index moved on by the block's 64 samples and wrapped
            // at the ring's size: in a ring of 1024, for example, 1000 becomes 40.
            ring.write (fresh.data(), (int) fresh.size(), (ring.getWriteIndex() + (int) fresh.size()) % ring.getSize());
            ++frame;

            const auto path = StutterViewer::buildEnvelope (ring, (float) width, (float) height);
            juce::Graphics g (window);
            g.fillPath (path);
            viewer.paint (g);
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }

    void BM_StutterViewFrame720x300 (benchmark::State& state)
    {
        StutterProcessor stutter;
        MeasureViewer viewer (stutter);
        viewer.setSize (width, height);
        juce::Image window (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        std::vector<float> fresh (64);
        int frame = 0;

        // The size is the divisor of the wrap below. Skipping before the loop makes it run no
        // iterations, so an empty ring never reaches that remainder by zero.
        if (viewer.getRing().getSize() <= 0)
            state.SkipWithError ("the view has no ring");

        for (auto _ : state)
        {
            for (size_t i = 0; i < fresh.size(); ++i)
                fresh[i] = 0.5f * std::sin ((float) (frame * 64 + (int) i) * 0.07f);

            auto& ring = viewer.getRing();
            ring.write (fresh.data(), (int) fresh.size(), (ring.getWriteIndex() + (int) fresh.size()) % ring.getSize());
            ++frame;

            // Runs after the write, so the index it draws up to already includes this frame's 64
            // samples, and before the paint that shows them.
            viewer.drawTo (ring.getWriteIndex());
            juce::Graphics g (window);
            viewer.paint (g);
            benchmark::DoNotOptimize (window.getPixelData());
        }
    }
}

// All three report in microseconds, so the 2 ms goal reads as 2000.
BENCHMARK (BM_FullBufferRmsPass720Columns)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CaptureViewFrame720x300)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StutterViewFrame720x300)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_CaptureViewFrame720x300, BM_FullBufferRmsPass720Columns);
MORVEL_BENCHMARK_RATIO (BM_StutterViewFrame720x300, BM_FullBufferRmsPass720Columns);
