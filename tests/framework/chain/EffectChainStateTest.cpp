/*
 * Tests how an effect chain is saved to a tree and restored from it, and how a processor's state
 * load fits in with deletion and audio. Slots pick plug-ins by description and load them while the
 * message loop turns, so the tests poll until an instance is there before they use it. A built-in
 * processor then loads its state in a job of its own, which needs a second wait. The last two
 * tests use processors whose loadExtraState blocks, to hold such a load open at a known point.
 */
#include "framework/chain/EffectsHost.h"
#include "framework/processor/GainProcessor.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/PlugLoadSave.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"

#include "framework/chain/EffectChainTestServices.h"

#include <gtest/gtest.h>

namespace
{
    const juce::uint8 threeBytes[] = { 0x01, 0xab, 0xff };

    struct Chain
    {
        // Slots are only added, up to numSlots. Tests that restore pass 1 to show that the restore
        // itself makes the others.
        explicit Chain (std::shared_ptr<TestChainServices> s, int numSlots = 4)
            : services (std::move (s)), host (nullptr, services)
        {
            while (host.getNumSlots() < numSlots)
                host.addSlot();

            host.prepareToPlay (48000.0, 512);
        }

        bool choose (int slot, const juce::PluginDescription& d)
        {
            // Choosing a plug-in does not make it available at once. The result says whether it
            // had loaded within the wait, so callers assert on it before they touch the instance.
            host.getSlot (slot)->setPluginDescription (d, true);
            return waitFor (slot, d.uniqueId);
        }

        bool waitFor (int slot, int uniqueId)
        {
            return runMessageLoopUntil ([&] { return host.getEffect (slot)->getLoadedUniqueId() == uniqueId; }, 5000);
        }

        // Members are built in declaration order, so services has to stay above host, whose
        // constructor is given it.
        std::shared_ptr<TestChainServices> services;
        EffectsHost host;
    };

    juce::ValueTree saveChain (EffectsHost& host)
    {
        juce::ValueTree parent ("state");
        host.saveState (parent);
        return parent;
    }

    /** A chain: a fake plug-in with three state bytes, Gain, an empty slot, another fake. */
    juce::ValueTree saveMixedChain (const std::shared_ptr<TestChainServices>& services)
    {
        Chain chain (services);
        EXPECT_TRUE (chain.choose (0, services->addFake ("Bytes", 1.0f, 9101)));
        // lastFake is the fake made most recently, so its bytes are set before another one is
        // chosen for slot 3.
        services->lastFake->state = juce::MemoryBlock (threeBytes, sizeof (threeBytes));
        EXPECT_TRUE (chain.choose (1, services->builtIn (GainProcessor::typeId)));
        EXPECT_TRUE (chain.choose (3, services->addFake ("Half", 0.5f, 9102)));
        return saveChain (chain.host);
    }
}

//==============================================================================
TEST (EffectChainState, SavesEverySlotWithHostedBytesAsSpacedHex)
{
    auto services = std::make_shared<TestChainServices>();
    const auto parent = saveMixedChain (services);
    const auto chain = parent.getChildWithName ("effectsChain");
    ASSERT_TRUE (chain.isValid());

    // The empty slot counts too: three loaded effects and one gap make four.
    EXPECT_EQ ((int) chain["numOfEffects"], 4);
    ASSERT_EQ (chain.getNumChildren(), 4);

    const auto effect0 = chain.getChildWithName ("effect0");
    // Each byte becomes two hex digits, with the leading zero of 0x01 kept, and single spaces
    // between.
    EXPECT_EQ (effect0["state"].toString(), "01 ab ff");
    EXPECT_EQ (effect0["pluginName"].toString(), services->addFake ("Bytes", 1.0f, 9101).createIdentifierString());

    for (const auto* name : { "enabled", "Mix", "Live" })
        EXPECT_TRUE (effect0.getChildWithName (name).isValid()) << name;

    const auto effect1 = chain.getChildWithName ("effect1");
    EXPECT_TRUE (effect1.getChildWithName ("Gain").isValid());
    EXPECT_TRUE (effect1["pluginName"].toString().startsWith ("custom-Gain-"));

    // An empty slot still gets its own bare node, which keeps the slots after it at their index.
    const auto effect2 = chain.getChildWithName ("effect2");
    EXPECT_EQ (effect2.getNumProperties(), 0);
    EXPECT_EQ (effect2.getNumChildren(), 0);
}

TEST (EffectChainState, RestoresIntoANewChainWithTheSavedBytesInPlaceBeforeItRuns)
{
    auto services = std::make_shared<TestChainServices>();
    const auto parent = saveMixedChain (services);

    Chain restored (services, 1);
    restored.host.restoreState (parent);
    // The slots exist as soon as restoreState returns, with no turn of the message loop. The
    // plug-ins inside them come later, hence the waits below.
    ASSERT_EQ (restored.host.getNumSlots(), 4);
    ASSERT_TRUE (restored.waitFor (0, 9101));
    ASSERT_TRUE (restored.waitFor (1, GainProcessor::typeId));
    ASSERT_TRUE (restored.waitFor (3, 9102));
    EXPECT_FALSE (restored.host.getEffect (2)->hasInstance());

    // The built-in processor sits out of the chain while its state loads, then rejoins it.
    auto* gain = restored.host.getEffect (1)->getNativeProcessor();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! gain->isSuspended(); }, 5000));

    juce::MemoryBlock bytes;
    restored.host.getPluginInstance (0)->getStateInformation (bytes);
    EXPECT_EQ (bytes, juce::MemoryBlock (threeBytes, sizeof (threeBytes)));

    // Saving the restored chain gives the same tree again.
    const auto again = saveChain (restored.host).getChildWithName ("effectsChain");
    const auto first = parent.getChildWithName ("effectsChain");

    // The built-in effect in slot 1 is left out here and compared by its name alone below.
    for (const auto* name : { "effect0", "effect2", "effect3" })
        EXPECT_TRUE (again.getChildWithName (name).isEquivalentTo (first.getChildWithName (name))) << name;

    EXPECT_EQ (again.getChildWithName ("effect1")["pluginName"], first.getChildWithName ("effect1")["pluginName"]);
}

TEST (EffectChainState, RestoreClampsTheSlotCountAndEmptiesTheRest)
{
    // slotsAfter and loadedAfter follow from a saved count held between 1 and 12 and a chain that
    // never drops below the four slots it has. A count of 2 leaves four slots with two loaded, 20
    // gives twelve, and 0 is treated as 1. Without a saved chain all four slots stay and are
    // emptied.
    struct Case { const char* name; juce::var numOfEffects; bool withChain; int slotsAfter; int loadedAfter; };
    const Case cases[] = { { "two into four", 2, true, 4, 2 },
                           { "twenty", 20, true, 12, 12 },
                           { "zero", 0, true, 4, 1 },
                           { "no chain", {}, false, 4, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto services = std::make_shared<TestChainServices>();
        Chain chain (services);
        const auto fake = services->addFake ("Fake", 1.0f, 9103);

        // All four slots start loaded, so a slot that ends up empty was emptied by the restore.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (chain.choose (i, fake));

        juce::ValueTree parent ("state");

        if (c.withChain)
        {
            auto saved = saveChain (chain.host);
            auto tree = saved.getChildWithName ("effectsChain");

            // Twenty saved slots, all holding the fake plug-in.
            for (int i = 4; i < 20; ++i)
            {
                // A ValueTree node can have only one parent, so each extra slot is a new node
                // holding a copy of effect0's contents.
                juce::ValueTree extra ("effect" + juce::String (i));
                extra.copyPropertiesAndChildrenFrom (tree.getChildWithName ("effect0"), nullptr);
                tree.appendChild (extra, nullptr);
            }

            // The count is set apart from the children: the tree holds twenty effects in each
            // case, so numOfEffects alone decides how many come back.
            tree.setProperty ("numOfEffects", c.numOfEffects, nullptr);
            parent = saved;
        }

        // The loaded effects go first; with no chain, effect0 comes back empty too.
        chain.host.restoreState (parent);
        // The result of this wait is ignored. The count is taken again below, so a timeout is
        // reported with the number of effects that did load.
        runMessageLoopUntil ([&]
        {
            auto loaded = 0;

            for (int i = 0; i < chain.host.getNumSlots(); ++i)
                loaded += chain.host.getEffect (i)->hasInstance() ? 1 : 0;

            return loaded == c.loadedAfter;
        }, 3000);

        EXPECT_EQ (chain.host.getNumSlots(), c.slotsAfter);
        // With no saved chain the parent went in without this child, so restoreState itself has to
        // add it.
        EXPECT_TRUE (parent.getChildWithName ("effectsChain").isValid());

        auto loaded = 0;

        for (int i = 0; i < chain.host.getNumSlots(); ++i)
            loaded += chain.host.getEffect (i)->hasInstance() ? 1 : 0;

        EXPECT_EQ (loaded, c.loadedAfter);
    }
}

TEST (EffectChainState, AnUnknownPluginNameLeavesTheSlotAsItWas)
{
    auto services = std::make_shared<TestChainServices>();
    Chain chain (services, 1);
    ASSERT_TRUE (chain.choose (0, services->addFake ("Invert", -1.0f, 9104)));
    // The address is kept because a reloaded plug-in of the same type would look the same. Only an
    // equal pointer shows that the slot was left alone.
    auto* instance = chain.host.getPluginInstance (0);

    juce::ValueTree parent ("state");
    auto tree = parent.getOrCreateChildWithName ("effectsChain", nullptr);
    tree.setProperty ("numOfEffects", 1, nullptr);
    tree.getOrCreateChildWithName ("effect0", nullptr).setProperty ("pluginName", "VST3-Nowhere-1234abcd-5678", nullptr);

    chain.host.restoreState (parent);
    // Replacing an effect takes turns of the message loop, so the loop runs for a while before the
    // slot is checked.
    runMessageLoopFor (50);

    EXPECT_EQ (chain.host.getPluginInstance (0), instance);
}

TEST (EffectChainState, EveryBuiltInEffectComesBackFromItsSavedName)
{
    auto services = std::make_shared<TestChainServices>();

    // Each built-in as its processor names itself ("FlowFilter", not the list's "Flowfilter").
    const auto processorName = [] (const NativeEffectList::Entry& e)
    {
        // Where the factory has no entry for a type, the list's own name is used.
        const auto* entry = ProcessorFactory::find (e.typeId);
        return juce::String (entry != nullptr ? entry->name : e.name);
    };

    services->makeNative = [&] (int id) -> InternalPlugin*
    {
        for (const auto& e : NativeEffectList::getEntries())
            if (e.typeId == id && id != 16)
                return new NamedTestProcessor (processorName (e), id);

        return nullptr;
    };

    for (const auto& e : NativeEffectList::getEntries())
    {
        SCOPED_TRACE (e.name);
        juce::PluginDescription saved;
        saved.name = saved.fileOrIdentifier = processorName (e);
        saved.pluginFormatName = NativeEffectList::formatName;
        saved.uniqueId = e.typeId;

        // The lookup is first checked by itself, with an identifier built from the processor's own
        // name. A failure here points to the name matching and not to the chain.
        const auto found = NativeEffectList::findTypeForIdentifierString (services->known, saved.createIdentifierString());
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->uniqueId, e.typeId);

        Chain first (services, 1);
        ASSERT_TRUE (first.choose (0, services->builtIn (e.typeId)));
        const auto parent = saveChain (first.host);

        // A second chain starts without an instance, so the effect found in it can only have come
        // from the saved name.
        Chain second (services, 1);
        second.host.restoreState (parent);
        EXPECT_TRUE (second.waitFor (0, e.typeId));
        EXPECT_EQ (second.host.getPluginInstance (0)->getName(), processorName (e));
    }
}

TEST (EffectChainState, AHostedVst3FixtureRestoresItsParameters)
{
    auto services = std::make_shared<TestChainServices>();
    const auto params = services->addFixture ("FixtureParams");
    ASSERT_TRUE (params.name.isNotEmpty());

    juce::ValueTree parent;
    juce::MemoryBlock savedBytes;
    {
        // This chain and its plug-in are gone before the restore begins, so the value can come
        // back only through the saved tree.
        Chain chain (services, 1);
        ASSERT_TRUE (chain.choose (0, params));
        chain.host.getPluginInstance (0)->getParameters()[0]->setValueNotifyingHost (0.25f);
        chain.host.getPluginInstance (0)->getStateInformation (savedBytes);
        parent = saveChain (chain.host);
    }

    Chain restored (services, 1);
    restored.host.restoreState (parent);
    ASSERT_TRUE (restored.waitFor (0, params.uniqueId));

    auto* instance = restored.host.getPluginInstance (0);
    EXPECT_NEAR (instance->getParameters()[0]->getValue(), 0.25f, 1.0e-6f);
    // The slot has parameters of its own beside the plug-in's, and they have to follow the
    // restored value too.
    EXPECT_NEAR (restored.host.getEffect (0)->params[0]->getValue(), 0.25f, 1.0e-6f);

    juce::MemoryBlock bytes;
    instance->getStateInformation (bytes);
    EXPECT_EQ (bytes, savedBytes);
}

TEST (EffectChainState, AThirdPartyVst2PluginLoadsProcessesAndRestores)
{
    const juce::File file ("/usr/lib/lxvst/DragonflyRoomReverb-vst.so");

    // Without the installed plug-in the test is skipped and does not fail.
    if (! file.existsAsFile())
        GTEST_SKIP() << file.getFullPathName() << " is missing: scripts/setup.sh installs it";

    auto services = std::make_shared<TestChainServices>();
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VSTPluginFormat format;
    format.findAllTypesForFile (types, file.getFullPathName());
    ASSERT_FALSE (types.isEmpty());
    // A restore finds plug-ins by their saved name among the known types, so this one has to be
    // registered there.
    services->known.addType (*types[0]);

    juce::ValueTree parent;
    juce::MemoryBlock savedBytes;
    {
        // The plug-in goes into slot 1 with slot 0 left empty, so the sine has to pass an empty
        // slot to reach it, and the restore has to grow a one-slot chain.
        Chain chain (services, 2);
        ASSERT_TRUE (chain.choose (1, *types[0]));

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double energy = 0.0;

        for (int block = 0; block < 20; ++block)
        {
            // The offset moves on by one block length each time, so the sine continues across
            // blocks.
            fillWithSine (buffer, block * 512);
            chain.host.processBlock (buffer, midi);

            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
                energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            }
        }

        EXPECT_GT (energy, 0.0);
        chain.host.getPluginInstance (1)->getStateInformation (savedBytes);
        parent = saveChain (chain.host);
    }

    Chain restored (services, 1);
    restored.host.restoreState (parent);
    ASSERT_EQ (restored.host.getNumSlots(), 2);
    ASSERT_TRUE (restored.waitFor (1, types[0]->uniqueId));

    juce::MemoryBlock bytes;
    restored.host.getPluginInstance (1)->getStateInformation (bytes);
    EXPECT_EQ (bytes, savedBytes);
}

TEST (EffectChainState, ArbitraryTreesNeverBreakTheChain)
{
    auto services = std::make_shared<TestChainServices>();
    const auto fake = services->addFake ("Fake", 1.0f, 9105);
    Chain chain (services, 2);
    juce::Random random (1234);

    // The first two names belong to real effects and the other five do not, so rounds mix loads
    // that succeed with names that match nothing.
    const juce::String names[] = { fake.createIdentifierString(), services->builtIn (43).createIdentifierString(),
                                   "custom-X-0-", "custom--ffffffffff", "garbage", "", "VST3-a-b-c" };

    for (int round = 0; round < 60; ++round)
    {
        juce::ValueTree parent ("state");
        auto tree = parent.getOrCreateChildWithName ("effectsChain", nullptr);
        // The end of a juce::Range is exclusive, so the count runs from -3 to 29, past both ends
        // of the allowed 1 to 12.
        tree.setProperty ("numOfEffects", random.nextInt ({ -3, 30 }), nullptr);

        // The limit is drawn again on each pass, so short lists are more likely and there are at
        // most four children. Often numOfEffects promises more effects than the tree holds.
        for (int i = 0; i < random.nextInt (5); ++i)
        {
            auto child = tree.getOrCreateChildWithName ("effect" + juce::String (i), nullptr);
            child.setProperty ("pluginName", names[random.nextInt (7)], nullptr);

            juce::String text;

            // This limit is redrawn as well. The characters are printable ASCII from 32 to 126, so
            // the state text is mostly not valid hex.
            for (int b = 0; b < random.nextInt (40); ++b)
                text << juce::String::charToString ((juce::juce_wchar) random.nextInt ({ 32, 127 }));

            child.setProperty ("state", text, nullptr);
        }

        chain.host.restoreState (parent);
        // This turn of the loop is short, so the next restore can arrive while effects from this
        // one are still loading.
        runMessageLoopFor (5);
    }

    runMessageLoopFor (50);
    EXPECT_GE (chain.host.getNumSlots(), 2);
    EXPECT_LE (chain.host.getNumSlots(), 12);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    chain.host.processBlock (buffer, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

//==============================================================================
// A built-in processor deleted with its slot while its own state load runs: the load ends before
// any of the processor goes. The load below holds on inside the processor's own code until the
// processor asks its jobs to stop, and notes whether the processor's derived part was already gone.
namespace
{
    // Held by shared pointer in both the test and the processor, so it can still be read after the
    // processor is gone.
    struct LoadProbe
    {
        juce::WaitableEvent entered;
        std::atomic<bool> derivedPartGone { false };
        std::atomic<int> loadsOutlivingTheirProcessor { 0 };
    };

    class SlowLoadingProcessor final : public InternalPlugin
    {
    public:
        explicit SlowLoadingProcessor (std::shared_ptr<LoadProbe> p)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
              probe (std::move (p))
        {
            // The processor takes the type and name of Gain, so the chain handles it as that
            // built-in effect.
            processorTypeId = GainProcessor::typeId;
            params.add (new MidiParam ("Amount", juce::NormalisableRange<float> (0.0f, 1.0f)));
            loadDefaultPresetOnPrepare = false;
        }

        // A derived destructor's body runs before its members and its base are destroyed. A load
        // stopped only by the base class's destructor would therefore see this flag already set.
        ~SlowLoadingProcessor() override                      { probe->derivedPartGone = true; }

        const juce::String getName() const override          { return "Gain"; }
        void prepareToProcess (double, int) override         {}
        juce::Component* createProcessorUI() override        { return nullptr; }
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        void loadExtraState (juce::ValueTree) override
        {
            // Copies: the object may be half gone when the wait ends (this job's thread is not).
            const auto p = probe;
            auto* job = loadSaveThread.get();
            p->entered.signal();

            // The wait ends when the job is asked to stop, or after 3000 waits of 10 ms, about 30
            // s, so a stop request that never comes cannot hang the test for good.
            for (int i = 0; i < 3000 && ! job->shouldStopJob(); ++i)
                job->wait (10);

            // The flag is read only after the stop request. If it is set, the derived part was
            // destroyed while this load was still inside its code.
            if (p->derivedPartGone)
                ++p->loadsOutlivingTheirProcessor;
        }

    private:
        std::shared_ptr<LoadProbe> probe;
    };
}

TEST (EffectChainState, ASlotDeletedDuringItsProcessorsStateLoadWaitsForTheLoadFirst)
{
    auto services = std::make_shared<TestChainServices>();
    auto probe = std::make_shared<LoadProbe>();
    services->makeNative = [probe] (int) -> InternalPlugin* { return new SlowLoadingProcessor (probe); };

    // The outcome depends on how two threads meet, so the deletion is repeated ten times.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        // Clears a signal left from the previous round, which would otherwise let this round go on
        // before its own load had begun.
        probe->entered.reset();
        probe->derivedPartGone = false;

        {
            Chain chain (services, 1);
            ASSERT_TRUE (chain.choose (0, services->builtIn (GainProcessor::typeId)));
            auto* processor = chain.host.getPluginInstance (0);
            juce::MemoryBlock state;
            // The processor gets its own state back: the content does not matter, only that a load
            // job runs and reaches loadExtraState.
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());

            // wait (0) only polls, so the message loop keeps turning until the load is inside
            // loadExtraState. Leaving the scope earlier could delete the slot with no load under
            // way.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return probe->entered.wait (0); }, 30000));
        }   // the slot and its processor go here, in the middle of the load

        // Shows that the processor really was destroyed with its slot; otherwise the zero count
        // below would prove nothing.
        EXPECT_TRUE (probe->derivedPartGone);
    }

    EXPECT_EQ (probe->loadsOutlivingTheirProcessor.load(), 0);
}

//==============================================================================
// An offline host renders right after it restores a project, with its message thread blocked: an
// effect whose state has been applied is heard from the next block on, whatever the message thread
// does. The load below holds on inside the processor's own code until the test lets it go, so the
// message loop has stopped turning before the state is applied.
namespace
{
    // entered goes from the load to the test and release from the test to the load. A
    // juce::WaitableEvent resets itself by default, so one signal lets one wait through.
    struct LoadGate
    {
        juce::WaitableEvent entered, release;
    };

    // Inverting the signal makes the sign tell who was heard: an input of 0.5 comes out as -0.5
    // through the effect and as 0.5 when the slot is left out.
    class GatedInvertingProcessor final : public InternalPlugin
    {
    public:
        explicit GatedInvertingProcessor (std::shared_ptr<LoadGate> g)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
              gate (std::move (g))
        {
            processorTypeId = GainProcessor::typeId;
            params.add (new MidiParam ("Amount", juce::NormalisableRange<float> (0.0f, 1.0f)));
            loadDefaultPresetOnPrepare = false;
        }

        const juce::String getName() const override          { return "Gain"; }
        void prepareToProcess (double, int) override         {}
        juce::Component* createProcessorUI() override        { return nullptr; }

        void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            ++blocks;
            buffer.applyGain (-1.0f);
        }

        void loadExtraState (juce::ValueTree) override
        {
            gate->entered.signal();
            // The time limit lets the load end by itself if the test stops early and never
            // signals.
            gate->release.wait (30000);
        }

        // Counted in processInternal and read by the test, so it is atomic. It shows whether the
        // effect ran in a block even while the fade still hides it in the sound.
        std::atomic<int> blocks { 0 };

    private:
        std::shared_ptr<LoadGate> gate;
    };
}

TEST (EffectChainState, ARestoredEffectIsHeardFromTheFirstBlockAfterItsStateIsAppliedWithNoMessageLoop)
{
    auto services = std::make_shared<TestChainServices>();
    auto gate = std::make_shared<LoadGate>();
    GatedInvertingProcessor* processor = nullptr;
    // The pointer is set on each creation, so it follows the newest processor if a restore makes
    // another. The caller of makeNative is handed the object, and the test only looks at it.
    services->makeNative = [&] (int) -> InternalPlugin* { return processor = new GatedInvertingProcessor (gate); };

    Chain chain (services, 1);
    ASSERT_TRUE (chain.choose (0, services->builtIn (GainProcessor::typeId)));
    auto* effect = chain.host.getEffect (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! effect->isHeldOut(); }, 5000));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto playBlock = [&]
    {
        runOnAudioThread ([&]
        {
            // processBlock writes its result over the input, so the buffer is filled again before
            // each block.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 512);

            chain.host.processBlock (buffer, midi);
        });
    };

    // Twelve blocks are 6144 samples, 128 ms at 48000 Hz, which is longer than the 100 ms fade.
    for (int i = 0; i < 12; ++i)     // past the slot's fade-in
        playBlock();

    ASSERT_NEAR (buffer.getSample (0, 511), -0.5f, 1.0e-5f);

    // The project's chain comes back; the loop turns until the processor's own load has begun.
    chain.host.restoreState (saveChain (chain.host));
    // This is the last time the message loop turns. The load is now held at the gate, so its state
    // cannot count as applied before the loop has stopped.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return gate->entered.wait (0); }, 30000));

    playBlock();
    playBlock();
    ASSERT_TRUE (effect->isHeldOut());
    EXPECT_NEAR (buffer.getSample (0, 511), 0.5f, 1.0e-5f) << "the slot sits out while its state loads";

    // From here on the message thread is blocked, as an offline host's is while it renders.
    gate->release.signal();

    // Sleeping, not running the message loop, is the point of this wait: a step that needed the
    // message thread would never finish. Both flags are polled because the load is over only when
    // neither is set.
    for (int i = 0; i < 30000 && (processor->stateLoadPending.load() || processor->isLoading()); ++i)
        juce::Thread::sleep (1);

    ASSERT_FALSE (processor->stateLoadPending.load() || processor->isLoading());

    // Taken after the load has ended and before the next block, so an increase of exactly one
    // belongs to that block.
    const auto blocksBefore = processor->blocks.load();
    playBlock();
    // The slot was still held out before the load ended, so it has to rejoin from within the block
    // or the load, with no message delivered.
    EXPECT_FALSE (effect->isHeldOut());
    EXPECT_EQ (processor->blocks.load(), blocksBefore + 1) << "the effect plays in the first block after its state is applied";
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-3f) << "it fades in from the dry block, never jumps";
    // One block is 512 of the fade's 4800 samples, about a tenth. The last sample has started to
    // move from 0.5 towards -0.5 but is far from there.
    EXPECT_LT (buffer.getSample (0, 511), 0.5f);

    for (int i = 0; i < 12; ++i)     // the 100 ms fade-in
        playBlock();

    // With the fade over, only the inverted signal is left, still without a turn of the message
    // loop since the load was released.
    EXPECT_NEAR (buffer.getSample (0, 511), -0.5f, 1.0e-5f);
}
