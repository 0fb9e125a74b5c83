// The oscillator's inner read: eight unison voices, each reading its own 2048-sample frame with the
// cubic at its own fixed step (about five table samples per output sample) and adding itself into
// a stereo pair, one 512-sample block. The bare frame's reader (four masked loads per sample)
// against the kept pair's (each point blended between two levels as it is read, the oscillator's
// held path), four and eight samples at a time. Then the held note's own read of the same eight
// voices: their runs in one call, each leaving its end in its voice, at a short and a long block.

#include <benchmark/benchmark.h>

#include "dsp/OscillatorBlockParams.h"
#include "dsp/WrappedFrameReader.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int frameLength = 2048, numVoices = 8, blockSize = 512;

    struct UnisonFrames
    {
        UnisonFrames()
        {
            for (int v = 0; v < numVoices; ++v)
            {
                auto& frame = frames[(size_t) v];
                frame.resize ((size_t) frameLength);

                for (int i = 0; i < frameLength; ++i)
                    frame[(size_t) i] = (float) std::sin (6.283185307179586 * (i * (1 + v % 3)) / frameLength);

                wrapped[(size_t) v].resize ((size_t) WrappedFrameReader::storedLength (frameLength));
                WrappedFrameReader::store (frame.data(), frameLength, wrapped[(size_t) v].data());
                steps[(size_t) v] = (std::uint64_t) ((5.0 + 0.01 * v) * 4294967296.0);
                phases[(size_t) v] = (std::uint64_t) v << 40;
            }
        }

        std::vector<float> frames[numVoices], wrapped[numVoices];
        std::uint64_t steps[numVoices] {}, phases[numVoices] {};
        std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    };

    template <typename MakeReader>
    void readBlocks (benchmark::State& state, MakeReader&& makeReader)
    {
        UnisonFrames u;

        for (auto _ : state)
        {
            for (int v = 0; v < numVoices; ++v)
            {
                const auto reader = makeReader (u, v);
                u.phases[(size_t) v] = reader.readAddingInto (u.phases[(size_t) v], u.steps[(size_t) v], 0.3f, 0.4f, 0.6f,
                                                              u.left.data(), u.right.data(), blockSize).phase;
            }

            benchmark::DoNotOptimize (u.left.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
    }
}

static void BM_FrameReadBare (benchmark::State& state)
{
    readBlocks (state, [] (UnisonFrames& u, int v) { return CubicFrameReader (u.frames[v].data(), frameLength - 1); });
}
BENCHMARK (BM_FrameReadBare);

static void BM_FrameReadWrappedFour (benchmark::State& state)
{
    readBlocks (state, [] (UnisonFrames& u, int v) { return WrappedFrameReader (u.wrapped[v].data(), frameLength - 1, 0.25f, false); });
}
BENCHMARK (BM_FrameReadWrappedFour);

static void BM_FrameReadWrappedEight (benchmark::State& state)
{
    if (! WrappedFrameReader::hasWideVectors())
        state.SkipWithError ("no AVX2 here");

    readBlocks (state, [] (UnisonFrames& u, int v) { return WrappedFrameReader (u.wrapped[v].data(), frameLength - 1, 0.25f, true); });
}
BENCHMARK (BM_FrameReadWrappedEight);

// Blocks of state.range (0) samples, the runs of the eight voices read in one call, each leaving
// its end in its voice: the per-run set-up and end weigh most at short blocks.
static void BM_FrameReadHeldRuns (benchmark::State& state)
{
    if (! WrappedFrameReader::hasWideVectors())
        state.SkipWithError ("no AVX2 here");

    const auto length = (int) state.range (0);
    UnisonFrames u;
    WrappedFrameReader::AddingRun runs[numVoices];
    UnisonVoiceState voices[numVoices];

    for (int v = 0; v < numVoices; ++v)
        voices[v].phase = u.phases[(size_t) v];

    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
            runs[v] = { u.wrapped[(size_t) v].data(), 0.25f, voices[v].phase, u.steps[(size_t) v], 0.3f, 0.4f, 0.6f, {} };

        WrappedFrameReader::readAddingIntoEach (runs, numVoices, frameLength - 1, u.left.data(), u.right.data(), length, false, voices);
        benchmark::DoNotOptimize (u.left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * numVoices * length);
}
BENCHMARK (BM_FrameReadHeldRuns)->Arg (64)->Arg (512);
