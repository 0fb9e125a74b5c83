#include "framework/processor/OnScreenKeyboardFeed.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    struct Event
    {
        int sample, channel, note;
        bool on;
        juce::uint8 velocity;

        bool operator== (const Event& o) const
        {
            return sample == o.sample && channel == o.channel && note == o.note && on == o.on && velocity == o.velocity;
        }
    };

    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> events;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();

            if (m.isNoteOnOrOff())
                events.push_back ({ metadata.samplePosition, m.getChannel(), m.getNoteNumber(), m.isNoteOn(), m.getVelocity() });
        }

        return events;
    }

    /** Run with the block's time given (false) and, for blocks that run now, read by the feed
        itself when the block has anything to stamp or take (true).
    */
    struct FeedFixture : ::testing::TestWithParam<bool>
    {
        juce::MidiKeyboardState state;
        OnScreenKeyboardFeed feed { state };
        juce::MidiBuffer midi;

        /** A block at a time after now (ms), its MIDI from the host given. */
        std::vector<Event> block (juce::uint32 laterMs = 0, const juce::MidiBuffer& host = {})
        {
            midi = host;

            if (laterMs == 0 && GetParam())
                feed.addKeyboardNotes (midi);
            else
                feed.addKeyboardNotes (midi, juce::Time::getMillisecondCounter() + laterMs);

            return eventsOf (midi);
        }
    };
}

INSTANTIATE_TEST_SUITE_P (OnScreenKeyboardFeed, FeedFixture, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("FeedReadsTheClock") : std::string ("TimeGiven"); });

TEST_P (FeedFixture, KeysPlayedOnScreenReachTheNextBlockAtItsFirstSample)
{
    state.noteOn (1, 60, 1.0f);
    state.noteOn (3, 67, 0.5f);
    EXPECT_EQ (feed.getNumPendingNotes(), 2);

    EXPECT_EQ (block(), (std::vector<Event> { { 0, 1, 60, true, 127 }, { 0, 3, 67, true, 64 } }));
    EXPECT_EQ (feed.getNumPendingNotes(), 0);
    EXPECT_TRUE (block().empty());

    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 1, 60, false, 0 } }));
}

TEST_P (FeedFixture, ANoteOnThatWaitedTooLongIsDroppedItsReleaseIsNot)
{
    struct Case { juce::uint32 laterMs; bool played; };

    for (const auto c : { Case { 0, true }, Case { OnScreenKeyboardFeed::maxNoteAgeMs - 50, true },
                          Case { OnScreenKeyboardFeed::maxNoteAgeMs + 100, false } })
    {
        SCOPED_TRACE (c.laterMs);
        state.noteOn (1, 62, 1.0f);
        EXPECT_EQ (block (c.laterMs).size(), c.played ? 1u : 0u);

        state.noteOff (1, 62, 0.0f);
        EXPECT_EQ (block (c.laterMs), (std::vector<Event> { { 0, 1, 62, false, 0 } }));
    }
}

TEST_P (FeedFixture, NotesArrivingAsMidiLightTheKeysAndAreNotSentBack)
{
    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (2, 48, 0.8f), 10);
    host.addEvent (juce::MidiMessage::noteOn (2, 52, 0.8f), 20);
    host.addEvent (juce::MidiMessage::noteOff (2, 48), 30);

    EXPECT_EQ (block (0, host).size(), 3u);   // the host's own notes, nothing added
    EXPECT_FALSE (state.isNoteOn (2, 52));     // the state changes only on the message thread

    EXPECT_EQ (feed.showIncomingNotes(), 3);
    EXPECT_FALSE (state.isNoteOn (2, 48));
    EXPECT_TRUE (state.isNoteOn (2, 52));
    EXPECT_EQ (feed.getNumPendingNotes(), 0);
    EXPECT_TRUE (block().empty());

    // A key the user then plays is sent.
    state.noteOn (2, 55, 1.0f);
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 2, 55, true, 127 } }));
}

TEST_P (FeedFixture, AReleaseThatFindsTheQueueFullReleasesEveryKeyTheKeyboardStarted)
{
    state.noteOn (1, 60, 1.0f);
    state.noteOn (5, 72, 1.0f);
    block();

    // No block runs while keys are pressed over and over: the queue fills up.
    for (int i = 0; i < 300; ++i)
    {
        state.noteOn (1, 40, 1.0f);
        state.noteOff (1, 40, 0.0f);
    }

    state.noteOff (1, 60, 0.0f);
    state.noteOff (5, 72, 0.0f);

    const auto events = block();
    const auto releases = [&events] (int channel, int note)
    {
        return std::count (events.begin(), events.end(), Event { 0, channel, note, false, 0 });
    };

    EXPECT_GE (releases (1, 60), 1);
    EXPECT_GE (releases (5, 72), 1);

    // Nothing is left held: another full release adds nothing for those keys.
    EXPECT_TRUE (block().empty());
}
