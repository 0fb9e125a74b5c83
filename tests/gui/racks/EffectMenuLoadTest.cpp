#include "TestBuildPaths.h"
#include "framework/chain/EffectsHost.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/MySharedData.h"
#include "gui/racks/EffectMenu.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    /** The instrument's blocks on a thread of their own, as a host's audio callback runs them:
        the callback lock held around each block, a chord held from the first block on.
    */
    class RunningInstrument
    {
    public:
        explicit RunningInstrument (MorvelAP& instrumentToRun) : instrument (instrumentToRun)
        {
            thread = std::thread ([this] { run(); });
        }

        ~RunningInstrument()
        {
            running = false;
            thread.join();
        }

        /** Whether the audio thread runs count more blocks within the time-out, while the caller
            (the message thread, stuck in a load) waits; the loudest of them is kept.
        */
        bool runsBlocksMeanwhile (int count, int timeoutMs)
        {
            const auto target = blocks.load() + count;
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            loudestWhileWaited = 0.0f;
            waiting = true;

            while (blocks.load() < target && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);

            waiting = false;
            return blocks.load() >= target;
        }

        std::atomic<long> blocks { 0 };
        std::atomic<float> loudestWhileWaited { 0.0f };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi, chord;

            for (const auto note : { 48, 55, 64 })
                chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            midi.ensureSize (1024);

            while (running.load())
            {
                midi.clear();

                if (blocks.load() == 0)
                    midi.addEvents (chord, 0, -1, 0);

                buffer.clear();
                {
                    const juce::ScopedLock sl (instrument.getCallbackLock());
                    instrument.processBlock (buffer, midi);
                }

                if (waiting.load())
                    loudestWhileWaited = juce::jmax (loudestWhileWaited.load(), buffer.getMagnitude (0, blockSize));

                ++blocks;
                std::this_thread::yield();
            }
        }

        static constexpr int blockSize = 128;
        MorvelAP& instrument;
        std::atomic<bool> running { true }, waiting { false };
        std::thread thread;
    };

    /** While it lives, the factory's maker of a type calls a hook right after it has made the
        processor (so a test holds a built-in effect's load open at its creation).
    */
    class HookedMaker
    {
    public:
        HookedMaker (int typeIdToHook, std::function<void()> afterCreation) : typeId (typeIdToHook)
        {
            original = ProcessorFactory::find (typeId)->create;
            hook = std::move (afterCreation);
            ProcessorFactory::setMaker (typeId, &make);
        }

        ~HookedMaker()
        {
            ProcessorFactory::setMaker (typeId, original);
            hook = nullptr;
        }

    private:
        static InternalPlugin* make()
        {
            auto* made = original != nullptr ? original() : nullptr;

            if (hook != nullptr)
                hook();

            return made;
        }

        const int typeId;
        static inline ProcessorFactory::Maker original = nullptr;
        static inline std::function<void()> hook;
    };

    juce::PluginDescription vst3Fixture()
    {
        const auto bundle = juce::File (MORVEL_FIXTURE_DIR).getChildFile ("plugins").getChildFile ("FixtureParams.vst3");
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }

    int menuItemFor (PluginReferencer& slot, const juce::String& text)
    {
        const auto menu = EffectMenu::build (EffectMenu::effectsFor (slot));

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;

        return 0;
    }
}

//==============================================================================
TEST (EffectMenuLoad, TheInstrumentsBlocksKeepRunningWhileAnEffectLoadsFromTheMenu)
{
    constexpr int reverbTypeId = 10;
    const auto fixture = vst3Fixture();
    ASSERT_FALSE (fixture.name.isEmpty()) << "the fixture plug-ins are missing";

    const auto shared = MySharedData::getInstance();
    shared->knownPluginList.addType (fixture);

    auto instrument = makePreparedInstrument (48000.0, 128);
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    auto* host = instrument->getEffectsHost();

    RunningInstrument audio (*instrument);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return audio.blocks.load() > 50; }, 20000));

    // Each load is held open on the message thread, at the effect's creation (built-in) and once
    // the slot has set it up; meanwhile the audio thread must go on playing the chord.
    struct Case { const char* label; juce::String item; int slot; bool holdAtCreation; };

    const Case cases[] = { { "built-in Reverb", "Reverb", 1, true },
                           { "VST3 fixture", fixture.name, 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto slot = host->getSlot (c.slot);
        const auto item = menuItemFor (*slot, c.item);
        ASSERT_NE (item, 0);

        juce::StringArray held, stalled;
        float quietest = 1.0f;

        const auto hold = [&] (const char* phase)
        {
            held.add (phase);

            if (! audio.runsBlocksMeanwhile (20, 10000))
                stalled.add (phase);

            quietest = juce::jmin (quietest, audio.loudestWhileWaited.load());
        };

        slot->onEffectChanged = [&hold] { hold ("set up"); };
        {
            std::unique_ptr<HookedMaker> hooked;

            if (c.holdAtCreation)
                hooked = std::make_unique<HookedMaker> (reverbTypeId, [&hold] { hold ("created"); });

            EffectMenu::handleResult (*slot, item);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return slot->hasPluginInstance(); }, 20000));
            ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
        }
        slot->onEffectChanged = nullptr;

        EXPECT_EQ (held.joinIntoString (", "), c.holdAtCreation ? "created, set up" : "set up");
        EXPECT_TRUE (stalled.isEmpty()) << stalled.joinIntoString (", ");
        EXPECT_GT (quietest, 0.01f);   // the chord sounded all along
        EXPECT_EQ (slot->getEffect()->getEffectName(), c.item);
    }

    shared->knownPluginList.removeType (fixture);
}
