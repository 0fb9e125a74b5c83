// Cost of re-seeding the look-and-feel (every editor open) and of the edge fade on a 1280 x 720
// component picture (every frame of a faded graph), each against a plain fill of a 1280 x 720
// image (the edge fade also without drawing its result).

#include <benchmark/benchmark.h>

#include "gui/look/EdgeFadeFilter.h"
#include "gui/look/StyleSheet.h"
#include "support/RatioReport.h"

namespace
{
    // Each case builds its images, filter or style sheet before the benchmark loop, so a pass
    // times only the repeated work. The pictures are software ARGB images of one shared size,
    // which keeps the pixel work comparable and in ordinary memory. The plain fill is the
    // yardstick that the ratio lines at the end pair with each of the other three cases.
    constexpr int width = 1280, height = 720;

    juce::Image makePicture()
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::skyblue, 0.0f, 0.0f, juce::Colours::darkred, (float) width, (float) height, false));
        g.fillAll();
        return image;
    }

    void BM_PlainFill1280x720 (benchmark::State& state)
    {
        juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (target);
        juce::uint32 argb = 0xff204060;

        for (auto _ : state)
        {
            // Counting up gives each fill a new colour: 0xff204060, then 0xff204061. The OR keeps
            // alpha at 255 even after the counter wraps past 0xffffffff to 0, so the fill stays
            // opaque and does not turn into a blend.
            g.setColour (juce::Colour (argb++ | 0xff000000));
            g.fillAll();
            benchmark::DoNotOptimize (target.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_SetColourScheme (benchmark::State& state)
    {
        auto sheet = std::make_unique<StyleSheet>();
        const juce::Colour seeds[] = { juce::Colours::skyblue, juce::Colours::darkred, juce::Colours::grey, juce::Colours::seagreen };
        size_t i = 0;

        for (auto _ : state)
        {
            // The mask wraps the index over the four seeds (4 & 3 is 0), which works only while
            // their number is a power of two. Neighbouring seeds differ, so a call never gets the
            // colour of the one before it.
            sheet->setColourScheme (seeds[i++ & 3]);
            benchmark::DoNotOptimize (sheet->getPalette());
            benchmark::ClobberMemory();
        }
    }

    void BM_EdgeFade1280x720 (benchmark::State& state)
    {
        EdgeFadeFilter filter;
        auto source = makePicture();
        juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (target);

        for (auto _ : state)
        {
            filter.applyEffect (source, g, 1.0f, 1.0f);
            benchmark::DoNotOptimize (target.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    /** The fade alone, without drawing the faded picture into the window's context. */
    void BM_EdgeFadeMaskOnly1280x720 (benchmark::State& state)
    {
        EdgeFadeFilter filter;
        auto source = makePicture();
        // Starts as a null image and outlives the passes, so fadeInto is handed the same object
        // each time and storage made in the first pass can serve the later ones.
        juce::Image faded;

        for (auto _ : state)
        {
            filter.fadeInto (source, faded);
            benchmark::DoNotOptimize (faded.getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_PlainFill1280x720)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SetColourScheme)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EdgeFade1280x720)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EdgeFadeMaskOnly1280x720)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_SetColourScheme, BM_PlainFill1280x720);
MORVEL_BENCHMARK_RATIO (BM_EdgeFade1280x720, BM_PlainFill1280x720);
MORVEL_BENCHMARK_RATIO (BM_EdgeFadeMaskOnly1280x720, BM_PlainFill1280x720);
