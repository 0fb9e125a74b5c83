// One spectrum-history frame at N = 8192 (44.1 kHz, 120 BPM, 4/4: one frame every 689 samples,
// 15.6 ms), against the bare 8192-point forward transform (BM_FFTForwardBaseline).

#include <benchmark/benchmark.h>

#include "effects/processors/analysis/FFT_History.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    /** A transport standing still at a chosen place in the bar. */
    struct BarPosition : public juce::AudioPlayHead
    {
        BarPosition()
        {
            position.setBpm (120.0);
            position.setTimeSignature (TimeSignature { 4, 4 });
            position.setIsPlaying (true);
            position.setTimeInSamples (0);
            position.setPpqPosition (0.0);
        }

        juce::Optional<PositionInfo> getPosition() const override   { return position; }

        /** Places the shared transport inside the given frame of the bar. */
        void moveToFrame (int frame, bool playing = true)
        {
            position.setIsPlaying (playing);
            position.setPpqPosition (((double) frame + 0.5) / FFT_History::numFrames * 4.0);
            MySharedData::getInstance()->playHead.syncFromHost (this);
        }

        PositionInfo position;
    };

    void BM_FFT_HistoryFrame (benchmark::State& state)
    {
        constexpr int block = 441;   // 200 blocks make one bar of 88200 samples at 120 BPM

        MySharedData::getInstance()->setProcessingSpec (44100.0, block);
        BarPosition transport;
        transport.moveToFrame (0);

        FFTProcessor tap;
        tap.setHistoryEnabled (true);
        tap.prepareToPlay (44100.0, block);
        tap.setPlayHead (&transport);

        // Most of a bar of audio: the write head ends at 87759, inside frames 116 .. 127 only.
        const auto signal = makeStereoSignal (block);
        auto work = signal;
        juce::MidiBuffer midi;

        for (int i = 0; i < 199; ++i)
        {
            transport.position.setTimeInSamples (i * block);
            tap.processInternal (work, midi);
        }

        FFT_History history (tap);
        history.processPendingFrames();   // allocates the frames

        for (auto _ : state)
        {
            auto next = history.getCurrentFrame() + 1;

            if (next > 115)
            {
                state.PauseTiming();
                transport.moveToFrame (0, false);
                history.processPendingFrames();
                state.ResumeTiming();
                next = 1;
            }

            // Moving the bar position one frame on makes exactly one frame due.
            transport.moveToFrame (next);
            history.processPendingFrames();
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_FFT_HistoryFrame)->Arg (8192);

MORVEL_BENCHMARK_RATIO (BM_FFT_HistoryFrame, BM_FFTForwardBaseline);
