// The analysis displays' frames, each against copying a picture of the same size with memcpy:
// - one frame of the circle scope at 1280 x 720 (the feedback drawn through its transform with
//   high resampling quality, the trace, the vignette), which must stay under 10 ms;
// - one frame of the oscilloscope 2000 pixels wide (a ring of 1024 samples, the afterglow fade);
// - the spectrogram catching up with 100 new frames into a 720-row picture, written row by row
//   through the bitmap data, against the same columns written pixel by pixel with setPixelAt.

#include <benchmark/benchmark.h>

#include "gui/effect_editors/modulation/CircleScope.h"
#include "gui/graphs/OscScope.h"
#include "gui/graphs/Spectrogram.h"
#include "support/PictureCopyBaseline.h"
#include "support/RatioReport.h"

#include <cmath>
#include <vector>

namespace
{
    LockFreeQueue::Ptr makeQueue()
    {
        LockFreeQueue::Ptr q (new LockFreeQueue());
        q->setSize (4096);
        return q;
    }

    /** A frame's worth of the output queue (about 25 ms at one value per 2 ms). */
    void pushFrame (LockFreeQueue& q, int& t)
    {
        for (int i = 0; i < 12; ++i, ++t)
            q.pushValue (0.8f * std::sin ((float) t * 5.53f) + 0.3f * std::sin ((float) t * 0.037f));
    }

    void BM_CopyPicture1280x720 (benchmark::State& state)     { copyPictureFrames (state, 1280, 720); }
    void BM_CopyPicture2000x300 (benchmark::State& state)     { copyPictureFrames (state, 2000, 300); }

    void BM_CircleScopeFrame1280x720 (benchmark::State& state)
    {
        auto queue = makeQueue();
        juce::Random random (42);
        CircleScope scope (queue, [&random] { return random.nextFloat(); }, [] { return true; });
        scope.setSize (1280, 720);
        juce::Image screen (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
        juce::Graphics g (screen);
        int t = 0;

        for (auto _ : state)
        {
            pushFrame (*queue, t);
            scope.paint (g);
            benchmark::DoNotOptimize (screen.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_OscScopeFrame2000 (benchmark::State& state)
    {
        auto queue = makeQueue();
        OscScope scope (queue);
        scope.setSize (2000, 300);
        juce::Image screen (juce::Image::ARGB, 2000, 300, true, juce::SoftwareImageType());
        juce::Graphics g (screen);
        int t = 0;

        for (auto _ : state)
        {
            pushFrame (*queue, t);
            scope.paint (g);
            benchmark::DoNotOptimize (screen.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    /** A full ring of frames with a tone and a noise floor. */
    struct BenchHistory final : Spectrogram::Source
    {
        BenchHistory()
        {
            for (int i = 0; i < 128; ++i)
            {
                auto frame = std::make_unique<SpectralFeatures> (2048);

                for (int k = 0; k < 1024; ++k)
                    frame->bins.getReference (k).magnitude = 0.5f + 0.4f * std::sin ((float) (k * (i + 3)) * 0.01f) + (k == 40 + i ? 30.0f : 0.0f);

                frames.push_back (std::move (frame));
            }
        }

        int getRingSize() override                          { return 128; }
        int getNewestIndex() override                       { return newest; }
        int getFFTSize() override                           { return 2048; }
        double getSampleRate() override                     { return 48000.0; }

        bool readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) override
        {
            const juce::ScopedLock sl (lock);
            reader (*frames[(size_t) index]);
            return true;
        }

        std::vector<std::unique_ptr<SpectralFeatures>> frames;
        juce::CriticalSection lock;
        int newest = 0;
    };

    constexpr int framesPerCatchUp = 100;

    void BM_SpectrogramCatchUp100Frames (benchmark::State& state)
    {
        auto source = std::make_unique<BenchHistory>();
        auto* history = source.get();
        Spectrogram spectrogram (std::move (source));
        spectrogram.setSize (600, 720);

        for (auto _ : state)
        {
            history->newest = (spectrogram.getLastDrawn() + framesPerCatchUp) % 128;

            if (spectrogram.catchUp() != framesPerCatchUp)
                state.SkipWithError ("the spectrogram did not catch up");

            benchmark::DoNotOptimize (spectrogram.getImage().getPixelData());
            benchmark::ClobberMemory();
        }
    }

    /** The same columns, values and colours, written pixel by pixel with setPixelAt. */
    void BM_SpectrogramCatchUp100FramesPerPixel (benchmark::State& state)
    {
        BenchHistory history;
        juce::Image image (juce::Image::ARGB, 128, 720, true);
        std::vector<float> column (720);
        int lastDrawn = 0;

        for (auto _ : state)
        {
            for (int f = 0; f < framesPerCatchUp; ++f, lastDrawn = (lastDrawn + 1) % 128)
            {
                history.readFrame (lastDrawn, [&column] (const SpectralFeatures& frame)
                {
                    for (int i = 0; i < 720; ++i)
                        column[(size_t) i] = Spectrogram::sampleFrame (frame, 1.0f - (float) i / 720.0f, 1, 2048, 48000.0);
                });

                auto brightness = 0.0f;

                for (int i = 0; i < 720; ++i)
                {
                    if (column[(size_t) i] >= 0.0f)
                        brightness = juce::jmin (column[(size_t) i] / 2.5f, 1.0f);

                    const auto colour = Spectrogram::rowColour (1.0f - (float) i / 720.0f, brightness);

                    for (int x = lastDrawn; x <= juce::jmin (127, lastDrawn + 1); ++x)
                        image.setPixelAt (x, i, colour);
                }
            }

            benchmark::DoNotOptimize (image.getPixelData());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_CopyPicture1280x720)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CircleScopeFrame1280x720)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CopyPicture2000x300)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OscScopeFrame2000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrogramCatchUp100Frames)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrogramCatchUp100FramesPerPixel)->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_CircleScopeFrame1280x720, BM_CopyPicture1280x720);
MORVEL_BENCHMARK_RATIO (BM_OscScopeFrame2000, BM_CopyPicture2000x300);
MORVEL_BENCHMARK_RATIO (BM_SpectrogramCatchUp100Frames, BM_SpectrogramCatchUp100FramesPerPixel);
