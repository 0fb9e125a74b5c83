// The effect chain's cost: four pass-through built-in effects (gain stages at 0 dB) against a
// plain copy of the same block; and the worst block time of a running chain while a plug-in that
// takes 20 s to create loads into another slot (block deadline: 128 frames at 48 kHz), against the
// same chain run as long with nothing loading. Both runs are paced like a device callback: one
// block every 128 frames' time.

#include <benchmark/benchmark.h>

#include "framework/chain/EffectsHost.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/chain/NativeEffectList.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
    /** A private known list and VST3 creation; nothing is shown to anyone. */
    class BenchServices final : public EffectChainServices
    {
    public:
        BenchServices()
        {
            NativeEffectList::addNativeEffectDescriptions (known);
            formats.addFormat (new juce::VST3PluginFormat());
        }

        juce::KnownPluginList& getKnownPluginList() override          { return known; }

        std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription& d, double rate,
                                                                         int blockSize, juce::String& error) override
        {
            return formats.createPluginInstance (d, rate, blockSize, error);
        }

        InternalPlugin* createNativeProcessor (int typeId) override   { return InternalPlugin::createProcessorOfType (typeId); }
        void loadDefaultPreset (InternalPlugin&) override             {}
        double getSampleRate() override                               { return 48000.0; }
        int getBlockSize() override                                   { return 128; }
        juce::AudioPlayHead* getPlayHead() override                   { return nullptr; }
        void showMessage (const juce::String& title, const juce::String& message) override
        {
            std::fprintf (stderr, "%s: %s\n", title.toRawUTF8(), message.toRawUTF8());
        }

        juce::KnownPluginList known;
        juce::AudioPluginFormatManager formats;
    };


    /** A chain of four slots, the first `loaded` of them holding a gain stage at 0 dB. */
    std::unique_ptr<EffectsHost> makeChain (std::shared_ptr<BenchServices> services, int loaded, int blockSize)
    {
        auto host = std::make_unique<EffectsHost> (nullptr, services);

        while (host->getNumSlots() < 4)
            host->addSlot();

        host->prepareToPlay (48000.0, blockSize);

        for (int i = 0; i < loaded; ++i)
        {
            auto* gain = InternalPlugin::createProcessorOfType (43);
            gain->inEffectSlot = true;
            gain->loadDefaultPresetOnPrepare = false;
            host->getEffect (i)->setNativeProcessor (std::unique_ptr<InternalPlugin> (gain));
        }

        return host;
    }

    //==============================================================================

    void runChain (benchmark::State& state, int loaded)
    {
        juce::MessageManager::getInstance();
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        auto host = makeChain (std::make_shared<BenchServices>(), loaded, n);

        for (int i = 0; i < 200; ++i)   // past every fade-in
            host->processBlock (buffer, midi);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, 0, n);

            host->handleMidiForParameters (midi);
            host->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_ChainFourGainSlots (benchmark::State& state)    { runChain (state, 4); }
    void BM_ChainFourEmptySlots (benchmark::State& state)   { runChain (state, 0); }

    //==============================================================================
    /** The description of the slow fixture: the scan of its fast twin (the same binary) pointed
        at the slow bundle, so that only the load itself takes the 20 s.
    */
    juce::PluginDescription slowFixtureDescription()
    {
        const auto fixtures = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory().getSiblingFile ("tests").getChildFile ("fixtures");
        const auto fast = fixtures.getChildFile ("plugins").getChildFile ("FixtureParams.vst3");
        const auto slow = fixtures.getChildFile ("slow").getChildFile ("FixtureHang.vst3");

        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;

        if (slow.exists())
            format.findAllTypesForFile (types, fast.getFullPathName());

        if (types.isEmpty())
            return {};

        auto description = *types[0];
        description.fileOrIdentifier = slow.getFullPathName();
        return description;
    }

    void BM_WorstBlockWhileASlowPluginLoads (benchmark::State& state)
    {
        juce::MessageManager::getInstance();
        constexpr int blockSize = 128;
        constexpr double deadlineUs = 1.0e6 * blockSize / 48000.0;

        const auto slow = slowFixtureDescription();

        if (slow.name.isEmpty())
        {
            state.SkipWithError ("the fixture plug-ins are missing: build the MorvelFixture_VST3 target");
            return;
        }

        auto services = std::make_shared<BenchServices>();
        services->known.addType (slow);
        auto host = makeChain (services, 3, blockSize);

        for (auto _ : state)
        {
            struct Worst
            {
                std::atomic<double> beforeSwap { 0.0 }, afterSwap { 0.0 };
                std::atomic<long> blocks { 0 }, late { 0 };
            };

            // One block per period, as a device callback would ask; the slot's instance appears
            // mid-run. A block's time is counted from its wake-up.
            const auto runAudio = [&] (std::atomic<bool>& running, Worst& worst)
            {
                auto buffer = makeStereoSignal (blockSize);
                juce::MidiBuffer midi;
                auto* loadingEffect = host->getEffect (3);
                const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::micro> (deadlineUs));
                auto next = std::chrono::steady_clock::now();

                while (running.load())
                {
                    std::this_thread::sleep_until (next);
                    next += period;

                    const auto swapped = loadingEffect->hasInstance();
                    const auto start = std::chrono::steady_clock::now();
                    host->handleMidiForParameters (midi);
                    host->processBlock (buffer, midi);
                    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;

                    auto& slot = swapped ? worst.afterSwap : worst.beforeSwap;
                    slot = juce::jmax (slot.load(), took.count());
                    worst.late += took.count() > deadlineUs ? 1 : 0;
                    ++worst.blocks;
                }
            };

            Worst during;
            std::atomic<bool> running { true };
            const auto windowStart = std::chrono::steady_clock::now();
            std::thread audio ([&] { runAudio (running, during); });

            // The message thread: the slot builds the plug-in (20 s in its constructor).
            auto slot = host->getSlot (3);
            slot->setPluginDescription (slow, true);
            slot->updateEffect();
            const std::chrono::duration<double> loadTime = std::chrono::steady_clock::now() - windowStart;

            std::this_thread::sleep_for (std::chrono::milliseconds (200));   // the new instance runs a while
            running = false;
            audio.join();
            const auto window = std::chrono::steady_clock::now() - windowStart;

            // The same paced loop for as long with nothing loading: what the machine itself adds.
            Worst idle;
            {
                std::atomic<bool> idleRunning { true };
                std::thread idleAudio ([&] { runAudio (idleRunning, idle); });
                std::this_thread::sleep_for (window);
                idleRunning = false;
                idleAudio.join();
            }

            state.counters["load_s"] = loadTime.count();
            state.counters["loaded"] = host->getEffect (3)->hasInstance() ? 1.0 : 0.0;
            state.counters["blocks"] = (double) during.blocks.load();
            state.counters["late_blocks"] = (double) during.late.load();
            state.counters["window_s"] = std::chrono::duration<double> (window).count();
            state.counters["idle_blocks"] = (double) idle.blocks.load();
            state.counters["idle_worst_us"] = juce::jmax (idle.beforeSwap.load(), idle.afterSwap.load());
            state.counters["idle_late_blocks"] = (double) idle.late.load();
            state.counters["worst_loading_us"] = during.beforeSwap.load();
            state.counters["worst_after_swap_us"] = during.afterSwap.load();
            state.counters["deadline_us"] = deadlineUs;
        }
    }
}

BENCHMARK (BM_ChainFourEmptySlots)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_ChainFourGainSlots)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_WorstBlockWhileASlowPluginLoads)->Iterations (1)->Repetitions (1)->Unit (benchmark::kSecond)->UseRealTime();

MORVEL_BENCHMARK_RATIO (BM_ChainFourEmptySlots, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_ChainFourGainSlots, BM_StereoCopyBaseline);
