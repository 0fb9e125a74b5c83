// The audio thread never reads a parameter's names: a host or an editor that holds a names lock
// (to copy a name while a state renames the slots) never holds up a block.

#include "framework/parameters/ParameterNames.h"
#include "framework/processor/GainProcessor.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace MorvelAPNameLocksTestFile
{
namespace
{
    constexpr int blockSize = 256;
    constexpr int numBlocks = 400;
    constexpr int learnedController = 20;

    /** Every parameter a block may drive: the instrument's, its slots' and its modulation's. */
    juce::Array<MidiParam*> everyParameter (MorvelAP& instrument)
    {
        juce::Array<MidiParam*> all;

        for (auto* p : instrument.params)
            all.add (p);

        auto* host = instrument.getEffectsHost();

        for (int slot = 0; slot < host->getNumSlots(); ++slot)
            for (auto* p : host->getSlot (slot)->params)
                all.add (p);

        return all;
    }

    /** Holds the names locks of the given parameters for its lifetime, as a thread copying their
        names holds them one at a time.
    */
    class HeldNameLocks
    {
    public:
        explicit HeldNameLocks (const juce::Array<MidiParam*>& params)
        {
            for (auto* p : params)
                if (auto* lock = &ParameterNames::lockFor (*p); held.insert (lock).second)
                    lock->enter();
        }

        ~HeldNameLocks()
        {
            for (auto* lock : held)
                lock->exit();
        }

        size_t size() const noexcept    { return held.size(); }

    private:
        std::set<juce::SpinLock*> held;
    };
}

TEST (MorvelAPNameLocks, BlocksWithLearnedControllersAndAutomationNeverWaitForANameLock)
{
    auto instrument = makePreparedInstrument (48000.0, blockSize);
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));

    auto* host = instrument->getEffectsHost();
    host->getSlot (0)->setPluginDescription (nativeEffectDescription (GainProcessor::typeId), true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host->getEffect (0)->getNativeProcessor() != nullptr; }));
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));

    // Every parameter (slot macros and "Pitch Bend Amount" among them) follows one learned controller.
    const auto params = everyParameter (*instrument);

    for (auto* p : params)
        p->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, learnedController, 64), {}));

    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> go { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        while (! go.load())
            std::this_thread::yield();

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            fillDrivingMidi (midi, block, learnedController);

            // A host's automation arrives with the block, on the audio thread.
            for (int i = 0; i < instrument->params.size(); i += 7)
                instrument->params[i]->setValue ((float) ((block * 13 + i) % 100) / 100.0f);

            const juce::ScopedLock sl (instrument->getCallbackLock());
            instrument->processBlock (buffer, midi);
            blocksDone.fetch_add (1);
        }
    });

    int doneWhileHeld = 0;
    {
        const HeldNameLocks locks (params);
        EXPECT_GT (locks.size(), 1u);
        go = true;

        // No message loop runs here: the message thread's own timers read names.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (blocksDone.load() < numBlocks && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        doneWhileHeld = blocksDone.load();
    }

    audio.join();
    EXPECT_EQ (doneWhileHeld, numBlocks) << "a block waited for a names lock";

    // The learned controller drove the parameters meanwhile: its last value reached them.
    const auto lastValue = (float) (((numBlocks - 1) * 7) % 128) / 127.0f;

    for (auto* p : { instrument->params[MorvelAP::firstSlotParamIndex], host->getSlot (0)->params[0] })
    {
        const auto mappings = p->getMappings();
        ASSERT_FALSE (mappings.empty());
        EXPECT_FLOAT_EQ (mappings[0].lastValue.load(), lastValue);
    }
}

} // namespace MorvelAPNameLocksTestFile
