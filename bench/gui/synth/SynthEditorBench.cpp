// Cost of one drawing pass of the synthesiser's scope at its largest image (640 x 360), against
// one copy of an image of that size, of one paint of the scope at the editor's natural size, and of the waveform picker's five pictures at a width of 200
// on the message thread (the path it takes while the generator is idle).

#include <benchmark/benchmark.h>

#include "gui/editor/WaveformComboBox.h"
#include "gui/graphs/PictureWarp.h"
#include "gui/synth/SynthOscScope.h"
#include "support/RatioReport.h"
#include "synth/MorvelAP.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    constexpr int imageWidth = 640, imageHeight = 360;

    void BM_ImageCopy640x360 (benchmark::State& state)
    {
        juce::Image source (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            auto copy = source.createCopy();
            benchmark::DoNotOptimize (copy.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_ScopePass640x360 (benchmark::State& state)
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        SynthOscScope scope (synth.get());
        scope.setSize (2 * imageWidth, 2 * imageHeight);

        auto queue = synth->outNode.getMeterQueue (0);
        std::array<float, 32> values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0.5f * std::sin ((float) i * 0.4f);

        for (auto _ : state)
        {
            queue->push (values.data(), (int) values.size());
            benchmark::DoNotOptimize (scope.drawPass());
        }
    }

    /** The scope's afterglow step on its largest frame (a zoom of 5 % with a small turn): the
        renderer's three steps (move, transformed draw, fill), or one pass, eight pixels at a time
        (arg 1) or pixel by pixel (arg 0).
    */
    struct AfterglowStep
    {
        AfterglowStep()
        {
            juce::Random random (5);

            for (auto* image : { &target, &frame })
                for (int y = 0; y < imageHeight; ++y)
                    for (int x = 0; x < imageWidth; ++x)
                        image->setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (0.99f));
        }

        juce::Image target { juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType() };
        juce::Image frame { juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType() };
        const juce::AffineTransform transform = juce::AffineTransform::scale (1.05f, 1.05f, 330.0f, 175.0f).rotated (0.004f, 310.0f, 190.0f);
        const juce::Colour fade = juce::Colour (0xff101418).withAlpha (0.13f);
    };

    void BM_ScopeAfterglowInSteps640x360 (benchmark::State& state)
    {
        AfterglowStep step;

        for (auto _ : state)
        {
            PictureWarp::drawInSteps (step.target, step.frame, step.transform, -1, -1, step.fade);
            benchmark::ClobberMemory();
        }
    }

    void BM_ScopeAfterglowInOnePass640x360 (benchmark::State& state)
    {
        AfterglowStep step;

        for (auto _ : state)
        {
            PictureWarp::moveDrawAndFade (step.target, step.frame, step.transform, -1, -1, step.fade, state.range (0) != 0);
            benchmark::ClobberMemory();
        }
    }

    // The message thread's share: one paint of the scope at the editor's natural size (its
    // 539 x 357 frame drawn up to 1078 x 715), to hold against the 5 ms a frame may take.
    void BM_ScopePaint1078x715 (benchmark::State& state)
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        SynthOscScope scope (synth.get());
        scope.setSize (1078, 715);

        auto queue = synth->outNode.getMeterQueue (0);
        std::array<float, 32> values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0.5f * std::sin ((float) i * 0.4f);

        for (int i = 0; i < 4; ++i)
        {
            queue->push (values.data(), (int) values.size());
            scope.drawPass();
        }

        juce::Image target (juce::Image::ARGB, 1078, 715, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (target);
            scope.paint (g);
            benchmark::DoNotOptimize (target.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_PickerPreviewsWidth200 (benchmark::State& state)
    {
        WaveGenerator generator;
        WaveformComboBox::computePreviews (&generator, 200, 60);   // tables built

        for (auto _ : state)
        {
            auto previews = WaveformComboBox::computePreviews (&generator, 200, 60);
            benchmark::DoNotOptimize (previews[0].getBounds());
        }
    }
}

BENCHMARK (BM_ImageCopy640x360)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScopePass640x360)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScopeAfterglowInSteps640x360)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScopeAfterglowInOnePass640x360)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScopePaint1078x715)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PickerPreviewsWidth200)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_ScopePass640x360, BM_ImageCopy640x360);
