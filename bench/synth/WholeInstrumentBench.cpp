// The whole instrument as a host plays it, through the offline render harness: 48 kHz, blocks of
// 512 samples, the master's 2x oversampling, three oscillators per voice with the filter and the
// envelopes, and the four (empty) effect slots. Each iteration renders one second of audio with
// the notes held throughout; the time counted is the processor's block time only.
//
// Arguments: voices, unison. 12 x 8 is the headline figure, 1 x 1 the floor; 1 x 8 against 12 x 8
// gives the cost of each added voice ((12 x 8 - 1 x 8) / 11). The baseline is the same instrument
// rendering the same second with no note playing (the frame, oversampling and effect chain alone),
// so the ratio is the cost of the playing voices relative to an idle instrument. Each run also
// reports "core", its share of one core (render time / audio time).

#include <benchmark/benchmark.h>

#include "support/RatioReport.h"
#include "synth/MorvelAP.h"
#include "tools/render/OfflineRenderer.h"

namespace
{
    constexpr int heldNotes[] = { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 };

    void configure (MorvelAP& synth, int unison)
    {
        for (int k = 0; k < 3; ++k)
            synth.params[29 + k]->setPlainValue (0.0f);      // "V1..V3 Volume" at 0 dB: all three sound

        synth.params[MorvelAP::unisonStackIndex]->setPlainValue ((float) unison);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
    }

    void renderInstrument (benchmark::State& state, bool withNotes)
    {
        const auto voices = (int) state.range (0);
        const auto unison = (int) state.range (1);

        OfflineRenderer renderer;
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
        configure (synth, unison);

        OfflineRenderer::Options options;      // 48 kHz, 512-sample blocks
        options.seconds = 1.0;

        if (const auto prepared = renderer.prepare (options); prepared.failed())
        {
            state.SkipWithError (prepared.getErrorMessage().toRawUTF8());
            return;
        }

        juce::MidiMessageSequence noteOns;

        if (withNotes)
            for (int i = 0; i < voices; ++i)
                noteOns.addEvent (juce::MidiMessage::noteOn (1, heldNotes[i], (juce::uint8) 100), 0.0);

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

    void BM_WholeInstrument (benchmark::State& state)              { renderInstrument (state, true); }
    void BM_WholeInstrumentIdleBaseline (benchmark::State& state)  { renderInstrument (state, false); }
}

BENCHMARK (BM_WholeInstrumentIdleBaseline)->Args ({ 12, 8 })->Args ({ 1, 8 })->Args ({ 1, 1 })->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WholeInstrument)->Args ({ 12, 8 })->Args ({ 1, 8 })->Args ({ 1, 1 })->UseManualTime()->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_WholeInstrument, BM_WholeInstrumentIdleBaseline);
