// The instrument's worst audio block while its rack loads an effect from the effect menu with
// notes playing: a built-in effect (the Reverb) and a VST3 plug-in (the tests' fixture
// "FixtureParams"). The audio thread runs paced like a device callback (one 128-frame block per
// period at 48 kHz, the deadline), holding the instrument's callback lock around each block as
// hosts do; a block's time counts from its wake-up, the wait for that lock included. The same
// paced run with nothing loading, as long, gives what the machine itself adds.
//
// Counters: worst_loading_us (from the menu choice until the slot holds the new effect and has
// settled), worst_us (the whole run, the new effect playing 300 ms after its load included),
// late_blocks, and idle_worst_us / idle_late_blocks of the run with nothing loading.

#include <benchmark/benchmark.h>

#include "framework/chain/EffectsHost.h"
#include "framework/state/MySharedData.h"
#include "gui/racks/EffectMenu.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double deadlineUs = 1.0e6 * blockSize / sampleRate;

    /** The fixture VST3 the tests build, scanned; an empty description when it is missing. */
    juce::PluginDescription fixtureDescription()
    {
        const auto bundle = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getSiblingFile ("tests").getChildFile ("fixtures")
                                .getChildFile ("plugins").getChildFile ("FixtureParams.vst3");
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;

        if (bundle.exists())
            format.findAllTypesForFile (types, bundle.getFullPathName());

        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }

    /** The id of a menu item with this text (submenus searched too), or 0. */
    int menuItemFor (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;

        return 0;
    }

    /** Blocks of the instrument, one per period, a chord held from the first block on. */
    class PacedAudio
    {
    public:
        explicit PacedAudio (MorvelAP& instrumentToRun) : instrument (instrumentToRun)
        {
            thread = std::thread ([this] { run(); });
        }

        ~PacedAudio()       { stop(); }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        std::atomic<bool> loading { false };
        std::atomic<double> worstUs { 0.0 }, worstLoadingUs { 0.0 };
        std::atomic<long> blocks { 0 }, late { 0 };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi, chord;

            for (const auto note : { 48, 55, 64 })
                chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            midi.ensureSize (1024);
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::micro> (deadlineUs));
            auto next = std::chrono::steady_clock::now();

            while (running.load())
            {
                std::this_thread::sleep_until (next);
                next += period;

                midi.clear();

                if (blocks.load() == 0)
                    midi.addEvents (chord, 0, -1, 0);

                buffer.clear();
                const auto duringLoad = loading.load();
                const auto start = std::chrono::steady_clock::now();
                {
                    const juce::ScopedLock sl (instrument.getCallbackLock());
                    instrument.processBlock (buffer, midi);
                }
                const auto took = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();

                worstUs = juce::jmax (worstUs.load(), took);

                if (duringLoad)
                    worstLoadingUs = juce::jmax (worstLoadingUs.load(), took);

                late += took > deadlineUs ? 1 : 0;
                ++blocks;
            }
        }

        MorvelAP& instrument;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    void runMenuLoad (benchmark::State& state, const juce::String& itemText)
    {
        juce::MessageManager::getInstance();

        for (auto _ : state)
        {
            auto instrument = makePreparedInstrument (sampleRate, blockSize);
            waitUntilInstrumentSettled (*instrument);
            auto slot = instrument->getEffectsHost()->getSlot (1);
            const auto item = menuItemFor (EffectMenu::build (EffectMenu::effectsFor (*slot)), itemText);

            if (item == 0)
            {
                state.SkipWithError ("the effect is not in the menu");
                return;
            }

            const auto windowStart = std::chrono::steady_clock::now();
            PacedAudio audio (*instrument);
            runMessageLoopUntil ([&] { return audio.blocks.load() > 100; }, 5000);   // the chord sounds

            audio.loading = true;
            const auto loadStart = std::chrono::steady_clock::now();
            EffectMenu::handleResult (*slot, item);
            const auto loaded = runMessageLoopUntil ([&] { return slot->hasPluginInstance(); }, 20000)
                                 && waitUntilInstrumentSettled (*instrument);
            const std::chrono::duration<double, std::milli> loadMs = std::chrono::steady_clock::now() - loadStart;
            audio.loading = false;

            runMessageLoopFor (300);   // the new effect plays a while
            audio.stop();
            const auto window = std::chrono::steady_clock::now() - windowStart;

            // The same paced run for as long with nothing loading.
            PacedAudio idle (*instrument);
            runMessageLoopFor ((int) std::chrono::duration_cast<std::chrono::milliseconds> (window).count());
            idle.stop();

            if (! loaded)
                state.SkipWithError ("the effect did not load");

            state.counters["load_ms"] = loadMs.count();
            state.counters["worst_loading_us"] = audio.worstLoadingUs.load();
            state.counters["worst_us"] = audio.worstUs.load();
            state.counters["late_blocks"] = (double) audio.late.load();
            state.counters["blocks"] = (double) audio.blocks.load();
            state.counters["idle_worst_us"] = idle.worstUs.load();
            state.counters["idle_late_blocks"] = (double) idle.late.load();
            state.counters["deadline_us"] = deadlineUs;
        }
    }

    void BM_WorstBlockWhileTheMenuLoadsABuiltInEffect (benchmark::State& state)
    {
        runMenuLoad (state, "Reverb");
    }

    void BM_WorstBlockWhileTheMenuLoadsAVst3Plugin (benchmark::State& state)
    {
        const auto fixture = fixtureDescription();

        if (fixture.name.isEmpty())
        {
            state.SkipWithError ("the fixture plug-ins are missing: build the MorvelFixture_VST3 target");
            return;
        }

        const auto shared = MySharedData::getInstance();   // the known list lives as long as this
        auto& known = shared->knownPluginList;
        const auto wasKnown = known.getTypeForIdentifierString (fixture.createIdentifierString()) != nullptr;
        known.addType (fixture);
        runMenuLoad (state, fixture.name);

        if (! wasKnown)
            known.removeType (fixture);
    }
}

BENCHMARK (BM_WorstBlockWhileTheMenuLoadsABuiltInEffect)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WorstBlockWhileTheMenuLoadsAVst3Plugin)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
