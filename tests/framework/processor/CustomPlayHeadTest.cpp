/*
 * A play head is driven here in two ways, by advance, which moves it on by a number of samples at
 * a sample rate, and by syncFromHost, which takes over what a fake host reports. The result is
 * then read back through getPosition, the static beat and signature helpers or getTiming. State
 * carries over from step to step, so a test sets the tempo or signature first and advances
 * afterwards. Expected positions follow from tempo and rate: at 120 BPM and 48 kHz a quarter note
 * is 24000 samples. The last test reads from a second thread while the first one advances.
 */
#include <gtest/gtest.h>

#include "framework/processor/CustomPlayHead.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    /** A host transport that reports whatever the test puts in it. */
    struct FakeHost final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override   { return position; }
        // Empty until a test assigns it, which stands for a host that has no position to report.
        juce::Optional<PositionInfo> position;
    };

    // Dereferences the optional unchecked, so it relies on the play head having a position at any
    // time, even before the first step.
    PositionInfo positionOf (const CustomPlayHead& playHead)   { return *playHead.getPosition(); }
}

TEST (CustomPlayHead, StartsAt120BpmIn4_4Playing)
{
    // The temporary play head lives until the end of this statement, which is enough because
    // positionOf returns the position by value.
    const auto p = positionOf (CustomPlayHead());

    EXPECT_EQ (*p.getBpm(), 120.0);
    EXPECT_EQ (p.getTimeSignature()->numerator, 4);
    EXPECT_EQ (p.getTimeSignature()->denominator, 4);
    EXPECT_EQ (p.getFrameRate()->getBaseRate(), 30);
    EXPECT_EQ (*p.getPpqPosition(), 0.0);
    EXPECT_TRUE (p.getIsPlaying());
    EXPECT_FALSE (p.getIsRecording());
}

TEST (CustomPlayHead, FreeRunAdvancesByTempoAndSampleRate)
{
    CustomPlayHead playHead;
    // 24000 samples at 48 kHz last 0.5 s, and 120 BPM is two quarter notes a second, so the
    // position moves by exactly 1.0.
    playHead.advance (24000, 48000.0f);

    const auto p = positionOf (playHead);
    EXPECT_DOUBLE_EQ (*p.getPpqPosition(), 1.0);
    EXPECT_DOUBLE_EQ (*p.getTimeInSeconds(), 0.5);
    EXPECT_EQ (*p.getTimeInSamples(), 24000);
}

TEST (CustomPlayHead, SampleCountStaysExactOverHoursOfOddBlocks)
{
    CustomPlayHead playHead;
    constexpr int block = 511;
    // The 64-bit type also makes blocks * block a 64-bit product: 1,022,000,000 samples. A count
    // kept in a float would stop being exact beyond 16,777,216, long before the end of this run.
    constexpr juce::int64 blocks = 2'000'000;   // about 6 hours at 48 kHz

    for (juce::int64 i = 0; i < blocks; ++i)
        playHead.advance (block, 48000.0f);

    EXPECT_EQ (*positionOf (playHead).getTimeInSamples(), blocks * block);
    // The quarter-note position, unlike the sample count, may carry rounding from two million
    // additions, hence a tolerance instead of equality.
    EXPECT_NEAR (*positionOf (playHead).getPpqPosition(), (double) (blocks * block) / 24000.0, 1e-6);
}

TEST (CustomPlayHead, BarStartMovesOnlyOnceTheBarIsStrictlyPassed)
{
    struct Case { int numerator, denominator; double firstBarLength; };

    for (const auto c : { Case { 4, 4, 4.0 }, Case { 6, 8, 3.0 }, Case { 3, 4, 3.0 }, Case { 7, 8, 3.5 } })
    {
        CustomPlayHead playHead;
        FakeHost host;
        PositionInfo info;
        // No tempo is set, so the play head keeps its own 120 BPM, on which the step sizes below
        // depend.
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        info.setPpqPosition (0.0);
        host.position = info;
        playHead.syncFromHost (&host);

        // 120 BPM at 1000 Hz: 500 samples per quarter note, so a step of 500 is exactly one beat.
        const auto quartersToBarEnd = (int) std::round (c.firstBarLength * 2.0);

        // A step of 250 samples is half a quarter note, so the loop counts halves: a 7/8 bar of
        // 3.5 quarter notes takes 7 steps. The last one lands exactly on the bar line, where the
        // old bar start must still hold.
        for (int half = 0; half < quartersToBarEnd; ++half)
            playHead.advance (250, 1000.0f);

        EXPECT_EQ (*positionOf (playHead).getPpqPositionOfLastBarStart(), 0.0) << c.numerator << "/" << c.denominator;

        // One more half step passes the line, and the bar start jumps to the line itself, not to
        // the current position.
        playHead.advance (250, 1000.0f);
        EXPECT_EQ (*positionOf (playHead).getPpqPositionOfLastBarStart(), c.firstBarLength)
            << c.numerator << "/" << c.denominator;
    }
}

TEST (CustomPlayHead, BarsOfFractionalLengthStartWhereTheBeatCountRestarts)
{
    CustomPlayHead playHead;
    FakeHost host;
    PositionInfo info;
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    info.setPpqPosition (0.0);
    host.position = info;
    playHead.syncFromHost (&host);

    // 120 BPM at 1000 Hz: a step of 250 samples is one eighth note. 7/8 bars start at 0, 3.5, 7, 10.5.
    std::vector<double> barStarts;

    // 28 eighths are 14 quarter notes, four bars of 3.5. The last step ends exactly on 14.0, which
    // still counts to the bar from 10.5, so no fifth start is collected.
    for (int eighth = 1; eighth <= 28; ++eighth)
    {
        playHead.advance (250, 1000.0f);
        const auto p = positionOf (playHead);
        const auto barStart = *p.getPpqPositionOfLastBarStart();

        // Stores a bar start only when it changes, so one that flickered back would show up as an
        // extra entry.
        if (barStarts.empty() || barStarts.back() != barStart)
            barStarts.push_back (barStart);

        // The bar start agrees with the beat count (a position exactly on a bar line still
        // belongs to the bar before it: the bar start moves once the line is passed).
        const auto ppq = *p.getPpqPosition();

        // On a bar line the two differ by design: at 3.5 the beat count is already 1, while the
        // bar start is still 0.0 and the formula would give 8. Off the line they agree: at 4.0,
        // (4.0 - 3.5) * 2 + 1 = 2. The positions are multiples of 0.5, which doubles hold exactly,
        // so comparing fmod with zero is reliable.
        if (std::fmod (ppq, 3.5) != 0.0)
            EXPECT_EQ (CustomPlayHead::getBeatInBar (playHead), (int) std::floor ((ppq - barStart) * 2.0) + 1) << ppq;
    }

    EXPECT_EQ (barStarts, (std::vector<double> { 0.0, 3.5, 7.0, 10.5 }));
}

TEST (CustomPlayHead, TempoOfZeroOrBelowCountsAs120Bpm)
{
    for (const auto hostBpm : { 0.0, -30.0 })
    {
        CustomPlayHead playHead;
        FakeHost host;
        PositionInfo info;
        info.setBpm (hostBpm);
        info.setPpqPosition (2.0);
        host.position = info;
        playHead.syncFromHost (&host);

        EXPECT_EQ (*positionOf (playHead).getBpm(), 120.0) << hostBpm;

        // The free run that follows moves at 120 BPM: 24000 samples at 48 kHz are one quarter note.
        playHead.advance (24000, 48000.0f);
        // One quarter note is added to the host's 2.0. Had the tempo of 0 been kept, the position
        // would stand still, and at -30 it would run backwards.
        EXPECT_DOUBLE_EQ (*positionOf (playHead).getPpqPosition(), 3.0) << hostBpm;
    }
}

TEST (CustomPlayHead, BeatInBarCountsTheSignaturesBeatUnit)
{
    struct Case { int numerator, denominator; double ppq; int beat; };

    // The beat is the position within the bar, counted in units of the denominator: 6/8 at 2.75 is
    // 5.5 eighths in, so beat 6, and 4/4 at 9.99 is 1.99 beats past 8, so beat 2. A numerator of 0
    // gives a bar without length and must still yield beat 1.
    const Case cases[] = {
        { 4, 4, 0.0, 1 }, { 4, 4, 3.5, 4 }, { 4, 4, 4.0, 1 }, { 4, 4, 9.99, 2 },
        { 6, 8, 0.0, 1 }, { 6, 8, 0.5, 2 }, { 6, 8, 2.75, 6 }, { 6, 8, 3.0, 1 },
        { 3, 4, 5.0, 3 }, { 0, 4, 2.0, 1 },
    };

    for (const auto& c : cases)
    {
        CustomPlayHead playHead;
        FakeHost host;
        PositionInfo info;
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        info.setPpqPosition (c.ppq);
        host.position = info;
        playHead.syncFromHost (&host);

        EXPECT_EQ (CustomPlayHead::getBeatInBar (playHead), c.beat)
            << c.numerator << "/" << c.denominator << " at " << c.ppq;
    }
}

TEST (CustomPlayHead, HostWithoutTempoOrPositionKeepsTheOwnValues)
{
    CustomPlayHead playHead;
    playHead.setBpm (90.0f);
    playHead.advance (48000, 48000.0f);   // 1.5 quarter notes at 90 BPM

    FakeHost host;
    PositionInfo info;
    // The flags are taken over even though tempo and position are missing, so the host's false
    // replaces the initial playing state.
    info.setIsPlaying (false);
    info.setIsLooping (true);
    info.setBarCount (12);
    host.position = info;
    playHead.syncFromHost (&host);

    const auto p = positionOf (playHead);
    EXPECT_EQ (*p.getBpm(), 90.0);
    EXPECT_DOUBLE_EQ (*p.getPpqPosition(), 1.5);
    EXPECT_EQ (*p.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_FALSE (p.getIsPlaying());
    EXPECT_TRUE (p.getIsLooping());
    EXPECT_EQ (*p.getBarCount(), 0);                   // not copied
    EXPECT_EQ (p.getTimeSignature()->numerator, 4);    // host had none
    EXPECT_FALSE (p.getTimeInSamples().hasValue());    // presence follows the host
}

TEST (CustomPlayHead, HostValuesAreCopied)
{
    CustomPlayHead playHead;
    FakeHost host;
    PositionInfo info;
    info.setBpm (133.0);
    info.setPpqPosition (17.25);
    // Counting 5/4 bars from 0 would start this bar at 15.0, so reading back 16.0 shows that the
    // host's value was used and not a computed one.
    info.setPpqPositionOfLastBarStart (16.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 5, 4 });
    info.setTimeInSamples (123456);
    info.setIsPlaying (true);
    info.setIsRecording (true);
    host.position = info;
    playHead.syncFromHost (&host);

    const auto p = positionOf (playHead);
    EXPECT_EQ (*p.getBpm(), 133.0);
    EXPECT_EQ (*p.getPpqPosition(), 17.25);
    EXPECT_EQ (*p.getPpqPositionOfLastBarStart(), 16.0);
    EXPECT_EQ (CustomPlayHead::getTimeSignatureNumerator (playHead), 5);
    EXPECT_EQ (*p.getTimeInSamples(), 123456);
    EXPECT_TRUE (p.getIsRecording());

    // A host that reports nothing changes nothing; a null host neither.
    host.position = {};
    playHead.syncFromHost (&host);
    playHead.syncFromHost (nullptr);
    EXPECT_EQ (*positionOf (playHead).getPpqPosition(), 17.25);
}

TEST (CustomPlayHead, TempoSetOnAnotherThreadIsSeenAtOnceAndAppliedByTheNextStep)
{
    CustomPlayHead playHead;
    playHead.setBpm (60.0f);
    EXPECT_EQ (*positionOf (playHead).getBpm(), 60.0);

    // One second at 60 BPM is one quarter note; at the initial 120 BPM it would be two.
    playHead.advance (48000, 48000.0f);
    EXPECT_DOUBLE_EQ (*positionOf (playHead).getPpqPosition(), 1.0);

    playHead.setBpm (-5.0f);    // ignored
    // NaN compares false with everything, so a plain test for values at or below zero would let it
    // through. Unlike a bad host tempo, which becomes 120, a bad request leaves the 60 BPM in
    // force.
    playHead.setBpm (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (*positionOf (playHead).getBpm(), 60.0);
}

// The timing is the position's, after free-running steps, host steps with and without each
// value, and a tempo request not yet carried by a step.
TEST (CustomPlayHead, TheTimingIsThePositionsAfterEveryKindOfStep)
{
    struct Step
    {
        const char* name;
        std::function<void (CustomPlayHead&, FakeHost&)> apply;
    };

    // Builds a host step in which a bpm of 0, a numerator of 0 or a negative ppq means that the
    // host does not report that value. A negative bpm is still reported.
    const auto hostWith = [] (double bpm, int numerator, int denominator, double ppq)
    {
        // Captures by value because the returned function runs long after the arguments are gone.
        return [=] (CustomPlayHead& playHead, FakeHost& host)
        {
            PositionInfo info;

            if (bpm != 0.0)             info.setBpm (bpm);
            if (numerator != 0)         info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
            if (ppq >= 0.0)             info.setPpqPosition (ppq);

            host.position = info;
            playHead.syncFromHost (&host);
        };
    };

    // The order matters, since all steps act on one play head: the 97 BPM request is checked while
    // still pending, then carried by the free run after it.
    const std::vector<Step> steps {
        { "fresh",                      [] (CustomPlayHead&, FakeHost&) {} },
        { "free run",                   [] (CustomPlayHead& p, FakeHost&) { p.advance (48000, 48000.0f); } },
        { "pending tempo",              [] (CustomPlayHead& p, FakeHost&) { p.setBpm (97.0f); } },
        { "free run at the new tempo",  [] (CustomPlayHead& p, FakeHost&) { p.advance (513, 44100.0f); } },
        { "host in 7/8",                hostWith (141.0, 7, 8, 33.5) },
        { "host without tempo",         hostWith (0.0, 3, 4, 2.0) },
        { "host without signature",     hostWith (80.0, 0, 0, 5.0) },
        { "host without position",      hostWith (150.0, 6, 8, -1.0) },
        { "host with a tempo below 0",  hostWith (-4.0, 5, 16, 1.0) },
        { "tempo asked over the host",  [] (CustomPlayHead& p, FakeHost&) { p.setBpm (61.0f); } },
    };

    CustomPlayHead playHead;
    FakeHost host;

    for (const auto& step : steps)
    {
        step.apply (playHead, host);

        // There are no fixed expected numbers: the position is the reference, and a missing value
        // must read as 0.0 in the timing.
        const auto p = positionOf (playHead);
        const auto t = playHead.getTiming();

        EXPECT_EQ (t.hasBpm, p.getBpm().hasValue()) << step.name;
        EXPECT_EQ (t.bpm, p.getBpm().orFallback (0.0)) << step.name;
        EXPECT_EQ (t.hasTimeSignature, p.getTimeSignature().hasValue()) << step.name;

        if (const auto signature = p.getTimeSignature())
            EXPECT_EQ (t.numerator, signature->numerator) << step.name;

        EXPECT_EQ (t.barLengthInQuarterNotes, CustomPlayHead::getBarLengthInQuarterNotes (p)) << step.name;
        EXPECT_EQ (t.ppqPosition, p.getPpqPosition().orFallback (0.0)) << step.name;
    }
}

TEST (CustomPlayHead, ReadersOnOtherThreadsSeeConsistentPositions)
{
    CustomPlayHead playHead;
    std::atomic<bool> done { false };
    std::atomic<int> inconsistent { 0 };

    // At 120 BPM and 48 kHz a position is always samples / 24000 quarter notes.
    std::thread reader ([&]
    {
        while (! done)
        {
            // Both values come from one copy. A mix of two blocks would be off by at least 64 /
            // 24000, about 0.0027, far above the tolerance left for rounding.
            const auto p = positionOf (playHead);

            // Positions of two different blocks differ by at least 64 / 24000 quarter notes.
            if (std::abs (*p.getPpqPosition() - (double) *p.getTimeInSamples() / 24000.0) > 1e-6)
                ++inconsistent;
        }
    });

    for (int i = 0; i < 200000; ++i)
        playHead.advance (64, 48000.0f);

    // Must come before the join, because the reader loops until it sees the flag. The count is
    // read after the join, when it can no longer change.
    done = true;
    reader.join();
    EXPECT_EQ (inconsistent.load(), 0);
}
