#include "online/JsonToJuceReader.h"

#include "support/ExitSignalGate.h"
#include "support/MessageLoop.h"
#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
    /** An object of the given number of members, each an empty object (so each becomes a child). */
    juce::String objectOfObjects (int members)
    {
        juce::String text ("{");

        for (int i = 0; i < members; ++i)
            text << (i > 0 ? "," : "") << "\"m" << i << "\": {}";

        return text + "}";
    }

    /** Holds the reader's thread at the first child its conversion adds to the tree. */
    struct HoldAtFirstChild : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override    { gate.hold(); }
        ExitSignalGate gate;
    };
}

//==============================================================================
// The reader goes while its thread is converting: the conversion stops at its next member and the
// thread is waited for, never killed.
TEST (JsonToJuceReaderStop, AReaderDestroyedMidConversionStopsItAndIsWaitedFor)
{
    constexpr int members = 2000;
    ThreadKillWatch kills;
    juce::ValueTree scratch ("scratch"), target ("target");

    auto reader = std::make_unique<JsonToJuceReader>();
    ASSERT_TRUE (reader->parse (objectOfObjects (members), scratch));
    ASSERT_EQ (scratch.getNumChildren(), members);

    // A second parse into the target, emptied again: the thread converts into it.
    ASSERT_TRUE (reader->parse (objectOfObjects (members), target));
    target.removeAllChildren (nullptr);

    HoldAtFirstChild hold;
    target.addListener (&hold);

    reader->startThread();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hold.gate.isReached(); }, 20000));

    reader.reset();
    target.removeListener (&hold);

    EXPECT_LT (target.getNumChildren(), members) << "the conversion ran to its end after the reader was told to go";
    EXPECT_EQ (kills.getNumKills(), 0);
}

// The owner holds the lock the conversion needs while it destroys the reader: the thread, still
// waiting for the lock, gives up, so the destruction ends with the lock still held, the thread
// not killed and the target untouched.
TEST (JsonToJuceReaderStop, AReaderDestroyedWhileItsLockIsHeldEndsWithoutDeadlockOrKill)
{
    ThreadKillWatch kills;
    juce::ValueTree scratch ("scratch"), target ("target");
    juce::CriticalSection lock;

    auto reader = std::make_unique<JsonToJuceReader>();
    ASSERT_TRUE (reader->parse (R"({"email": "a@b.c", "id": 7})", scratch));
    ASSERT_TRUE (reader->parse (R"({"email": "a@b.c", "id": 7})", target));
    target.removeAllProperties (nullptr);
    reader->setLock (&lock);

    lock.enter();
    reader->startThread();

    // Destroyed beside the test, so a wait that never ends fails the test (the lock is then
    // let go) instead of hanging it.
    juce::WaitableEvent destroyed;
    std::thread owner ([&] { reader.reset(); destroyed.signal(); });

    const auto destroyedWhileHeld = destroyed.wait (20000);
    lock.exit();
    owner.join();

    EXPECT_TRUE (destroyedWhileHeld);
    EXPECT_EQ (kills.getNumKills(), 0);

    const juce::ScopedLock sl (lock);
    EXPECT_EQ (target.getNumProperties(), 0);
}
