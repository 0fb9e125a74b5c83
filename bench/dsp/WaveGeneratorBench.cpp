// Cost of the synthesiser's oscillators: 12 voices x 3 oscillators with unison, one 512-sample
// block at 48 kHz, as a share of the block's real-time budget (10.67 ms), against a baseline that
// only clears and mixes the same buffers.
//
// The benchmarks labelled "unused path" render a table position that moves every sample: the
// oscillator supports it, but the instrument's voices never ask for it (they modulate the position
// once per block), so those figures say nothing about what a playing patch costs.

#include <benchmark/benchmark.h>

#include "dsp/WaveGenerator.h"
#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"
#include "support/RatioReport.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr double blockSeconds = blockSize / sampleRate;
    constexpr int numVoices = 12, oscillatorsPerVoice = 3;

    std::shared_ptr<WavetableManager> readyManager()
    {
        auto manager = WavetableManager::getInstance();
        manager->startWhenSafe();

        for (int type = 0; type < WavetableManager::numAlgorithmicTypes; ++type)
            manager->requestTable (type);

        // The render thread is started from the message loop, so run it while waiting.
        runMessageLoopUntil ([&manager]
        {
            for (int type = 0; type < WavetableManager::numAlgorithmicTypes; ++type)
                if (manager->getAlgorithmicTable (type) == nullptr)
                    return false;

            return true;
        }, 120000);

        return manager;
    }

    /** One synthesiser voice's three oscillators, with their unison settings and buffers. */
    struct VoiceOscillators
    {
        VoiceOscillators (int voiceIndex, int unison, const float* positionMod)
        {
            const auto note = 45 + voiceIndex * 3;
            const auto frequency = 440.0 * std::exp2 ((note - 69) / 12.0);
            const int waveTypes[] = { 2, 4, 3 };
            const float ratios[] = { 1.0f, 1.5f, 1.0f };

            for (int o = 0; o < oscillatorsPerVoice; ++o)
            {
                auto& osc = oscillators[(size_t) o];
                osc = std::make_unique<WaveGenerator>();
                osc->prepare (blockSize, 16);
                osc->setWaveType (waveTypes[o]);
                osc->setRandomSeed (voiceIndex * 3 + o);

                auto& settings = unisonSettings[(size_t) o];
                settings.resize ((size_t) unison);

                for (int i = 0; i < unison; ++i)
                {
                    const auto g = i == 0 ? 0.0f : (float) ((i + 1) / 2) * (i % 2 == 1 ? -1.0f : 1.0f) / (float) std::max (1, unison / 2);
                    settings[(size_t) i] = { std::exp2 (g * 20.0f / 1200.0f), g, 1.0f, 0.0f };
                }

                auto& p = params[(size_t) o];
                p.unisonCount = unison;
                p.increment = frequency / sampleRate * 2048.0;
                p.baseIncrement = (float) p.increment;
                p.voiceSettings = settings.data();
                p.pitchRatio = ratios[o];
                p.spread = 1.0f;
                p.drift = 0.3f;
                p.overtoneLevel = 1.0f;
                p.phaseModDepth = 2048.0f / 1200.0f;
                p.positionMod = positionMod;
            }
        }

        void render (juce::AudioBuffer<float>& mix)
        {
            for (int o = 0; o < oscillatorsPerVoice; ++o)
            {
                auto& p = params[(size_t) o];
                p.ownerPhase = p.masterStart = phase[(size_t) o] == 0.0 ? 1.0e-9 : phase[(size_t) o];
                output.clear();
                oscillators[(size_t) o]->renderUnisonBlock (output, p);
                phase[(size_t) o] = std::fmod (phase[(size_t) o] + blockSize * p.increment, 2048.0);

                for (int ch = 0; ch < 2; ++ch)
                    mix.addFrom (ch, 0, output, ch, 0, blockSize);
            }
        }

        std::array<std::unique_ptr<WaveGenerator>, oscillatorsPerVoice> oscillators;
        std::array<std::vector<UnisonVoiceSettings>, oscillatorsPerVoice> unisonSettings;
        std::array<OscillatorBlockParams, oscillatorsPerVoice> params {};
        std::array<double, oscillatorsPerVoice> phase {};
        juce::AudioBuffer<float> output { 2, blockSize };
    };

    void reportBudgetShare (benchmark::State& state, double seconds)
    {
        state.counters["budgetShare"] = seconds / ((double) state.iterations() * blockSeconds);
    }

    void renderPatch (benchmark::State& state, bool modulatePosition)
    {
        const auto manager = readyManager();
        const auto unison = (int) state.range (0);

        std::vector<float> positions (blockSize);

        for (int i = 0; i < blockSize; ++i)
            positions[(size_t) i] = 0.5f + 0.4f * (float) std::sin (i * 0.01);

        std::vector<std::unique_ptr<VoiceOscillators>> voices;

        for (int v = 0; v < numVoices; ++v)
            voices.push_back (std::make_unique<VoiceOscillators> (v, unison, modulatePosition ? positions.data() : nullptr));

        juce::AudioBuffer<float> mix (2, blockSize);
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            mix.clear();

            for (auto& voice : voices)
                voice->render (mix);

            benchmark::DoNotOptimize (mix.getReadPointer (0));
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        reportBudgetShare (state, seconds);
    }
}

//==============================================================================
namespace
{
    /** Times blocks of the patch's buffer work: the mix cleared, then for each of the 36
        oscillators its block cleared through its write pointers (as a render writes them, so the
        mix really adds them: a buffer flagged as cleared would be skipped), filled by
        render (oscillator, left, right) and mixed in.
    */
    template <typename Render>
    void timePatchBlocks (benchmark::State& state, Render&& render)
    {
        juce::AudioBuffer<float> mix (2, blockSize), output (2, blockSize);
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            mix.clear();

            for (int o = 0; o < numVoices * oscillatorsPerVoice; ++o)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::clear (output.getWritePointer (ch), blockSize);

                render (o, output.getWritePointer (0), output.getWritePointer (1));

                for (int ch = 0; ch < 2; ++ch)
                    mix.addFrom (ch, 0, output, ch, 0, blockSize);
            }

            benchmark::DoNotOptimize (mix.getReadPointer (0));
            benchmark::ClobberMemory();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        reportBudgetShare (state, seconds);
    }
}

/** Baseline: the buffer work of the same patch (clear and mix 36 stereo blocks) without the oscillators. */
static void BM_OscillatorPatchBaselineClearAndMix (benchmark::State& state)
{
    timePatchBlocks (state, [] (int, float*, float*) {});
}
BENCHMARK (BM_OscillatorPatchBaselineClearAndMix);

//==============================================================================
namespace
{
    /** The limit of a wavetable read: one frame, linear interpolation, each unison voice panned
        into left and right. No level or frame blend, no drift, no sync.
    */
    struct NaiveLinearOscillator
    {
        NaiveLinearOscillator (const float* frameToRead, int unison, double increment)
            : frame (frameToRead)
        {
            for (int j = 0; j < unison; ++j)
            {
                increments.push_back (increment * (1.0 + 0.001 * j));
                phases.push_back (j * 131.0);
                const auto pan = j == 0 ? 0.0f : (j % 2 == 1 ? -1.0f : 1.0f);
                leftGains.push_back ((1.0f - pan) * 0.5f / std::sqrt ((float) unison));
                rightGains.push_back ((1.0f + pan) * 0.5f / std::sqrt ((float) unison));
            }
        }

        void render (float* left, float* right, int numSamples)
        {
            for (size_t j = 0; j < phases.size(); ++j)
            {
                auto phase = phases[j];
                const auto increment = increments[j];
                const auto gl = leftGains[j], gr = rightGains[j];

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto index = (int) phase;
                    const auto t = (float) (phase - (double) index);
                    const auto a = frame[index & 2047], b = frame[(index + 1) & 2047];
                    const auto y = a + t * (b - a);
                    left[i] += gl * y;
                    right[i] += gr * y;
                    phase += increment;
                }

                phases[j] = std::fmod (phase, 2048.0);
            }
        }

        const float* frame;
        std::vector<double> increments, phases;
        std::vector<float> leftGains, rightGains;
    };
}

/** The limit: the same patch (36 oscillators, the same unison counts and block) read naively. */
static void BM_OscillatorPatchNaiveLinearRead (benchmark::State& state)
{
    const auto manager = readyManager();
    const auto* frame = manager->getAlgorithmicTable (2)->getFrame (4, 32);
    const auto unison = (int) state.range (0);
    std::vector<NaiveLinearOscillator> oscillators;

    for (int v = 0; v < numVoices * oscillatorsPerVoice; ++v)
        oscillators.emplace_back (frame, unison, 440.0 * std::exp2 ((45 + (v / 3) * 3 - 69) / 12.0) / sampleRate * 2048.0);

    timePatchBlocks (state, [&oscillators] (int o, float* left, float* right)
    {
        oscillators[(size_t) o].render (left, right, blockSize);
    });
}
BENCHMARK (BM_OscillatorPatchNaiveLinearRead)->Arg (1)->Arg (4)->Arg (8)->Arg (16)->Unit (benchmark::kMillisecond);

static void BM_OscillatorPatch12Voices3Oscillators (benchmark::State& state)            { renderPatch (state, false); }
BENCHMARK (BM_OscillatorPatch12Voices3Oscillators)->Arg (1)->Arg (4)->Arg (8)->Arg (16)->Unit (benchmark::kMillisecond);

static void BM_OscillatorPatch12Voices3OscillatorsPositionMod (benchmark::State& state)
{
    renderPatch (state, true);
    state.SetLabel ("unused path");
}
BENCHMARK (BM_OscillatorPatch12Voices3OscillatorsPositionMod)->Arg (1)->Arg (4)->Arg (8)->Arg (16)->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_OscillatorPatch12Voices3Oscillators, BM_OscillatorPatchNaiveLinearRead);
MORVEL_BENCHMARK_RATIO (BM_OscillatorPatch12Voices3OscillatorsPositionMod, BM_OscillatorPatchNaiveLinearRead);

//==============================================================================
namespace
{
    constexpr int modulatedUnison = 8;
    constexpr int frameCacheInterval = 16;

    std::vector<float> modulatedPositions()
    {
        std::vector<float> positions (blockSize);

        for (int i = 0; i < blockSize; ++i)
            positions[(size_t) i] = 0.5f + 0.4f * (float) std::sin (i * 0.01);

        return positions;
    }

    /** What a careful implementation without direct corner reads would do: the frame blended
        from the four corners (two frames, two levels) is rebuilt at a control rate of one
        rebuild per 16 samples, shared by every unison voice (they read the same level here), and
        read with the same cubic.
    */
    struct FrameCacheReader
    {
        explicit FrameCacheReader (const WavetableGrid& g) : grid (g) {}

        void rebuild (float position, int level)
        {
            const auto f = (float) (grid.frameCount - 1) * position;
            const auto lower = (int) f;
            const auto upper = std::min (lower + 1, grid.frameCount - 1);
            const auto df = f - (float) lower;
            const auto *a = grid.getFrame (level, lower), *b = grid.getFrame (level + 1, lower);
            const auto *c = grid.getFrame (level, upper), *d = grid.getFrame (level + 1, upper);

            for (int i = 0; i < 2048; ++i)
            {
                const auto lo = a[i] + (b[i] - a[i]) * 0.3f;
                const auto hi = c[i] + (d[i] - c[i]) * 0.3f;
                frame[(size_t) i] = lo + (hi - lo) * df;
            }
        }

        float read (double phase) const
        {
            const auto i = (int) phase & 2047;
            const auto t = (float) (phase - std::floor (phase));
            const auto p0 = frame[(size_t) ((i - 1) & 2047)], p1 = frame[(size_t) i];
            const auto p2 = frame[(size_t) ((i + 1) & 2047)], p3 = frame[(size_t) ((i + 2) & 2047)];
            return p1 + t * ((p2 - p0) * 0.5f + t * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + t * (1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3)));
        }

        const WavetableGrid& grid;
        std::array<float, 2048> frame {};
    };
}

/** One oscillator, unison 8, per-sample position, through a frame cache rebuilt at control rate. */
static void BM_PositionModOneOscillatorFrameCacheRebuild (benchmark::State& state)
{
    const auto manager = readyManager();
    FrameCacheReader reader (*manager->getAlgorithmicTable (2));
    const auto positions = modulatedPositions();
    std::vector<float> left (blockSize), right (blockSize);
    double phases[modulatedUnison] {};

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);

        for (int start = 0; start < blockSize; start += frameCacheInterval)
        {
            reader.rebuild (positions[(size_t) start], 4);

            for (int j = 0; j < modulatedUnison; ++j)
            {
                const auto gl = j % 2 == 0 ? 0.3f : 0.2f, gr = 0.5f - gl;

                for (int i = start; i < start + frameCacheInterval; ++i)
                {
                    const auto y = reader.read (phases[j]);
                    left[(size_t) i] += gl * y;
                    right[(size_t) i] += gr * y;
                    phases[j] += 5.0 + j * 0.01;
                }
            }
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetLabel ("unused path");
}
BENCHMARK (BM_PositionModOneOscillatorFrameCacheRebuild)->Unit (benchmark::kMicrosecond);

/** The limit: the same voices reading one frame with linear interpolation, position ignored. */
static void BM_PositionModOneOscillatorNaiveLinear (benchmark::State& state)
{
    const auto manager = readyManager();
    NaiveLinearOscillator oscillator (manager->getAlgorithmicTable (2)->getFrame (4, 32), modulatedUnison, 5.0);
    juce::AudioBuffer<float> output (2, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (output.getWritePointer (ch), blockSize);

        oscillator.render (output.getWritePointer (0), output.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PositionModOneOscillatorNaiveLinear)->Unit (benchmark::kMicrosecond);

namespace
{
    /** The oscillator with unison 8 at a fixed or a per-sample position. */
    void renderOneOscillator (benchmark::State& state, bool modulatePosition)
    {
        const auto manager = readyManager();
        const auto positions = modulatedPositions();
        WaveGenerator generator;
        generator.prepare (blockSize, 16);
        generator.setWaveType (2);

        std::vector<UnisonVoiceSettings> settings ((size_t) modulatedUnison);

        for (int j = 0; j < modulatedUnison; ++j)
            settings[(size_t) j].pan = j == 0 ? 0.0f : (j % 2 == 1 ? -1.0f : 1.0f);

        OscillatorBlockParams params;
        params.unisonCount = modulatedUnison;
        params.increment = 5.0;
        params.baseIncrement = 5.0f;
        params.voiceSettings = settings.data();
        params.positionMod = modulatePosition ? positions.data() : nullptr;
        params.ownerPhase = 1.0;
        params.spread = 1.0f;

        juce::AudioBuffer<float> output (2, blockSize);

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::clear (output.getWritePointer (ch), blockSize);

            generator.renderUnisonBlock (output, params);
            benchmark::DoNotOptimize (output.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }
}

/** The same through the oscillator, which reads the four corner frames directly. */
static void BM_PositionModOneOscillatorDirectCorners (benchmark::State& state)
{
    renderOneOscillator (state, true);
    state.SetLabel ("unused path");
}
BENCHMARK (BM_PositionModOneOscillatorDirectCorners)->Unit (benchmark::kMicrosecond);

/** The oscillator at a fixed position, for the price of the moving one. */
static void BM_PositionFixedOneOscillator (benchmark::State& state)              { renderOneOscillator (state, false); }
BENCHMARK (BM_PositionFixedOneOscillator)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_PositionModOneOscillatorDirectCorners, BM_PositionModOneOscillatorFrameCacheRebuild);
MORVEL_BENCHMARK_RATIO (BM_PositionModOneOscillatorDirectCorners, BM_PositionModOneOscillatorNaiveLinear);
MORVEL_BENCHMARK_RATIO (BM_PositionFixedOneOscillator, BM_PositionModOneOscillatorNaiveLinear);
MORVEL_BENCHMARK_RATIO (BM_PositionModOneOscillatorDirectCorners, BM_PositionFixedOneOscillator);
