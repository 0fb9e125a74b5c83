// A processor deleted while its own state load runs: the load runs inside the processor's derived
// code (loadExtraState and what it calls), so it has to end before any derived part goes, whoever
// deletes the processor and through whichever base they hold it.

#include "framework/processor/EmbeddedProcessors.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/MySharedData.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
    // JUCE's Linux message loop: handles one pending message or event, if any.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** Holds its state job inside loadExtraState until the job is asked to stop, then reports
        whether its own destructor had already run. It stops no jobs itself, as no effect does.
    */
    class HeldLoadProcessor : public InternalPlugin
    {
    public:
        enum Verdict { notReached = 0, stoppedWhileWhole = 1, stoppedAfterDerivedPartsWent = 2 };

        HeldLoadProcessor (std::atomic<bool>& enteredToSet, std::atomic<int>& verdictToSet)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
              entered (enteredToSet), verdict (verdictToSet)
        {
            params.add (new MidiParam ("Amount", juce::NormalisableRange<float> (0.0f, 1.0f)));
            loadDefaultPresetOnPrepare = false;
        }

        ~HeldLoadProcessor() override                               { whole = false; }

        const juce::String getName() const override                 { return "Held Load"; }
        void prepareToProcess (double, int) override                {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override                { return nullptr; }

        void loadExtraState (juce::ValueTree) override
        {
            entered = true;

            // Bounded: a processor that never asks its job to stop fails here, it does not hang.
            const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

            while (! juce::Thread::currentThreadShouldExit() && juce::Time::getMillisecondCounter() < giveUpAt)
                juce::Thread::yield();

            verdict = whole ? stoppedWhileWhole : stoppedAfterDerivedPartsWent;
        }

    private:
        std::atomic<bool>& entered;
        std::atomic<int>& verdict;
        std::atomic<bool> whole { true };
    };

    /** A processor that holds another as a member, as the effects hold their compressors, filters
        and spectrum taps.
    */
    template <typename Inner>
    class EmbeddingProcessor : public InternalPlugin
    {
    public:
        template <typename... InnerArguments>
        explicit EmbeddingProcessor (InnerArguments&... innerArguments)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
              inner (innerArguments...)
        {
            loadDefaultPresetOnPrepare = false;
        }

        const juce::String getName() const override                 { return "Embedding"; }
        void prepareToProcess (double, int) override                {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override                { return nullptr; }

        Inner inner;

    private:
        EmbeddedProcessors embedded { *this, { &inner } };
    };

    HeldLoadProcessor& heldIn (HeldLoadProcessor& processor)         { return processor; }

    template <typename Inner>
    HeldLoadProcessor& heldIn (EmbeddingProcessor<Inner>& owner)     { return heldIn (owner.inner); }

    /** Handles what is already posted (bounded: timers that keep posting do not hold the test). */
    void dispatchPendingMessages()
    {
        for (int handled = 0; handled < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++handled)
        {
        }
    }

    /** Hands the processor its own state back, as a host restoring a project does: the load runs
        on the processor's load/save thread once the message loop has posted it.
    */
    void handOwnStateBack (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
}

TEST (InternalPluginDeletion, AStateLoadEndsBeforeAnyDerivedPartOfItsProcessorGoes)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<bool> entered { false };
        std::atomic<int> verdict { HeldLoadProcessor::notReached };

        // Held as a host holds it: through JUCE's base, not through ours.
        std::unique_ptr<juce::AudioProcessor> processor (new HeldLoadProcessor (entered, verdict));
        handOwnStateBack (*processor);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return entered.load(); }, 30000));

        processor.reset();

        EXPECT_EQ (verdict.load(), HeldLoadProcessor::stoppedWhileWhole);
    }
}

namespace
{
    enum class OwnerGoes { deletedThroughJuceBase, leavingItsScope };
    enum class LoadReaches { embeddedAsItsOwnerHandsItOn, embeddedFromAHost };

    struct EmbeddedCase
    {
        int depth;                  // 1: a member of the owner; 2: a member of a member
        OwnerGoes goes;
        LoadReaches load;
        const char* what;
    };

    /** Starts a held state load on the processor embedded in a new owner, takes the owner away
        while the load runs, and returns the held processor's verdict.
    */
    template <typename Owner>
    int verdictWhenTheOwnerGoes (const EmbeddedCase& c)
    {
        std::atomic<bool> entered { false };
        std::atomic<int> verdict { HeldLoadProcessor::notReached };

        std::unique_ptr<juce::AudioProcessor> deleted;
        std::optional<Owner> inPlace;
        Owner* owner = nullptr;

        if (c.goes == OwnerGoes::leavingItsScope)
        {
            owner = &inPlace.emplace (entered, verdict);
        }
        else
        {
            owner = new Owner (entered, verdict);
            deleted.reset (owner);
        }

        auto& held = heldIn (*owner);

        if (c.load == LoadReaches::embeddedFromAHost)
        {
            handOwnStateBack (held);
        }
        else
        {
            // What an owner's loadExtraState does when it runs outside a state job of its own.
            juce::ValueTree ownerTree ("Embedding");
            held.addStateTo (ownerTree);
            held.loadStateWithFade (ownerTree);
        }

        if (! runMessageLoopUntil ([&] { return entered.load(); }, 30000))
            return HeldLoadProcessor::notReached;

        deleted.reset();
        inPlace.reset();
        return verdict.load();
    }
}

// A processor embedded in another (a member, or a member's member) runs loads of its own when a
// state reaches it outside its owner's state job: they end before any part of it goes, whether
// its owner is deleted or simply leaves its scope.
TEST (InternalPluginDeletion, AnEmbeddedProcessorsLoadEndsBeforeAnyDerivedPartOfItGoes)
{
    using Direct = EmbeddingProcessor<HeldLoadProcessor>;
    using Nested = EmbeddingProcessor<Direct>;

    const EmbeddedCase cases[] =
    {
        { 1, OwnerGoes::deletedThroughJuceBase, LoadReaches::embeddedAsItsOwnerHandsItOn, "member, owner deleted, owner's hand-over" },
        { 1, OwnerGoes::deletedThroughJuceBase, LoadReaches::embeddedFromAHost,           "member, owner deleted, host's state" },
        { 1, OwnerGoes::leavingItsScope,        LoadReaches::embeddedAsItsOwnerHandsItOn, "member, owner in scope, owner's hand-over" },
        { 1, OwnerGoes::leavingItsScope,        LoadReaches::embeddedFromAHost,           "member, owner in scope, host's state" },
        { 2, OwnerGoes::deletedThroughJuceBase, LoadReaches::embeddedAsItsOwnerHandsItOn, "member's member, owner deleted, owner's hand-over" },
        { 2, OwnerGoes::leavingItsScope,        LoadReaches::embeddedFromAHost,           "member's member, owner in scope, host's state" },
    };

    for (const auto& c : cases)
    {
        const auto verdict = c.depth == 1 ? verdictWhenTheOwnerGoes<Direct> (c) : verdictWhenTheOwnerGoes<Nested> (c);
        EXPECT_EQ (verdict, HeldLoadProcessor::stoppedWhileWhole) << c.what;
    }
}

namespace
{
    juce::Array<ObjectWithParamArray*> liveProcessorsNow()
    {
        const auto shared = MySharedData::getInstance();
        const juce::ScopedLock sl (shared->liveProcessorsLock);
        return shared->liveProcessors;
    }

    /** The processors that came to life since before was taken, other than made itself. */
    juce::Array<InternalPlugin*> builtWith (const InternalPlugin& made, const juce::Array<ObjectWithParamArray*>& before)
    {
        juce::Array<InternalPlugin*> built;

        for (auto* live : liveProcessorsNow())
            if (auto* processor = dynamic_cast<InternalPlugin*> (live); processor != nullptr && processor != &made && ! before.contains (live))
                built.add (processor);

        return built;
    }
}

// Each effect the factory makes counts every processor it builds inside itself (its compressor,
// its filters, its spectrum taps, at any depth) as embedded, so their jobs stop with its own.
TEST (InternalPluginDeletion, EveryEffectEmbedsTheProcessorsItBuilds)
{
    auto anyBuilt = false;

    for (const auto& entry : ProcessorFactory::getTable())
    {
        if (entry.create == nullptr)
            continue;

        SCOPED_TRACE (entry.name);
        const auto before = liveProcessorsNow();
        std::unique_ptr<InternalPlugin> effect (ProcessorFactory::create (entry.typeId));
        ASSERT_NE (effect, nullptr);

        for (auto* built : builtWith (*effect, before))
        {
            anyBuilt = true;
            EXPECT_TRUE (effect->embeds (*built)) << built->getName().toStdString();
        }
    }

    EXPECT_TRUE (anyBuilt);   // the effects with compressors, filters and taps inside were seen
}

// Every effect deleted while the processors built inside it load states handed to them directly,
// as a host's state or a preset reaches them outside the effect's own state job.
TEST (InternalPluginDeletion, EveryEffectSurvivesBeingDeletedWhileItsEmbeddedProcessorsLoad)
{
    for (const auto& entry : ProcessorFactory::getTable())
    {
        if (entry.create == nullptr)
            continue;

        SCOPED_TRACE (entry.name);
        const auto before = liveProcessorsNow();
        auto* made = ProcessorFactory::create (entry.typeId);
        ASSERT_NE (made, nullptr);
        std::unique_ptr<juce::AudioProcessor> effect (made);     // deleted as a host deletes it

        for (auto* built : builtWith (*made, before))
            handOwnStateBack (*built);

        dispatchPendingMessages();      // the posted loads start
        effect.reset();
    }

    dispatchPendingMessages();
}

// Every processor the program makes (each built-in effect, the gain stage and the synthesiser)
// deleted at every stage of a state load: just handed over, posted, started, running.
TEST (InternalPluginDeletion, EveryProcessorSurvivesBeingDeletedInTheMiddleOfItsLoads)
{
    struct Maker
    {
        juce::String name;
        std::function<juce::AudioProcessor*()> create;
    };

    std::vector<Maker> makers;

    for (const auto& entry : ProcessorFactory::getTable())
        if (entry.create != nullptr)
            makers.push_back ({ entry.name, [id = entry.typeId] { return (juce::AudioProcessor*) ProcessorFactory::create (id); } });

    makers.push_back ({ "synthesiser", [] { return createPluginFilter(); } });
    ASSERT_GE (makers.size(), 20u);

    for (const auto& maker : makers)
    {
        SCOPED_TRACE (maker.name);

        for (int stage = 0; stage < 4; ++stage)
        {
            std::unique_ptr<juce::AudioProcessor> processor (maker.create());
            ASSERT_NE (processor, nullptr);
            ASSERT_NE (dynamic_cast<InternalPlugin*> (processor.get()), nullptr);

            handOwnStateBack (*processor);

            if (stage >= 1)
                dispatchPendingMessages();     // the posted load starts

            if (stage >= 2)
                handOwnStateBack (*processor);                  // a second load replaces the first

            if (stage >= 3)
                dispatchPendingMessages();

            processor.reset();
        }
    }

    // What the deleted processors posted finds nothing to act on.
    dispatchPendingMessages();
}
