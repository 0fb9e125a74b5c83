#include "framework/processor/BlockTransport.h"

#include <gtest/gtest.h>

// The transport a processor reads once for the voices of a block: what it reads of the play
// head, and that every block reads it again.

namespace
{
    struct Host : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override   { return info; }
        PositionInfo info;
    };

    /** A play head that stands where host says. */
    void moveTo (CustomPlayHead& playHead, double bpm, int numerator, int denominator, double ppq)
    {
        Host host;
        host.info.setBpm (bpm);
        host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        host.info.setPpqPosition (ppq);
        playHead.syncFromHost (&host);
    }
}

TEST (BlockTransport, ReadsTempoSignatureBarLengthAndPositionOfThePlayHead)
{
    CustomPlayHead playHead;
    moveTo (playHead, 96.0, 6, 8, 7.25);

    const auto v = BlockTransport::read (playHead);
    EXPECT_TRUE (v.hasPosition);
    EXPECT_TRUE (v.hasTimeSignature);
    EXPECT_EQ (v.tempo, 96.0);
    EXPECT_EQ (v.beatsPerBar, 6);
    EXPECT_EQ (v.barLengthInQuarterNotes, 3.0);
    EXPECT_EQ (v.ppqPosition, 7.25);

    // A tempo asked for is read at once, before the play head's next step carries it.
    playHead.setBpm (140.0f);
    EXPECT_EQ (BlockTransport::read (playHead).tempo, 140.0);
}

TEST (BlockTransport, EveryBlockReadsThePlayHeadAgainAndOnlyForItsOwnPlayHead)
{
    CustomPlayHead playHead, other;
    BlockTransport transport;
    EXPECT_EQ (transport.valuesFor (playHead), nullptr) << "closed: voices read the play head themselves";

    struct Step
    {
        double bpm;
        int numerator, denominator;
        double ppq;
    };

    // Each of tempo, signature and position moves alone from one block to the next.
    const Step steps[] = { { 120.0, 4, 4, 0.0 }, { 90.0, 4, 4, 0.0 }, { 90.0, 3, 4, 0.0 },
                           { 90.0, 3, 8, 0.0 }, { 90.0, 3, 8, 2.5 } };

    for (const auto& s : steps)
    {
        moveTo (playHead, s.bpm, s.numerator, s.denominator, s.ppq);

        {
            const BlockTransport::ScopedBlock block (transport, &playHead);
            const auto* v = transport.valuesFor (playHead);
            ASSERT_NE (v, nullptr);
            EXPECT_EQ (v->tempo, s.bpm);
            EXPECT_EQ (v->beatsPerBar, s.numerator);
            EXPECT_EQ (v->barLengthInQuarterNotes, s.numerator * 4.0 / s.denominator);
            EXPECT_EQ (v->ppqPosition, s.ppq);
            EXPECT_EQ (transport.valuesFor (other), nullptr) << "another play head's voices read their own";
        }

        EXPECT_EQ (transport.valuesFor (playHead), nullptr);
    }

    // A block with no play head leaves the voices to read for themselves.
    const BlockTransport::ScopedBlock none (transport, nullptr);
    EXPECT_EQ (transport.valuesFor (playHead), nullptr);
}
