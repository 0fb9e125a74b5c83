// A processor deleted while its own state load runs: the load runs inside the processor's derived
// code (loadExtraState and what it calls), so it has to end before any derived part goes, whoever
// deletes the processor and through whichever base they hold it.

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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
