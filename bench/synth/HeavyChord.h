#pragma once

#include <benchmark/benchmark.h>

#include "synth/MorvelAP.h"
#include "tools/render/OfflineRenderer.h"

/** The chord the whole-instrument benchmarks play, and the set-up they share. */
namespace heavy_chord
{
    inline constexpr int notes[] = { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 };

    /** All three oscillators sounding at 0 dB, the unison count, the filter fully in. */
    inline void configure (MorvelAP& synth, int unison)
    {
        for (int k = 0; k < 3; ++k)
            synth.params[29 + k]->setPlainValue (0.0f);      // "V1..V3 Volume"

        synth.params[MorvelAP::unisonStackIndex]->setPlainValue ((float) unison);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
    }

    /** Options for renders of one second at 48 kHz in blocks of blockSize, with the renderer
        prepared for them; false (the benchmark skipped with the reason) when it could not be.
    */
    inline bool prepareSeconds (OfflineRenderer& renderer, int blockSize, OfflineRenderer::Options& options, benchmark::State& state)
    {
        options.blockSize = blockSize;
        options.seconds = 1.0;

        if (const auto prepared = renderer.prepare (options); prepared.failed())
        {
            state.SkipWithError (prepared.getErrorMessage().toRawUTF8());
            return false;
        }

        return true;
    }
}
