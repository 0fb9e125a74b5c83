// The whole instrument as a host plays it, through the offline render harness: 48 kHz, blocks of
// 512 or 64 samples, the master's 2x oversampling, three oscillators per voice with the filter and the
// envelopes, and the four (empty) effect slots. Each iteration renders one second of audio with
// the notes held throughout; the time counted is the processor's block time only.
//
// Arguments: voices, unison, block size. 12 x 8 is the headline figure, 1 x 1 the floor; 1 x 8 against 12 x 8
// gives the cost of each added voice ((12 x 8 - 1 x 8) / 11). The baseline is the same instrument
// rendering the same second with no note playing (the frame, oversampling and effect chain alone),
// so the ratio is the cost of the playing voices relative to an idle instrument. Each run also
// reports "core", its share of one core (render time / audio time).
//
// The naive baseline is the same chord job done in the plainest way (NaiveInstrument: voices x 3 x
// unison linear table reads at the voices' rate summed to stereo, and one stereo 24 dB low-pass
// per voice), so the instrument's cost shows as a multiple of the least the job needs.

#include <benchmark/benchmark.h>

#include <chrono>

#include "support/RatioReport.h"
#include "synth/HeavyChord.h"
#include "synth/NaiveInstrument.h"

namespace
{

    void renderInstrument (benchmark::State& state, bool withNotes)
    {
        const auto voices = (int) state.range (0);
        const auto unison = (int) state.range (1);
        const auto blockSize = (int) state.range (2);

        OfflineRenderer renderer;
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
        heavy_chord::configure (synth, unison);

        OfflineRenderer::Options options;      // 48 kHz

        if (! heavy_chord::prepareSeconds (renderer, blockSize, options, state))
            return;

        juce::MidiMessageSequence noteOns;

        if (withNotes)
            for (int i = 0; i < voices; ++i)
                noteOns.addEvent (juce::MidiMessage::noteOn (1, heavy_chord::notes[i], (juce::uint8) 100), 0.0);

        // The notes start and the attack passes; tables the voices ask for get rendered.
        renderer.renderPrepared (options, noteOns);
        renderer.waitForBackgroundWork();
        renderer.renderPrepared (options, {});

        double renderSeconds = 0.0, audioSeconds = 0.0;

        for (auto _ : state)
        {
            const auto result = renderer.renderPrepared (options, {});
            state.SetIterationTime (result.renderSeconds);
            renderSeconds += result.renderSeconds;
            audioSeconds += result.audioSeconds;
        }

        state.counters["core"] = audioSeconds > 0.0 ? renderSeconds / audioSeconds : 0.0;
        state.counters["voices"] = synth.getMPEInstrument().getNumPlayingNotes();
    }

    /** One second of the naive chord job at the voices' rate (the host rate times the master's
        oversampling), in blocks of the host's block size times that factor.
    */
    void renderNaive (benchmark::State& state)
    {
        const auto voices = (int) state.range (0);
        const auto unison = (int) state.range (1);
        const auto blockSize = (int) state.range (2);
        constexpr double hostRate = 48000.0;
        constexpr int oversampling = 2;
        const auto voiceBlock = blockSize * oversampling;

        NaiveInstrument instrument (voices, 3, unison, hostRate * oversampling, voiceBlock);
        juce::AudioBuffer<float> mix (2, voiceBlock);
        double renderSeconds = 0.0, audioSeconds = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();

            for (int done = 0; done < (int) hostRate; done += blockSize)
            {
                mix.clear();
                instrument.render (mix.getWritePointer (0), mix.getWritePointer (1), voiceBlock);
                benchmark::DoNotOptimize (mix.getReadPointer (0));
                benchmark::ClobberMemory();
            }

            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (seconds);
            renderSeconds += seconds;
            audioSeconds += 1.0;
        }

        state.counters["core"] = audioSeconds > 0.0 ? renderSeconds / audioSeconds : 0.0;
    }

    void BM_WholeInstrument (benchmark::State& state)               { renderInstrument (state, true); }
    void BM_WholeInstrumentIdleBaseline (benchmark::State& state)   { renderInstrument (state, false); }
    void BM_WholeInstrumentNaiveBaseline (benchmark::State& state)  { renderNaive (state); }

    void addWholeInstrumentArgs (benchmark::internal::Benchmark* b)
    {
        b->Args ({ 12, 8, 512 })->Args ({ 12, 8, 64 })->Args ({ 1, 8, 512 })->Args ({ 1, 1, 512 });
        b->UseManualTime()->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (BM_WholeInstrumentIdleBaseline)->Apply (addWholeInstrumentArgs);
BENCHMARK (BM_WholeInstrumentNaiveBaseline)->Apply (addWholeInstrumentArgs);
BENCHMARK (BM_WholeInstrument)->Apply (addWholeInstrumentArgs);

MORVEL_BENCHMARK_RATIO (BM_WholeInstrument, BM_WholeInstrumentIdleBaseline);
MORVEL_BENCHMARK_RATIO (BM_WholeInstrument, BM_WholeInstrumentNaiveBaseline);
