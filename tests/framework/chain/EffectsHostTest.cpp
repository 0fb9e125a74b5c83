/*
 * Runs an effect chain block by block and compares its output with the values its mix, fades and
 * slots should give. Tests load effects through the fixture, which pumps the message loop until
 * the slot is ready, and then call processBlock either directly or from a thread of their own.
 * Inverting effects are used widely because wet and dry then differ in sign, so a wrong mix shows
 * at once. Fades are counted in samples at 48 kHz, so tests first run enough blocks to get past a
 * fade before they measure. Several tests also check that processing allocates nothing or does not
 * wait for a lock.
 */
#include "framework/chain/EffectsHost.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"

#include "framework/chain/EffectChainTestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    struct ChainFixture
    {
        explicit ChainFixture (int numSlots = 1, int blockSize = 512)
        {
            // Adds only the slots still lacking, whatever number the host starts with.
            while (host.getNumSlots() < numSlots)
                host.addSlot();

            host.prepareToPlay (48000.0, blockSize);
        }

        /** Chooses an effect for a slot and runs the loop until it is in place. */
        bool load (int slot, const juce::PluginDescription& d)
        {
            // Loading finishes on the message loop, so the wait needs both the requested id and
            // the end of the hold. Processing before that could measure a slot that still sits
            // out. False means the loop gave up waiting.
            host.getSlot (slot)->setPluginDescription (d, true);
            return runMessageLoopUntil ([&] { return host.getEffect (slot)->getLoadedUniqueId() == d.uniqueId
                                                     && ! host.getEffect (slot)->isHeldOut(); });
        }

        // Must stay declared before host: members are initialised in this order, and host is built
        // from this pointer.
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        EffectsHost host { nullptr, services };
    };
}

//==============================================================================
TEST (EffectsHost, GetSlotAddsNumberedSlotsWithTheirMacros)
{
    ChainFixture f;
    EXPECT_TRUE (f.host.getHostName().startsWith ("Effect Host "));
    ASSERT_EQ (f.host.getNumSlots(), 1);

    // Indices start at 0 and slot numbers at 1, so asking for index 5 grows the chain from one
    // slot to six. A negative index gives null.
    ASSERT_NE (f.host.getSlot (5), nullptr);
    EXPECT_EQ (f.host.getNumSlots(), 6);
    EXPECT_EQ (f.host.getSlot (-1), nullptr);

    for (int s = 0; s < 6; ++s)
    {
        auto slot = f.host.getSlot (s);
        EXPECT_EQ (slot->getSlotNumber(), s + 1);
        ASSERT_EQ (slot->params.size(), 10);

        // For s = 2 the ids run from "FX3.0" to "FX3.9": the slot number starts at 1 and the macro
        // number at 0.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (slot->params[i]->getParameterID(), "FX" + juce::String (s + 1) + "." + juce::String (i));
    }
}

TEST (EffectsHost, FullMixWithEmptySlotsLeavesTheBlockExactly)
{
    ChainFixture f (4);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    const auto input = buffer;

    EXPECT_EQ (allocationsOnAudioThread ([&] { f.host.processBlock (buffer, midi); }, 0), 0u);

    // Compared with exactly zero, so even a rounding error from mixing dry with an identical wet
    // signal would fail.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (maxDifference (buffer, input, ch), 0.0f);
}

TEST (EffectsHost, HalfMixOfAnInvertingEffectCancelsAfterTheRamps)
{
    ChainFixture f;
    ASSERT_TRUE (f.load (0, f.services->addFake ("Invert", -1.0f, 7001)));
    f.host.fxMix.setPlainValue (50.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Twelve blocks are 6144 samples. The last one, which is checked below, starts at sample 5632,
    // after both ramps, where 0.5 * x + 0.5 * -x is zero.
    for (int block = 0; block < 12; ++block)    // past the effect's 4800-sample fade-in and the chain's 2400-sample ramp
    {
        fillWithSine (buffer, block * 512);
        f.host.processBlock (buffer, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), 0.0f, 1.0e-6f);
}

// A block that leaves full wet ramps from the wet to that very block's dry signal, whether the
// mix or the switch moved, however many fully wet blocks came before it.
TEST (EffectsHost, TheFirstBlockThatLeavesFullWetMixesItsOwnDrySignal)
{
    struct Case
    {
        const char* name;
        float mixPercent, enabled, target;
    };

    for (const auto& c : { Case { "mix halved", 50.0f, 1.0f, 0.5f },
                           Case { "switched off", 100.0f, 0.0f, 0.0f } })
    {
        // A new chain for each case, so the second starts fully wet instead of from the first
        // case's mix.
        ChainFixture f;
        ASSERT_TRUE (f.load (0, f.services->addFake ("Invert", -1.0f, 7006)));

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 12; ++block)    // fully wet, past the effect's fade-in
        {
            fillWithSine (buffer, block * 512);
            f.host.processBlock (buffer, midi);
        }

        f.host.fxMix.setPlainValue (c.mixPercent);
        f.host.fxEnable.setPlainValue (c.enabled);

        // The extra 77 samples break the phase from the previous block. A dry signal kept from an
        // earlier block would therefore not match this input.
        fillWithSine (buffer, 12 * 512 + 77);
        const auto input = buffer;
        f.host.processBlock (buffer, midi);

        // The chain's ramp takes 2400 samples from 1 to the target.
        const auto step = (c.target - 1.0f) / 2400.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // With an inverting effect the output is x * (1 - wet) - x * wet, or x * (1 - 2 *
                // wet). When the mix is halved, wet falls from 1 at sample 0 to about 0.894 at
                // sample 511, so the factor moves from -1 to about -0.787.
                const auto wet = 1.0f + step * (float) i;
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * (1.0f - 2.0f * wet), 1.0e-5f)
                    << c.name << " " << ch << " " << i;
            }
    }
}

TEST (EffectsHost, EnableOffFadesOverFiftyMillisecondsThenStopsRunningSlots)
{
    ChainFixture f;
    NamedTestProcessor* counter = nullptr;
    // Keeps a plain pointer to the processor the slot receives, so its block count can be read. It
    // must not be used once the slot has let the processor go.
    f.services->makeNative = [&] (int id) { return counter = new NamedTestProcessor ("Gain", id, -1.0f); };
    ASSERT_TRUE (f.load (0, f.services->builtIn (43)));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
        f.host.processBlock (buffer, midi);

    f.host.fxEnable.setPlainValue (0.0f);

    // 2400 samples of ramp: five blocks of 512 still run the slot, the sixth does not.
    const auto before = counter->blocks.load();

    // Four blocks cover 2048 samples of the ramp, so the fifth starts with 352 still to go and has
    // to run the slot. After it the ramp is at zero.
    for (int block = 0; block < 5; ++block)
    {
        fillWithSine (buffer, block * 512);
        f.host.processBlock (buffer, midi);
    }

    EXPECT_EQ (counter->blocks.load(), before + 5);

    fillWithSine (buffer, 99);
    const auto input = buffer;
    f.host.processBlock (buffer, midi);

    EXPECT_EQ (counter->blocks.load(), before + 5);

    // Once the ramp is over the input must come through bit for bit, with no leftover of the wet
    // signal.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (maxDifference (buffer, input, ch), 0.0f);
}

TEST (EffectsHost, ABuiltInHeldForARestoreFadesOutSitsOutAndFadesBackIn)
{
    // The processor inverts: wet is -0.5, dry +0.5. No sample may step by more than a ramp does.
    ChainFixture f (2, 256);
    std::vector<NamedTestProcessor*> made;
    f.services->makeNative = [&] (int id) { made.push_back (new NamedTestProcessor ("Gain", id, -1.0f)); return made.back(); };
    ASSERT_TRUE (f.load (0, f.services->builtIn (43)));
    ASSERT_EQ (made.size(), 1u);
    auto* effect = f.host.getEffect (0);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The last sample is carried from one call to the next, so a jump at a block boundary counts
    // as a step too.
    auto last = 0.0f, largestStep = 0.0f;

    const auto block = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

        f.host.processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
        {
            largestStep = juce::jmax (largestStep, std::abs (buffer.getSample (0, i) - last));
            last = buffer.getSample (0, i);
        }
    };

    for (int i = 0; i < 20; ++i)     // past the processor's own 50 ms fade-in
        block();

    ASSERT_NEAR (last, -0.5f, 1.0e-5f);
    // Forgets the start-up, where the first sample steps from 0 to about 0.5 and would hide what
    // follows.
    largestStep = 0.0f;

    effect->beginRestore();
    block();
    EXPECT_EQ (made[0]->blocks.load(), 21) << "the block that fades out still runs the processor";
    // Going from -0.5 to 0.5 within one block takes steps of 1/256. The block may end one such
    // step short of dry, and the factor 1.01 leaves room for rounding.
    EXPECT_NEAR (last, 0.5f, 1.01f / 256.0f);

    block();
    EXPECT_EQ (made[0]->blocks.load(), 21) << "then the slot sits out";
    EXPECT_NEAR (last, 0.5f, 1.0e-6f);

    effect->finishRestore();
    // The hold ends on the message loop, so without pumping it the next blocks could still be dry.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! effect->isHeldOut(); }, 2000));

    // 24 blocks are 6144 samples, more than the 4800 of a 100 ms fade. Together with the 21 blocks
    // already run they give the count of 45 below.
    for (int i = 0; i < 24; ++i)     // a 100 ms fade-in
        block();

    EXPECT_EQ (made[0]->blocks.load(), 45);
    EXPECT_NEAR (last, -0.5f, 1.0e-5f);
    EXPECT_LT (largestStep, 1.01f / 256.0f) << "faded both ways, never a jump";
}

TEST (EffectsHost, ASlotBusySwappingPassesTheBlockDryWithoutWaiting)
{
    ChainFixture f;
    ASSERT_TRUE (f.load (0, f.services->addFake ("Invert", -1.0f, 7002)));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 12; ++block)    // past the new instance's fade-in
        f.host.processBlock (buffer, midi);

    // Another thread holds the slot's lock, as a swap does.
    std::mutex m;
    std::condition_variable cv;
    // Two flags guard the handshake. Waiting on a flag rather than on the bare notification works
    // even if the other thread notifies first or a wait wakes early.
    bool locked = false, release = false;

    std::thread swapper ([&]
    {
        // Held by a second thread because a juce::CriticalSection can be entered again by the
        // thread that owns it. Taking it on the test's own thread would not keep processBlock out.
        const juce::ScopedLock sl (f.host.getEffect (0)->getLock());
        { std::lock_guard<std::mutex> g (m); locked = true; }
        cv.notify_all();
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [&] { return release; });
    });

    {
        std::unique_lock<std::mutex> g (m);
        // The block must not start until the lock is really held, or the slot would simply be
        // processed wet.
        cv.wait (g, [&] { return locked; });
    }

    fillWithSine (buffer);
    const auto input = buffer;
    // The lock is released only after this call returns, so a processBlock that waited for it
    // would hang the test here.
    f.host.processBlock (buffer, midi);

    { std::lock_guard<std::mutex> g (m); release = true; }
    cv.notify_all();
    // Joining guarantees the slot's lock is free again before the next block is processed.
    swapper.join();

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (maxDifference (buffer, input, ch), 0.0f);

    // The slot comes back fading in from dry, not at full wet at once.
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 512);

    f.host.processBlock (buffer, midi);
    // A slot returning at full wet would start at -0.5. The inverted output is 0.5 * (1 - 2 *
    // wet), so the positive last sample shows that the fade is still under half way.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-3f);
    EXPECT_GT (buffer.getSample (0, 511), 0.0f);
}

TEST (EffectsHost, AskingWhetherSlotsLoadNeverPassesABlockDry)
{
    // Editors and waits ask the chain whether a slot loads, all the time; the question must not
    // take the lock the audio thread processes the slot under.
    ChainFixture f (1, 256);
    std::vector<NamedTestProcessor*> made;
    f.services->makeNative = [&] (int id) { made.push_back (new NamedTestProcessor ("Gain", id, -1.0f)); return made.back(); };
    ASSERT_TRUE (f.load (0, f.services->builtIn (43)));

    // Set by the audio thread after its last block, so the questions go on for the whole run.
    std::atomic<bool> done { false };
    std::atomic<int> dryBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; block < 600; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

            f.host.processBlock (buffer, midi);

            // Past the processor's own fade-in, every block is fully wet (inverted).
            if (block > 40 && buffer.getSample (0, 255) > -0.49f)
                ++dryBlocks;
        }

        done = true;
    });

    // The answer is ignored. The loop only asks as often as it can, to collide with the blocks
    // being processed.
    while (! done.load())
        f.host.isAnySlotLoading();

    audio.join();
    EXPECT_EQ (dryBlocks.load(), 0);
}

// The chain is loading exactly while a slot's built-in processor is: from the moment it counts
// as loading to the moment it does not, and never once the slot no longer holds it.
TEST (EffectsHost, TheChainLoadsWhileABuiltInOfItsSlotsLoads)
{
    ChainFixture f (2, 256);
    std::vector<NamedTestProcessor*> made;
    f.services->makeNative = [&] (int id) { made.push_back (new NamedTestProcessor ("Gain", id, -1.0f)); return made.back(); };

    EXPECT_FALSE (f.host.isAnySlotLoading());
    // Loaded into the second slot with the first left empty, so a chain that looked only at its
    // first slot would fail.
    ASSERT_TRUE (f.load (1, f.services->builtIn (43)));
    ASSERT_EQ (made.size(), 1u);
    EXPECT_TRUE (PluginEffect::anyHoldsNativeProcessor());
    EXPECT_FALSE (f.host.isAnySlotLoading());

    // Sets the count by hand so the loading state starts and ends exactly where the test wants; no
    // job is posted. Any later change to what counts as loading has to keep this field in step.
    made[0]->postedStateJobs = 1;
    EXPECT_TRUE (f.host.isAnySlotLoading());
    made[0]->postedStateJobs = 0;
    EXPECT_FALSE (f.host.isAnySlotLoading());

    f.host.getSlot (1)->clearEffect();
    // The slot lets go of its processor on the message loop, so made[0] must not be touched from
    // here on.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.host.getEffect (1)->getInstance() == nullptr; }));
    EXPECT_FALSE (PluginEffect::anyHoldsNativeProcessor());
    EXPECT_FALSE (f.host.isAnySlotLoading());
}

TEST (EffectsHost, LongHostBlocksAreProcessedInPiecesWithoutAllocating)
{
    ChainFixture f (4, 128);
    ASSERT_TRUE (f.load (0, f.services->addFake ("Invert", -1.0f, 7003)));
    ASSERT_TRUE (f.load (2, f.services->addFake ("Half", 0.5f, 7004)));

    // 1000 is not a multiple of the prepared 128: seven full pieces leave 104 samples, so a short
    // last piece is covered too.
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    // Sample 700 lies well beyond the first 128 samples, so the event belongs to a later piece of
    // the block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 700);

    // 8000 samples, enough to bring both effects past their 4800-sample fade-in before the block
    // that is measured.
    for (int block = 0; block < 8; ++block)
        f.host.processBlock (buffer, midi);

    fillWithSine (buffer);
    const auto input = buffer;

    EXPECT_EQ (allocationsOnAudioThread ([&] { f.host.processBlock (buffer, midi); }, 0), 0u);

    // The gains multiply along the chain, -1 * 0.5 = -0.5, and the empty slots between and after
    // them must not change that.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (maxDifference (buffer, input, ch, -0.5f), 1.0e-6f);
}

TEST (EffectsHost, SlotsAddedWhileTheAudioThreadRunsAreSafe)
{
    ChainFixture f (1, 64);
    ASSERT_TRUE (f.load (0, f.services->addFake ("Invert", -1.0f, 7005)));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        // The thread uses its own buffers and shares only the host and the two atomics with the
        // test, so the host is what the added slots put under load.
        while (! stop.load())
        {
            fillWithSine (buffer);
            f.host.handleMidiForParameters (midi);
            f.host.processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int i = 0; i < 11; ++i)
    {
        f.host.addSlot();
        // Short pauses let the audio thread process blocks between additions, instead of meeting
        // all the new slots at once.
        runMessageLoopFor (2);
    }

    runMessageLoopUntil ([&] { return blocks.load() > 100; }, 2000);
    stop = true;
    // The thread uses f.host, so it has to end before the fixture is destroyed.
    audio.join();

    EXPECT_EQ (f.host.getNumSlots(), 12);
    EXPECT_FALSE (f.host.isAnySlotLoading());
}

TEST (EffectsReferencer, FollowsItsHostAndSaysNoneWhenItIsGone)
{
    // Declared outside the inner scope so that it outlives the host it follows.
    EffectsReferencer referencer;
    EXPECT_EQ (referencer.getHostName(), "none");

    {
        EffectsHost host (nullptr, std::make_shared<TestChainServices>());
        host.setDisplayName ("Synth Effects");
        referencer.setHost (&host);
        EXPECT_EQ (referencer.getHostName(), "Synth Effects");

        // While pinned, the referencer ignores a new host, null included. The check after the
        // scope shows that pinning does not keep a destroyed host.
        referencer.pinned = true;
        referencer.setHost (nullptr);
        EXPECT_EQ (referencer.getHost(), &host);
    }

    EXPECT_EQ (referencer.getHostName(), "none");
}

TEST (EffectsHost, AChainOfFourGainStagesRunsWithoutAllocatingOnTheAudioThread)
{
    ChainFixture f (4, 128);

    // makeNative is not set here, so the slots hold the real built-in processors and their own
    // processing is part of the allocation count.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (f.load (i, f.services->builtIn (43)));

    // A slot macro and the chain's mix are mapped to controllers; the host automates a macro.
    f.host.getSlot (0)->params[0]->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 20, 64), {}));
    f.host.fxMix.addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 21, 64), {}));

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // Reserves the space up front, so that filling the buffer inside the counted run does not
    // itself allocate.
    midi.ensureSize (1024);
    // Kept outside the lambda, so the signal and the controllers carry on from where they were if
    // it is run more than once.
    auto blockIndex = 0;

    const auto blocks = [&]
    {
        for (int i = 0; i < 50; ++i, ++blockIndex)
        {
            fillWithSine (buffer, blockIndex * 128);
            // The controller number alternates between 20 and 21, so both mappings are driven in
            // turn.
            fillDrivingMidi (midi, blockIndex, 20 + blockIndex % 2);
            // The macro steps through 0, 0.125 and so on up to 0.875, then starts again, so its
            // value changes on each block.
            f.host.getSlot (1)->params[0]->setValue ((float) (blockIndex % 8) / 8.0f);
            f.host.handleMidiForParameters (midi);
            f.host.processBlock (buffer, midi);
        }
    };

    EXPECT_EQ (allocationsOnAudioThread (blocks), 0u);
}
