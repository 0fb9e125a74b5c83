// The synthesiser's voices: the whole instrument playing held notes (voices x 3 oscillators x
// unison, filter, envelopes, the empty effect slots) against real time and against the same
// oscillators read naively, and one voice's modulation pass (16 sources x 4 links) against the
// plain buffer arithmetic it amounts to.

#include <benchmark/benchmark.h>

#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"
#include "support/RatioReport.h"
#include "synth/MorvelAP.h"

#include <chrono>
#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    constexpr double sampleRate = 48000.0;

    std::shared_ptr<WavetableManager> readyTables()
    {
        auto manager = WavetableManager::getInstance();
        manager->startWhenSafe();

        // The oscillators' sine and square, and the LFOs' shapes.
        for (int type = 0; type < WaveGenerator::numWaveTypes - 1; ++type)
            manager->requestTable (type);

        runMessageLoopUntil ([&manager]
        {
            for (int type = 0; type < WaveGenerator::numWaveTypes - 1; ++type)
                if (manager->getAlgorithmicTable (type) == nullptr)
                    return false;

            return true;
        }, 120000);

        return manager;
    }

    void reportShares (benchmark::State& state, double seconds, int numSamples, int numVoices)
    {
        const auto realTime = (double) state.iterations() * numSamples / sampleRate;
        state.counters["coreShare"] = seconds / realTime;
        state.counters["perVoiceShare"] = seconds / realTime / juce::jmax (1, numVoices);
    }

    /** Arguments: voices, unison count, block size. */
    void addInstrumentArgs (benchmark::internal::Benchmark* b)
    {
        for (const auto& args : std::initializer_list<std::vector<int64_t>> {
                 { 12, 8, 512 }, { 12, 9, 512 }, { 12, 8, 64 }, { 12, 9, 64 }, { 1, 1, 512 }, { 1, 8, 512 }, { 2, 8, 512 } })
            b->Args (args);

        b->Unit (benchmark::kMicrosecond);
    }

    /** The rate the voices render at: the host rate times the master's oversampling. */
    double voiceRateFor (int blockSize)
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (sampleRate, blockSize);
        runMessageLoopFor (50);
        return synth->getVoiceSampleRate();
    }
}

//==============================================================================
/** The instrument with held notes: every block through the processor's frame, as a host runs it. */
static void BM_SynthHeldNotes (benchmark::State& state)
{
    const auto tables = readyTables();
    const auto numVoices = (int) state.range (0);
    const auto unison = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
    synth->loadDefaultPresetOnPrepare = false;
    synth->params[MorvelAP::unisonStackIndex]->setPlainValue ((float) unison);
    synth->prepareToPlay (sampleRate, blockSize);
    runMessageLoopFor (50);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int v = 0; v < numVoices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 45 + 3 * v, 0.8f), 0);

    // Past the attack and decay, into the sustain.
    for (int b = 0; b < (int) (0.3 * sampleRate) / blockSize; ++b)
    {
        buffer.clear();
        synth->processBlock (buffer, midi);
        midi.clear();
    }

    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        synth->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    if (buffer.getMagnitude (0, blockSize) == 0.0f)
        state.SkipWithError ("the held notes are silent");

    reportShares (state, seconds, blockSize, numVoices);
}
BENCHMARK (BM_SynthHeldNotes)->Apply (addInstrumentArgs);

/** Baseline: the same oscillator voices read naively (one frame, linear interpolation, panned), at
    the rate the voices render at, so both sides do the same number of samples per host block.
*/
static void BM_SynthHeldNotesNaiveOscillators (benchmark::State& state)
{
    const auto tables = readyTables();
    const auto numVoices = (int) state.range (0);
    const auto unison = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto* frame = tables->getAlgorithmicTable (4)->getFrame (4, 32);
    const auto voiceRate = voiceRateFor (blockSize);
    const auto voiceBlock = (int) std::lround (blockSize * voiceRate / sampleRate);

    struct Reader { double phase, increment; float left, right; };
    std::vector<Reader> readers;

    for (int v = 0; v < numVoices; ++v)
        for (int o = 0; o < 3; ++o)
            for (int j = 0; j < unison; ++j)
            {
                const auto pan = j == 0 ? 0.0f : (j % 2 == 1 ? -1.0f : 1.0f);
                readers.push_back ({ j * 131.0, 2048.0 * 440.0 * std::exp2 ((45 + 3 * v - 69) / 12.0) / voiceRate * (1.0 + 0.001 * j),
                                     (1.0f - pan) * 0.5f, (1.0f + pan) * 0.5f });
            }

    juce::AudioBuffer<float> buffer (2, voiceBlock);
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        juce::FloatVectorOperations::clear (left, voiceBlock);
        juce::FloatVectorOperations::clear (right, voiceBlock);

        for (auto& r : readers)
        {
            auto phase = r.phase;

            for (int i = 0; i < voiceBlock; ++i)
            {
                const auto index = (int) phase;
                const auto t = (float) (phase - (double) index);
                const auto a = frame[index & 2047], b = frame[(index + 1) & 2047];
                const auto y = a + t * (b - a);
                left[i] += r.left * y;
                right[i] += r.right * y;
                phase += r.increment;
            }

            r.phase = std::fmod (phase, 2048.0);
        }

        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    reportShares (state, seconds, blockSize, numVoices);
}
BENCHMARK (BM_SynthHeldNotesNaiveOscillators)->Apply (addInstrumentArgs);

MORVEL_BENCHMARK_RATIO (BM_SynthHeldNotes, BM_SynthHeldNotesNaiveOscillators);

//==============================================================================
namespace
{
    constexpr int modBlock = 512;
    constexpr int numSources = 16, linksPerSource = 4;

    /** A voice that starts a note by itself. */
    struct BenchVoice : public MorvelVoice
    {
        using MorvelVoice::MorvelVoice;

        void start (int noteNumber)
        {
            currentlyPlayingNote = juce::MPENote (1, noteNumber, juce::MPEValue::from7BitInt (100), juce::MPEValue::centreValue(),
                                                  juce::MPEValue::minValue(), juce::MPEValue::centreValue(), juce::MPENote::keyDown);
            currentlyPlayingNote.totalPitchbendInSemitones = 0.0;
            noteStarted();
        }
    };

    /** Sources up to 16 in the list, each with 4 links to the voice's oscillator and unison parameters. */
    void addSources (MorvelAP& synth)
    {
        int next = 0;

        while (synth.modulation.getNumMods() < numSources)
            synth.createMod (AutoMod::lfoType);

        for (int i = 0; i < numSources; ++i)
        {
            auto mod = synth.modulation.getMod (i);

            while (mod->getNumLinks() < linksPerSource)
                mod->addLink (synth.params[29 + (next++ % 34)], 0.25f);
        }
    }
}

/** One voice's modulation: its 16 sources rendered and their 64 links applied to 62 parameters. */
static void BM_VoiceProcessModulation16Sources4Links (benchmark::State& state)
{
    const auto tables = readyTables();
    std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
    synth->loadDefaultPresetOnPrepare = false;
    synth->prepareToPlay (sampleRate, modBlock);
    addSources (*synth);

    BenchVoice voice (0);
    voice.setOwner (synth.get());
    voice.linkModulation (&synth->modulation);

    for (int j = 0; j < MorvelVoice::numSharedParams; ++j)
        voice.params[j]->shareValueWith (synth->params[j + 1], true);

    voice.setCurrentSampleRate (sampleRate);
    voice.start (60);

    for (auto _ : state)
    {
        voice.processModulation (modBlock);
        benchmark::DoNotOptimize (voice.getModulatedValue (30));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_VoiceProcessModulation16Sources4Links)->Unit (benchmark::kMicrosecond);

/** Baseline: the buffer arithmetic of that pass (62 buffers cleared, 64 scaled blocks added),
    without the sources' rendering.
*/
static void BM_VoiceModulationBufferArithmetic (benchmark::State& state)
{
    std::vector<std::vector<float>> buffers ((size_t) MorvelVoice::numSharedParams, std::vector<float> (modBlock));
    std::vector<std::vector<float>> outputs ((size_t) numSources, std::vector<float> (modBlock, 0.5f));

    for (auto _ : state)
    {
        for (auto& b : buffers)
            juce::FloatVectorOperations::clear (b.data(), modBlock);

        for (int s = 0; s < numSources; ++s)
            for (int l = 0; l < linksPerSource; ++l)
                juce::FloatVectorOperations::addWithMultiply (buffers[(size_t) ((s * linksPerSource + l) % 34)].data(),
                                                              outputs[(size_t) s].data(), 0.25f, modBlock);

        benchmark::DoNotOptimize (buffers[0].data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_VoiceModulationBufferArithmetic)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_VoiceProcessModulation16Sources4Links, BM_VoiceModulationBufferArithmetic);
