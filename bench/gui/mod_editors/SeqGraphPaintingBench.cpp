// The step sequencer's graph painting while the audio runs: blocks of 256 samples of a processor
// whose only modulation source is a 16-step sequencer, with no editor, and with the sequencer's
// graph painted 40 times a second on another thread (each paint copies the steps once). The
// counter "worst_us" is the slowest block of the run; the goal is a worst block at most 1.05
// times the one without painting.

#include <benchmark/benchmark.h>

#include "framework/modulation/SeqMod.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/mod_editors/SeqModUI.h"
#include "support/RatioReport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr int blockSize = 256;

    void runSequencerBlocks (benchmark::State& state, bool painting)
    {
        std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (40));
        processor->setModType (0, AutoMod::sequencerType);
        auto* sequencer = dynamic_cast<SeqMod*> (processor->modulation.getMod (0).get());

        if (sequencer == nullptr)
        {
            state.SkipWithError ("no sequencer");
            return;
        }

        sequencer->addLink (processor->params[2], 0.5f);
        processor->prepareToPlay (48000.0, blockSize);

        SeqModUI::ModGraph graph (*sequencer);
        graph.setSize (400, 120);
        std::atomic<bool> stop { false };
        std::thread painter;

        if (painting)
            painter = std::thread ([&]
            {
                juce::Image image (juce::Image::ARGB, 400, 120, true, juce::SoftwareImageType());

                while (! stop.load())
                {
                    {
                        juce::Graphics g (image);
                        graph.paint (g);
                    }

                    std::this_thread::sleep_for (std::chrono::milliseconds (25));
                }
            });

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double worst = 0.0;

        for (auto _ : state)
        {
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();

            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
            }

            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            worst = juce::jmax (worst, took.count());
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        stop = true;

        if (painter.joinable())
            painter.join();

        state.counters["worst_us"] = worst;
    }

    void BM_SequencerBlocksNoEditor (benchmark::State& state)        { runSequencerBlocks (state, false); }
    void BM_SequencerBlocksGraphPainting (benchmark::State& state)   { runSequencerBlocks (state, true); }
}

BENCHMARK (BM_SequencerBlocksNoEditor)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK (BM_SequencerBlocksGraphPainting)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

MORVEL_BENCHMARK_RATIO (BM_SequencerBlocksGraphPainting, BM_SequencerBlocksNoEditor);
