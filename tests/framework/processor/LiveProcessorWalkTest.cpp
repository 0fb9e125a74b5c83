// Other threads walk the shared list of live processors and call into each processor they meet
// (is it the master, which parameters does it have): a host's thread restoring a state, the load/
// save thread relinking an effect slot's parameters, the message thread in link mode. Meanwhile
// processors are built on the message thread and deleted there or on whichever host thread lets
// go of an instance last. A walk must meet a processor only while the whole of it exists: never
// while a derived constructor still runs, never once a delete of it has begun.

#include "framework/parameters/HostValueSnapshot.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace LiveProcessorWalkTestFile
{
namespace
{
    /** Runs one walk of the live list after another on its own thread, as the threads that walk
        it do, and counts the walks it has finished.
    */
    class Walker
    {
    public:
        explicit Walker (std::function<void()> walkToRun)
            : walk (std::move (walkToRun)), thread ([this] { run(); })
        {
        }

        ~Walker()
        {
            running = false;
            thread.join();
        }

        /** Returns once two walks have started and finished since the call, so that the second
            one walked the whole list while the caller stood still; false when they did not come
            within the (generous) bound.
        */
        bool waitForTwoWholeWalks()
        {
            std::unique_lock lock (mutex);
            const auto target = finished + 2;
            return progressed.wait_for (lock, std::chrono::seconds (60), [&] { return finished >= target; });
        }

        static bool isWalkerThread()    { return onWalkerThread; }

    private:
        void run()
        {
            onWalkerThread = true;

            while (running)
            {
                walk();

                {
                    const std::lock_guard lock (mutex);
                    ++finished;
                }

                progressed.notify_all();
            }
        }

        const std::function<void()> walk;
        std::atomic<bool> running { true };
        std::mutex mutex;
        std::condition_variable progressed;
        long long finished = 0;
        static inline thread_local bool onWalkerThread = false;
        std::thread thread;   // declared last: it starts once the rest is built
    };

    //==============================================================================
    /** What the walks found of the watched processors: each one they asked whether it is the
        master was being built (its constructor had not ended), whole, or going (its destructor
        had begun).
    */
    struct Meetings
    {
        enum class Phase { building, whole, going };

        void reset (Walker& walkerToWatch)
        {
            walker = &walkerToWatch;
            metBuilding = metWhole = metGoing = 0;
            walksKeptUp = true;
        }

        /** From the end of a constructor on: whole; from the start of the destructor: going;
            forgotten at its end (before that, and once forgotten, a processor is being built).
        */
        void setPhase (const void* processor, std::optional<Phase> phase)
        {
            const std::lock_guard lock (mutex);

            if (phase.has_value())
                phases[processor] = *phase;
            else
                phases.erase (processor);
        }

        void met (const void* processor)
        {
            if (! Walker::isWalkerThread())
                return;

            const std::lock_guard lock (mutex);
            const auto found = phases.find (processor);
            const auto phase = found != phases.end() ? found->second : Phase::building;
            ++(phase == Phase::whole ? metWhole : phase == Phase::going ? metGoing : metBuilding);
        }

        /** Lets the walker walk the whole list twice while the caller stands where it is. */
        void letTheWalksPass()
        {
            walksKeptUp = walker.load()->waitForTwoWholeWalks() && walksKeptUp;
        }

        std::atomic<Walker*> walker { nullptr };
        std::atomic<int> metBuilding { 0 }, metWhole { 0 }, metGoing { 0 };
        std::atomic<bool> walksKeptUp { true };

    private:
        std::mutex mutex;
        std::map<const void*, Phase> phases;
    };

    Meetings meetings;

    /** A processor that, as every derived processor does, builds its parameters in its own
        constructor; there and in its destructor it stands still while two walks pass.
    */
    class WatchedProcessor final : public InternalPlugin
    {
    public:
        WatchedProcessor()
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            for (int i = 0; i < 24; ++i)
                params.add (new MidiParam ("Watched " + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

            loadDefaultPresetOnPrepare = false;
            meetings.letTheWalksPass();
            meetings.setPhase (this, Meetings::Phase::whole);
        }

        ~WatchedProcessor() override
        {
            meetings.setPhase (this, Meetings::Phase::going);
            meetings.letTheWalksPass();
            meetings.setPhase (this, std::nullopt);
        }

        bool isMasterProcessor() const override
        {
            meetings.met (this);
            return InternalPlugin::isMasterProcessor();
        }

        static InternalPlugin* make()                               { return new WatchedProcessor(); }

        const juce::String getName() const override                 { return "Watched"; }
        void prepareToProcess (double, int) override                {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override                { return nullptr; }
    };

    /** While it lives, the factory makes watched processors for a type id. */
    class WatchedMaker
    {
    public:
        explicit WatchedMaker (int typeIdToTake) : typeId (typeIdToTake), original (ProcessorFactory::find (typeId)->create)
        {
            ProcessorFactory::setMaker (typeId, &WatchedProcessor::make);
        }

        ~WatchedMaker()                                              { ProcessorFactory::setMaker (typeId, original); }

    private:
        const int typeId;
        const ProcessorFactory::Maker original;
    };

    //==============================================================================
    /** A parameter of no processor and a list of it: what the walks are asked about. */
    struct Asker
    {
        Asker()                                                      { owner.params.add (new MidiParam ("Asker", juce::NormalisableRange<float> (0.0f, 1.0f))); }

        ObjectWithParamArray owner;
    };

    enum class Built { asTheMaster, byTheFactory };

    struct WalkCase
    {
        const char* what;
        Built built;
        void (*walk) (Asker&);
    };

    void askForADelegate (Asker& asker)             { asker.owner.params[0]->resetDelegate(); }
    void askForMasterSharers (Asker& asker)         { HostValueSnapshot::masterSharersOf (asker.owner.params); }

    constexpr int gainTypeId = 43;

    /** Builds and deletes watched processors, as a host builds its instance or an effect slot
        its effect, while the case's walk runs on the walker.
    */
    void buildAndDelete (Built built)
    {
        for (int round = 0; round < 3; ++round)
        {
            InternalPlugin* processor = nullptr;

            if (built == Built::asTheMaster)
            {
                processor = new WatchedProcessor();
                processor->setAsMasterProcessor (true);
            }
            else
            {
                const WatchedMaker maker (gainTypeId);
                processor = ProcessorFactory::create (gainTypeId);
            }

            ASSERT_NE (processor, nullptr);
            meetings.letTheWalksPass();     // meets it, whole
            delete processor;
        }
    }
}

TEST (LiveProcessorWalk, AWalkMeetsOnlyWholeProcessors)
{
    const WalkCase cases[] =
    {
        { "a parameter's delegate, the master built",           Built::asTheMaster,  &askForADelegate },
        { "a parameter's delegate, the effect built",           Built::byTheFactory, &askForADelegate },
        { "a slot effect's master sharers, the master built",   Built::asTheMaster,  &askForMasterSharers },
        { "a slot effect's master sharers, the effect built",   Built::byTheFactory, &askForMasterSharers },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Asker asker;

        {
            Walker walker ([&asker, &c] { c.walk (asker); });
            meetings.reset (walker);
            buildAndDelete (c.built);
            meetings.walker = nullptr;
        }

        EXPECT_TRUE (meetings.walksKeptUp.load());
        EXPECT_EQ (meetings.metBuilding.load(), 0) << "a walk called into a processor still being built";
        EXPECT_EQ (meetings.metGoing.load(), 0) << "a walk called into a processor being deleted";
        EXPECT_GT (meetings.metWhole.load(), 0) << "no walk met the processor while it was whole";
    }
}
}
