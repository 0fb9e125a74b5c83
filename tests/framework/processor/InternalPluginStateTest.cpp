/*
 * Saves and restores processor state the way a host does, and checks the values, the bytes, the
 * timing and the sound that result. A chunk handed to setStateInformation sets the host's
 * parameters before the call returns, while the extra state is applied later by a job on the
 * load/save thread, which the message loop has to start. Tests therefore turn the message loop
 * until the job has begun or ended before they check its work. Setting extraStateDelayMs stretches
 * the job, so that a test can save, restore again, play audio or destroy the processor in the
 * middle of it.
 */
#include "framework/state/StateTestSupport.h"

#include "framework/chain/EffectsHost.h"
#include "framework/processor/GainProcessor.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/state/ValueTreeData.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace InternalPluginStateTestFile
{
namespace
{
    struct MasterProcessor : public NamedProcessor
    {
        explicit MasterProcessor (const juce::String& n = "Tessel EQ") : NamedProcessor (n)   { setAsMasterProcessor (true); }
    };

    /** A master processor whose state carries its effect chain (as the synthesiser's does). */
    struct ChainProcessor : public MasterProcessor
    {
        // The tree is passed by value, but a ValueTree is a reference to a shared node, so what
        // the chain adds lands in the caller's tree.
        void saveExtraState (juce::ValueTree tree) override
        {
            MasterProcessor::saveExtraState (tree);
            getEffectsHost()->saveState (tree);
        }

        // Mirrors saveExtraState. It runs as part of the state job, so restoring the chain may
        // need more slots while that job holds presetLock.
        void loadExtraState (juce::ValueTree tree) override
        {
            MasterProcessor::loadExtraState (tree);
            getEffectsHost()->restoreState (tree);
        }

        /** Asks the load/save thread to give up whatever it waits for. */
        void interruptJob()                 { loadSaveThread->signalThreadShouldExit(); }
    };

    void fill (juce::AudioBuffer<float>& buffer, float value)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
    }
}

//==============================================================================
TEST (InternalPluginState, GainStateRoundTripsThroughTheChunkByteForByte)
{
    GainProcessor a;
    a.loadDefaultPresetOnPrepare = false;
    a.params[0]->setPlainValue (-6.5f);
    a.outNode.volume.setPlainValue (-3.0f);
    // Pan is set and compared in normalised form, while the two gains use plain values, so both
    // ways of setting a parameter go through the chunk.
    a.inNode.pan.setNormalisedValue (0.25f, false, 0.0f);

    const auto first = chunkOf (a);

    GainProcessor b;
    b.loadDefaultPresetOnPrepare = false;
    b.setStateInformation (first.getData(), (int) first.getSize());
    ASSERT_TRUE (waitUntilLoaded (b));

    EXPECT_NEAR (b.params[0]->getPlainValue(), -6.5f, 1e-4f);
    EXPECT_NEAR (b.outNode.volume.getPlainValue(), -3.0f, 1e-4f);
    EXPECT_NEAR (b.inNode.pan.getNormalisedValue(), 0.25f, 1e-6f);
    EXPECT_TRUE (b.getLastStateError().isEmpty());

    // Rebuilt from the restored parameters, the chunk is the same bytes.
    EXPECT_EQ (chunkOf (b), first);
}

TEST (InternalPluginState, ChunkCarriesMetadataThenAssetThenTheProcessorsTree)
{
    NamedProcessor p ("Tessel EQ");
    p.metaTree.setProperty ("name", "Bright", nullptr);
    p.metaTree.setProperty ("pack", "Core", nullptr);
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 7, nullptr);
    p.metaTree.appendChild (asset, nullptr);

    const auto block = chunkOf (p);
    const auto root = ValueTreeData::read (block.getData(), block.getSize());

    ASSERT_TRUE (root.hasType ("state"));
    EXPECT_EQ (root["name"].toString(), "Bright");
    EXPECT_EQ (root["pack"].toString(), "Core");
    // The asset from the metadata comes first and the processor's own tree second; the metadata's
    // properties sit on the root itself.
    ASSERT_EQ (root.getNumChildren(), 2);
    EXPECT_TRUE (root.getChild (0).hasType ("asset"));
    EXPECT_EQ ((int) root.getChild (0)["id"], 7);

    const auto state = root.getChild (1);
    // The tree's type is the processor's name without its space: "Tessel EQ" becomes "TesselEQ".
    EXPECT_TRUE (state.hasType ("TesselEQ"));
    EXPECT_EQ (state["loaded_preset"].toString(), "Bright");
    EXPECT_TRUE (state.getChild (0).hasType ("intPlugEnabled")) << "the enabled state comes first";

    for (const auto* child : { "P0", "P1", "P2", "inNode", "outNode" })
        EXPECT_TRUE (state.getChildWithName (child).isValid()) << child;
}

TEST (InternalPluginState, OlderFormsOfStoredStateAreRead)
{
    NamedProcessor source ("FlowFilter");
    source.params[1]->setNormalisedValue (0.75f, false, 0.0f);
    const auto state = source.createStateTree (false);

    // A hexadecimal "state" property on the root.
    {
        juce::ValueTree root ("state");
        const auto bytes = bytesOf (state);
        // A group size of 0 writes the hex digits without spaces. In this form the root has no
        // child, and the whole state is in the property.
        root.setProperty ("state", juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0), nullptr);
        const auto chunk = bytesOf (root);

        NamedProcessor target ("FlowFilter");
        target.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (target));
        EXPECT_NEAR (target.params[1]->getNormalisedValue(), 0.75f, 1e-6f);
    }

    // The flow filter's state under its former name "AutoFilter".
    {
        juce::ValueTree root ("state");
        auto old = state.createCopy();
        // A ValueTree's type is fixed when it is created, so renaming means copying the contents
        // into a new tree of the other type.
        juce::ValueTree renamed ("AutoFilter");
        renamed.copyPropertiesAndChildrenFrom (old, nullptr);
        root.appendChild (renamed, nullptr);
        const auto chunk = bytesOf (root);

        NamedProcessor target ("FlowFilter");
        target.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (target));
        EXPECT_NEAR (target.params[1]->getNormalisedValue(), 0.75f, 1e-6f);
    }
}

// The source is disabled, so its chunk says 0. The master must stay at its own 1, while the slot
// processor must follow the chunk.
TEST (InternalPluginState, MasterKeepsItsEnabledStateAndASlotProcessorTakesTheTrees)
{
    NamedProcessor source;
    source.enabledParam.setPlainValue (0.0f);
    const auto chunk = chunkOf (source);

    MasterProcessor master;
    NamedProcessor slot;

    // The casts give both list entries one type, without which the loop's braced list could not be
    // deduced.
    for (InternalPlugin* p : { (InternalPlugin*) &master, (InternalPlugin*) &slot })
    {
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (*p));
    }

    EXPECT_EQ (master.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (slot.enabledParam.getPlainValue(), 0.0f);
}

TEST (InternalPluginState, TheHostSeesEveryRestoredValueWhenTheStateIsHandedOver)
{
    NamedProcessor source;
    source.params[0]->setNormalisedValue (0.25f, false, 0.0f);
    source.params[2]->setNormalisedValue (0.75f, false, 0.0f);
    const auto chunk = chunkOf (source);

    NamedProcessor p;
    p.registerParameters();
    // The log has to be attached before the state arrives, or it would miss the changes that
    // setStateInformation reports during the call.
    HostParameterLog host (p);
    p.extraStateDelayMs = 200;

    // No message loop has run: the load/save thread has not even started.
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Parameter 1 was never set in the source, but it is compared as well: untouched values have
    // to match too.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getParameters()[i]->getValue(), source.params[i]->getValue()) << i;

    EXPECT_EQ (host.lastValue (0), 0.25f);
    EXPECT_EQ (host.lastValue (2), 0.75f);

    ASSERT_TRUE (waitUntilLoaded (p));
    // Applying the values early must not replace the job or run it twice: the extra state is still
    // loaded exactly once.
    EXPECT_EQ (p.extraStateLoads.load(), 1);
    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 0.25f, 1e-6f);
    EXPECT_EQ (chunkOf (p), chunk);
}

TEST (InternalPluginState, ARestoredStateIsNotReplacedByTheDefaultPreset)
{
    AppDataFolders folders;
    NamedProcessor writer;
    writer.params[0]->setNormalisedValue (0.9f, false, 0.0f);
    // The default preset holds 0.9 and the host's state 0.3, so the final value tells which of the
    // two was applied last.
    AppDataFolders::writePreset (PresetFiles::getUserPresetsFolder(), writer, "User", "Default");

    NamedProcessor source;
    source.params[0]->setNormalisedValue (0.3f, false, 0.0f);
    const auto chunk = chunkOf (source);

    // A host restores a session: the state first, then the first prepare, which asks for the
    // default preset when nothing was loaded.
    NamedProcessor p;
    p.loadDefaultPresetOnPrepare = true;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    p.prepareToPlay (48000.0, 512);

    // Gives a default preset load that was wrongly posted time to run. Checking at once could pass
    // before it had overwritten the state.
    runMessageLoopFor (200);
    ASSERT_TRUE (waitUntilLoaded (p));
    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 0.3f, 1e-6f);
    EXPECT_EQ (chunkOf (p), chunk);
}

TEST (InternalPluginState, TheProgramIsNamedAfterTheLoadedPreset)
{
    NamedProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");

    NamedProcessor source;
    source.metaTree.setProperty ("name", "Warm Pad", nullptr);
    const auto chunk = chunkOf (source);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (p));

    EXPECT_EQ (p.getProgramName (0), "Warm Pad");
    // There is one program, so index 1 is out of range and must give an empty name, not the
    // preset's.
    EXPECT_EQ (p.getProgramName (1), "");
}

TEST (InternalPluginState, BadChunksNeverCrashAndLeaveTheProcessorAsItWas)
{
    NamedProcessor source;
    source.params[0]->setNormalisedValue (0.3f, false, 0.0f);
    source.metaTree.setProperty ("name", "Kept", nullptr);
    const auto good = chunkOf (source);

    NamedProcessor p;
    p.params[0]->setNormalisedValue (0.9f, false, 0.0f);
    p.metaTree.setProperty ("name", "Mine", nullptr);

    // The fixed seed makes the noise the same on every run, so a failing block can be reproduced.
    juce::Random random (42);
    juce::Array<juce::MemoryBlock> bad;

    // Cuts the good chunk at 1, 8, 15 bytes and so on, always short of its full size, so each of
    // these blocks ends too early.
    for (size_t length = 1; length < good.getSize(); length += 7)
        bad.add (juce::MemoryBlock (good.getData(), length));

    for (int i = 0; i < 200; ++i)
    {
        // The end of the range is exclusive: blocks are 1 to 399 bytes long.
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 1, 400 }));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        bad.add (noise);
    }

    // Crafted: a huge child count, and children nested far too deep.
    {
        juce::MemoryOutputStream out;
        out.writeString ("state");
        out.writeCompressedInt (0);
        // The stream holds a type, a property count of 0 and then a child count of 2147483647 with
        // no child after it. A reader that reserved room by this count would ask for a huge amount
        // of memory.
        out.writeCompressedInt (0x7fffffff);
        bad.add (out.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream out;

        // Each level is a node named "s" with no properties and one child, 100000 levels deep. A
        // reader that recursed without a depth limit could run out of stack, and the innermost
        // child is missing as well.
        for (int depth = 0; depth < 100000; ++depth)
        {
            out.writeString ("s");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
        }

        bad.add (out.getMemoryBlock());
    }

    // One processor takes all the blocks in turn, so damage left behind by one of them would show
    // in a later check or in the good load at the end.
    for (const auto& block : bad)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());

        // A block that still forms a tree (truncation never does; noise hardly) may load;
        // otherwise the error is stated and only the metadata is cleared.
        if (ValueTreeData::isWellFormed (block.getData(), block.getSize()))
            continue;

        EXPECT_FALSE (p.getLastStateError().isEmpty());
        EXPECT_EQ (p.metaTree.getNumProperties(), 0);
    }

    // Noise that happened to form a tree may have posted a job, so that has to end before the
    // value is read. The good chunk holds 0.3; seeing 0.9 shows that no truncated copy of it was
    // applied.
    waitUntilLoaded (p);
    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 0.9f, 1e-6f);

    // A null pointer with a size of 10 must be turned away before anything is read. The good chunk
    // after it shows that the processor still loads.
    p.setStateInformation (nullptr, 10);
    p.setStateInformation (good.getData(), (int) good.getSize());
    ASSERT_TRUE (waitUntilLoaded (p));
    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 0.3f, 1e-6f);
    EXPECT_EQ (p.metaTree["name"].toString(), "Kept");
}

//==============================================================================
TEST (InternalPluginLoadSave, AHostSavingDuringALoadGetsTheStateBeingLoaded)
{
    NamedProcessor source;
    source.params[2]->setNormalisedValue (0.125f, false, 0.0f);
    source.extraState = "from the chunk";
    const auto chunk = chunkOf (source);

    NamedProcessor p;
    p.extraStateDelayMs = 300;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.isLoading(); }, 1000));

    // The host asks in the middle of the job: it gets the pending state and the job goes on.
    EXPECT_EQ (chunkOf (p), chunk);
    EXPECT_TRUE (p.isLoading());

    ASSERT_TRUE (waitUntilLoaded (p));
    // A count of 1 shows that the save neither cancelled the job nor made it start again.
    EXPECT_EQ (p.extraStateLoads.load(), 1);
    EXPECT_EQ (p.extraStateSeen, "from the chunk");
    EXPECT_NEAR (p.params[2]->getNormalisedValue(), 0.125f, 1e-6f);
    EXPECT_FALSE (p.restoring.load());
}

TEST (InternalPluginLoadSave, ASecondStateDuringASlowJobWins)
{
    NamedProcessor first, second;
    first.params[0]->setNormalisedValue (0.2f, false, 0.0f);
    first.extraState = "first";
    second.params[0]->setNormalisedValue (0.8f, false, 0.0f);
    second.extraState = "second";

    NamedProcessor p;
    p.extraStateDelayMs = 200;

    const auto a = chunkOf (first), b = chunkOf (second);
    p.setStateInformation (a.getData(), (int) a.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.isLoading(); }, 1000));
    // Arrives while the first job is still in its 200 ms delay. The end result must be 0.8 and
    // "second", with nothing of the first state written over it afterwards.
    p.setStateInformation (b.getData(), (int) b.getSize());

    ASSERT_TRUE (waitUntilLoaded (p));
    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 0.8f, 1e-6f);
    EXPECT_EQ (p.extraStateSeen, "second");

    // The lock is free once the thread is idle.
    const juce::ScopedTryLock stl (p.presetLock);
    EXPECT_TRUE (stl.isLocked());
}

TEST (InternalPluginLoadSave, WithoutAudioTheMasterWaitsForTheFadeAndOthersApplyAtOnce)
{
    NamedProcessor source;
    source.params[0]->setNormalisedValue (0.6f, false, 0.0f);
    const auto chunk = chunkOf (source);

    MasterProcessor master;
    NamedProcessor plain;
    // Without this wait the settings load would still be running when the clock starts, and the
    // measured time would include it.
    ASSERT_TRUE (waitUntilLoaded (master));     // its settings load

    // No audio block is ever processed here, so nothing moves the master's fade along. Its job
    // must wait at least 400 ms for the fade, yet give up and apply the state within 3000 ms; the
    // other processor has to finish within 300 ms.
    for (auto [p, atLeastMs, atMostMs] : { std::tuple<InternalPlugin*, double, double> { &master, 400.0, 3000.0 },
                                          std::tuple<InternalPlugin*, double, double> { &plain, 0.0, 300.0 } })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (*p));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_GE (took, atLeastMs) << p->getName();
        EXPECT_LE (took, atMostMs) << p->getName();
        EXPECT_NEAR (p->params[0]->getNormalisedValue(), 0.6f, 1e-6f);
    }
}

TEST (InternalPluginLoadSave, SettingsLoadOnceOnTheMasterOnly)
{
    AppDataFolders folders;
    NamedProcessor source;
    const auto chunk = chunkOf (source);

    MasterProcessor master;
    NamedProcessor plain;
    // Asks for a settings load outright on a processor that is not a master; the count of 0 below
    // shows that the request is ignored.
    plain.startSettingsLoad();

    for (int i = 0; i < 3; ++i)
    {
        master.setStateInformation (chunk.getData(), (int) chunk.getSize());
        plain.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (master));
        ASSERT_TRUE (waitUntilLoaded (plain));
    }

    // A surplus load that was posted but had not started would be missed by the counts, so the
    // loop turns a little longer first.
    runMessageLoopFor (50);
    EXPECT_EQ (master.settingsLoads.load(), 1);
    EXPECT_EQ (plain.settingsLoads.load(), 0);
    EXPECT_TRUE (master.sharedData->settingsReady.load());
}

TEST (InternalPluginLoadSave, LoadingJobsAreNotSaving)
{
    NamedProcessor source;
    const auto chunk = chunkOf (source);

    MasterProcessor p;
    p.extraStateDelayMs = 100;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    auto sawLoading = false;

    runMessageLoopUntil ([&]
    {
        EXPECT_FALSE (p.isSaving());
        // The flag stays set once loading was seen. Without it the wait could end before the job
        // started, when isLoading() is still false, and isSaving() would never be checked during
        // the job.
        sawLoading = sawLoading || p.isLoading();
        return sawLoading && ! p.isLoading() && ! p.stateLoadPending;
    }, 5000);

    EXPECT_TRUE (sawLoading);
}

TEST (InternalPluginLoadSave, TheOutputCrossfadesToDryWhileAStateLoads)
{
    // The processor's own output is silence; the dry input is 0.5. While the state job runs the
    // frame fades to dry; afterwards back to the processed (silent) signal.
    NamedProcessor source;
    const auto chunk = chunkOf (source);

    MasterProcessor p;
    p.oversamplingRateLimit = 0;        // no oversampling: the output is the work buffer
    p.mixParam.setPlainValue (100.0f);
    // Clearing the buffer makes the processed signal silent, so any output above zero is dry
    // input: 0.5 means fully dry, 0 fully processed.
    p.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.clear(); };
    p.prepareToPlay (48000.0, 480);
    ASSERT_TRUE (waitUntilLoaded (p));

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;

    const auto runBlock = [&]
    {
        // processBlock overwrites the buffer in place, so the input has to be filled in again for
        // each block.
        fill (buffer, 0.5f);
        midi.clear();
        p.processBlock (buffer, midi);
        // The last of the 480 samples is where a fade within the block has got furthest.
        return buffer.getSample (0, 479);
    };

    // At 48 kHz a block lasts 10 ms, so 20 blocks give start-up fades 200 ms of audio to settle.
    for (int i = 0; i < 20; ++i)
        runBlock();

    EXPECT_NEAR (runBlock(), 0.0f, 1e-6f) << "processed signal before the load";

    p.extraStateDelayMs = 200;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.isLoading(); }, 1000));

    auto peakDuringLoad = 0.0f;

    // A state that is posted but not yet started counts as loading too; testing isLoading() alone
    // could end the loop in that gap. Each turn plays 10 ms of audio and runs the message loop for
    // 10 ms, so the fade moves at about the pace of real playback.
    while (p.isLoading() || p.stateLoadPending)
    {
        peakDuringLoad = juce::jmax (peakDuringLoad, runBlock());
        runMessageLoopFor (10);
    }

    EXPECT_NEAR (peakDuringLoad, 0.5f, 1e-4f) << "the dry signal covers the load";

    for (int i = 0; i < 20; ++i)
        runBlock();

    EXPECT_NEAR (runBlock(), 0.0f, 1e-6f) << "processed signal after the load";
}

TEST (InternalPluginLoadSave, StoppingAJobIsCooperativeAndFreesTheLock)
{
    NamedProcessor source;
    const auto chunk = chunkOf (source);

    auto p = std::make_unique<NamedProcessor>();
    p->extraStateDelayMs = 150;
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p->isLoading(); }, 1000));

    // Destroying the processor mid-job waits for the job to end at its next step.
    p.reset();
    // Getting here is the test: a job that ignored the stop would keep the destructor waiting.
    SUCCEED();
}

TEST (InternalPluginLoadSave, ALoadAddingSlotsNeverWaitsForTheMessageThreadUnderThePresetLock)
{
    ChainProcessor source;
    // Asking for slot 7 grows the source's chain to 8 slots. The target below starts with 4, so
    // loading this chunk has to add 4 more.
    ASSERT_NE (source.getEffectsHost()->getSlot (7), nullptr);
    const auto chunk = chunkOf (source);

    ChainProcessor p;
    ASSERT_TRUE (waitUntilLoaded (p));
    ASSERT_EQ (p.getEffectsHost()->getNumSlots(), 4);

    // The job holds presetLock while it applies the tree; meanwhile the message thread asks for
    // the same lock. A job that then waited for the message thread would never finish: the
    // watchdog breaks such a wait after five seconds, and the test fails.
    p.extraStateDelayMs = 200;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.isLoading(); }, 1000));

    std::mutex mutex;
    std::condition_variable released;
    auto messageThreadFree = false, watchdogFired = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The predicate is tested before sleeping and after each wake-up, so an early notification
        // or a spurious wake-up does no harm. The result is false only if five seconds pass with
        // the flag still unset.
        if (! released.wait_for (lock, std::chrono::seconds (5), [&] { return messageThreadFree; }))
        {
            watchdogFired = true;
            p.interruptJob();
        }
    });

    // The preset's name does not matter: the call is here because it takes presetLock on the
    // message thread while the job holds it.
    p.forgetPreset ("Nothing Here");

    {
        // Setting the flag under the mutex keeps the change from falling between the watchdog's
        // test of it and its sleep, where the notification would be lost.
        const std::lock_guard<std::mutex> lock (mutex);
        messageThreadFree = true;
    }

    released.notify_all();
    // The watchdog writes watchdogFired on its own thread, so it must have ended before the flag
    // is read.
    watchdog.join();

    EXPECT_FALSE (watchdogFired) << "the state job and the message thread waited for each other";
    ASSERT_TRUE (waitUntilLoaded (p));
    // The new slots may appear only after the job has ended, once the message loop turns, so the
    // count gets a wait of its own.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.getEffectsHost()->getNumSlots() == 8; }, 2000));
}

TEST (InternalPluginState, AllThreeModulationListsComeBackFromTheChunk)
{
    NamedProcessor source;
    source.modulation.addMetaMod();
    source.modulation.addMetaMod();
    // Read from the source after the additions instead of being written as a number, so the test
    // holds whatever else that list contains.
    const auto numMods = source.modulation.getNumMods (ModulationLists::modList);
    const auto chunk = chunkOf (source);

    NamedProcessor p;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (p));

    EXPECT_EQ (p.modulation.getNumMods (ModulationLists::metaList), 2);
    EXPECT_EQ (p.modulation.getNumMods (ModulationLists::modList), numMods);
    EXPECT_EQ (chunkOf (p), chunk);
}

namespace
{
    /** Records the number of the last state its state job applied ("state N" in the extra state). */
    struct NumberedStateProcessor : public NamedProcessor
    {
        // The sources of the chunks are built with this same count, so that their parameters match
        // those of the processor that loads them.
        static constexpr int numParams = 48;

        NumberedStateProcessor() : NamedProcessor ("Tessel EQ", numParams) {}

        void loadExtraState (juce::ValueTree tree) override
        {
            NamedProcessor::loadExtraState (tree);
            // "state 57" gives 57. Text without "state " gives an empty string and so 0, the same
            // as the first state, which is why the test waits for the last number.
            lastApplied = tree["extra"].toString().fromFirstOccurrenceOf ("state ", false, false).getIntValue();
        }

        // Written by the job and polled from the test's thread, hence atomic. It stays at -1 until
        // a job has applied a state.
        std::atomic<int> lastApplied { -1 };
    };
}

TEST (InternalPluginLoadSave, StatesRestoredInATightLoopFromAHostThreadNeverCrashAndTheLastWins)
{
    // A strict validator restores states back to back from its own thread while the plug-in's
    // message thread starts the state jobs the restores post.
    constexpr int restores = 200;
    // All chunks are made before the host thread starts, so its loop does nothing but restore and
    // the states arrive as close together as possible.
    std::vector<juce::MemoryBlock> chunks;

    for (int i = 0; i < restores; ++i)
    {
        NamedProcessor source ("Tessel EQ", NumberedStateProcessor::numParams);
        // Runs from 0.0 for state 0 to 1.0 for state 199, so each state has its own value here.
        source.params[0]->setNormalisedValue ((float) i / (float) (restores - 1), false, 0.0f);
        source.params[1]->setNormalisedValue ((float) (i % 7) / 7.0f, false, 0.0f);
        source.extraState = "state " + juce::String (i);
        chunks.push_back (chunkOf (source));
    }

    NumberedStateProcessor p;
    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        for (const auto& chunk : chunks)
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        hostDone = true;
    });

    // The message loop turns meanwhile, and a host that saves reads the state being loaded.
    const auto hostFinished = runMessageLoopUntil ([&]
    {
        // The chunk is thrown away; what matters is that saving on this thread overlaps with
        // restoring on the other.
        juce::ignoreUnused (chunkOf (p));
        return hostDone.load();
    }, 60000);

    // Must come before the assertion: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
    host.join();
    ASSERT_TRUE (hostFinished);

    // States in between may be skipped when a newer one overtakes them, so only the number of the
    // last one, 199, is waited for.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.lastApplied.load() == restores - 1 && ! p.isLoading(); }, 20000))
        << "last applied: " << p.lastApplied.load();

    EXPECT_NEAR (p.params[0]->getNormalisedValue(), 1.0f, 1e-6f);
    // 199 % 7 is 3, so the value is 3/7, while state 198 would give 2/7. Together with the line
    // above, this shows that both values come from the last state.
    EXPECT_NEAR (p.params[1]->getNormalisedValue(), (float) ((restores - 1) % 7) / 7.0f, 1e-6f);
}

} // namespace InternalPluginStateTestFile
