// The chord job as a host plays it, through the built VST3: 12 notes held, the three oscillators
// at 0 dB, unison 8, the filter fully in (the shipped patch's 24 dB low-pass, with the master's 2x
// oversampling as shipped), 48 kHz in blocks of 64 or 512 samples. Each iteration renders one
// second of audio on an audio thread that holds the plug-in's callback lock around each block, as
// hosts do; the time counted is processBlock's only. "core" is the share of one core.
//
// Another build of the plug-in (one kept from before a change) is measured side by side in the
// same run when MORVEL_COMPARE_VST3 names its bundle: BM_Vst3ChordOtherBuild, with the ratio of
// this build to it reported at the end. The repetitions of the two interleave.

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"
#include "support/RatioReport.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int heldNotes[] = { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 };

    /** The patch of the job, by the parameters' host names and normalised values. */
    struct Setting
    {
        const char* name;
        float value;
    };

    constexpr Setting chordPatch[] = {
        { "V1 Volume", 1.0f }, { "V2 Volume", 1.0f }, { "V3 Volume", 1.0f },    // 0 dB: all three sound
        { "Unison Stack", 7.0f / 8.0f },                                         // 8 of 1..9
        { "Filter Mix", 1.0f },                                                  // 100 %
    };

    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::String& bundle, int blockSize, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);

        if (types.size() != 1)
        {
            error = "no single plug-in in " + bundle;
            return {};
        }

        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

        if (instance != nullptr)
        {
            instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
        }

        return instance;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const char* name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return p;

        return nullptr;
    }

    juce::String applyPatch (juce::AudioPluginInstance& instance)
    {
        for (const auto& setting : chordPatch)
        {
            auto* found = findParameter (instance, setting.name);

            if (found == nullptr)
                return juce::String ("no parameter \"") + setting.name + "\"";

            found->setValue (setting.value);
        }

        return {};
    }

    /** What differs from the patch once the plug-in has played with it (a state it loaded on its
        own would have replaced the values): empty when nothing does.
    */
    juce::String patchMismatch (juce::AudioPluginInstance& instance)
    {
        for (const auto& setting : chordPatch)
            if (auto* p = findParameter (instance, setting.name); p == nullptr || std::abs (p->getValue() - setting.value) > 1.0e-3f)
                return juce::String ("\"") + setting.name + "\" is not as the patch sets it";

        return {};
    }

    /** Renders blocks on an audio thread of its own, the callback lock held around each block. */
    class HostedChord
    {
    public:
        HostedChord (juce::AudioPluginInstance& p, int size)
            : instance (p), blockSize (size),
              buffer (juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), size) {}

        /** Renders about seconds of audio; with offerChord the chord's note-ons go with every block
            until a block sounds (a plug-in still loading its state takes no notes). Returns the
            time spent in processBlock, or a negative value when nothing sounded.
        */
        double render (double seconds, bool offerChord)
        {
            double busy = 0.0;
            auto sounded = ! offerChord;

            std::thread audio ([&]
            {
                const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);

                for (int b = 0; b < blocks; ++b)
                {
                    buffer.clear();
                    midi.clear();

                    if (! sounded)
                        for (const auto note : heldNotes)
                            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

                    const auto start = std::chrono::steady_clock::now();
                    {
                        const juce::ScopedLock lock (instance.getCallbackLock());
                        instance.processBlock (buffer, midi);
                    }
                    busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

                    sounded = sounded || buffer.getMagnitude (0, 0, blockSize) > 1.0e-5f;
                }
            });

            audio.join();
            return sounded ? busy : -1.0;
        }

    private:
        juce::AudioPluginInstance& instance;
        const int blockSize;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };

    void renderChord (benchmark::State& state, const juce::String& bundle)
    {
        juce::MessageManager::getInstance();
        const auto blockSize = (int) state.range (0);

        juce::String error;
        auto instance = createInstance (bundle, blockSize, error);

        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        if (const auto patchError = applyPatch (*instance); patchError.isNotEmpty())
        {
            state.SkipWithError (patchError.toRawUTF8());
            return;
        }

        HostedChord chord (*instance, blockSize);

        // The notes start once the plug-in plays (up to 30 s of blocks while it loads), then the
        // wavetables the voices asked for get rendered on the plug-in's own threads: the chord is
        // held until a second of it costs what the second before did (within 5 %).
        if (chord.render (30.0, true) < 0.0)
        {
            state.SkipWithError ("the chord never sounded");
            return;
        }

        auto previous = chord.render (1.0, false);

        for (int settling = 0; settling < 20; ++settling)
        {
            runMessageLoopFor (50);
            const auto now = chord.render (1.0, false);

            if (std::abs (now - previous) < 0.05 * previous)
                break;

            previous = now;
        }

        if (const auto mismatch = patchMismatch (*instance); mismatch.isNotEmpty())
        {
            state.SkipWithError (mismatch.toRawUTF8());
            return;
        }

        double busy = 0.0, audio = 0.0;

        for (auto _ : state)
        {
            const auto seconds = chord.render (1.0, false);
            state.SetIterationTime (seconds);
            busy += seconds;
            audio += 1.0;
        }

        state.counters["core"] = audio > 0.0 ? busy / audio : 0.0;

        instance->releaseResources();
        instance.reset();
        runMessageLoopFor (50);      // what the plug-in posted on its way out
    }

    void BM_Vst3Chord (benchmark::State& state)             { renderChord (state, MORVEL_VST3_BUNDLE); }

    void BM_Vst3ChordOtherBuild (benchmark::State& state)
    {
        renderChord (state, juce::String::fromUTF8 (std::getenv ("MORVEL_COMPARE_VST3")));
    }

    void addBlockSizes (benchmark::internal::Benchmark* b)
    {
        b->Arg (64)->Arg (512)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
    }

    [[maybe_unused]] const bool otherBuildRegistered = []
    {
        if (const auto* other = std::getenv ("MORVEL_COMPARE_VST3"); other != nullptr && *other != 0)
            addBlockSizes (benchmark::RegisterBenchmark ("BM_Vst3ChordOtherBuild", BM_Vst3ChordOtherBuild));

        return true;
    }();
}

BENCHMARK (BM_Vst3Chord)->Apply (addBlockSizes);

MORVEL_BENCHMARK_RATIO (BM_Vst3Chord, BM_Vst3ChordOtherBuild);
