/*
 * Checks a step sequence from its drawn points through its phase and output to its saved state.
 * The tests write step values and read them back as points, or prepare a transport and call
 * process on a ModState to read samples. For recording, the order matters: process runs while the
 * target is held, and applyRecordedSteps follows before the points are read.
 */
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/SourceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A 16-step sequence (8 points a step) whose step k starts at value (k % 5 - 2) / 2. */
    float stepValue (int k)                                   { return (float) (k % 5 - 2) * 0.5f; }

    // A step is addressed by its place in the cycle, from 0 up to but not including 1: step 4 is
    // written at 0.25 and gets the value 1. The values run -1, -0.5, 0, 0.5, 1 and start over.
    void setSteps (SeqMod& seq)
    {
        for (int k = 0; k < 16; ++k)
            seq.setStepValue ((float) k / 16.0f, stepValue (k));
    }
}

TEST (SeqMod, DestZeroGlidesInStraightLinesToZero)
{
    SeqMod seq;
    seq.shape->setPlainValue ((float) SeqMod::linearShape);
    seq.dest->setPlainValue ((float) SeqMod::zeroDest);
    setSteps (seq);

    const auto points = seq.getPoints();
    ASSERT_EQ (points.size(), 128u);

    // Step 4 starts at 1 and falls by an eighth a point, so its last point is 0.125; zero would
    // only be reached where step 5 starts with its own value.
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR (points[(size_t) (k * 8 + j)], stepValue (k) * (1.0f - j / 8.0f), 1.0e-6f) << k << " " << j;
}

TEST (SeqMod, AmountZeroKeepsEveryStepFlatForEveryShape)
{
    for (int shape = 1; shape <= 4; ++shape)
    {
        for (int dest = 1; dest <= 5; ++dest)
        {
            // A new sequence for each pair of shape and dest, so nothing carries over from the
            // pair before.
            SeqMod seq;
            seq.shape->setPlainValue ((float) shape);
            seq.dest->setPlainValue ((float) dest);
            seq.amount->setPlainValue (0.0f);
            setSteps (seq);

            const auto points = seq.getPoints();

            // The whole-number division maps eight points to one step: points 8 to 15 all expect
            // step 1's value, -0.5.
            for (int d = 0; d < 128; ++d)
                ASSERT_NEAR (points[(size_t) d], stepValue (d / 8), 1.0e-6f) << "shape " << shape << " dest " << dest << " point " << d;
        }
    }
}

TEST (SeqMod, AutoDataTextGivesItsPointCountAndLenLoadsAsLength)
{
    juce::StringArray numbers;

    // Eight rising ramps from 0 to 0.875, 64 numbers in all. That differs from the 128 points of a
    // sequence left at its defaults, so the count must come from the text.
    for (int i = 0; i < 64; ++i)
        numbers.add (juce::String ((i % 8) / 8.0, 4));

    juce::ValueTree tree ("mod0");
    tree.setProperty ("autoData", numbers.joinIntoString (" "), nullptr);
    juce::ValueTree len ("Len");
    len.setProperty ("value", 2.0, nullptr);
    tree.appendChild (len, nullptr);

    SeqMod seq;
    seq.loadState (tree);

    EXPECT_EQ (seq.getNumPoints(), 64);
    EXPECT_FLOAT_EQ (seq.length->getPlainValue(), 2.0f);
    EXPECT_NEAR (seq.getPoints()[0], 0.0f, 1.0e-6f);     // a step start keeps its value
}

TEST (SeqMod, StoredSequencesTooShortToPlayAreRepaired)
{
    // An empty array, a single value and a text of one number: none may leave fewer than 2 points.
    juce::var emptyArray { juce::Array<juce::var>() };
    juce::var oneValue { juce::Array<juce::var> { 0.5 } };

    for (const auto& data : { emptyArray, oneValue, juce::var ("0.25") })
    {
        juce::ValueTree tree ("mod0");
        tree.setProperty ("autoData", data, nullptr);

        SeqMod seq;
        seq.loadState (tree);
        SourceTest::prepare (seq);

        EXPECT_GE (seq.getNumPoints(), SeqMod::minNumPoints);

        AutoMod::ModState state;
        // The count alone would not show that the repaired points can be played, so samples are
        // rendered and checked for NaN and infinity.
        const auto out = SourceTest::renderSamples (seq, state, 960);

        for (auto v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (SeqMod, FreeRunningCycleIs96000SamplesAt120BpmAndItsPhaseStaysExactFarIn)
{
    SeqMod seq;
    // A bar of 4 quarter notes at 120 bpm lasts 2 seconds, which is 96000 samples at 48 kHz. With
    // a length of 1 and sync off, that is one cycle.
    SourceTest::prepare (seq, 48000.0, 120.0, 4.0);
    seq.length->setPlainValue (1.0f);
    seq.syncParam->setValue (0.0f);
    EXPECT_DOUBLE_EQ (seq.getCycleLengthInSamples(), 96000.0);

    seq.dest->setPlainValue ((float) SeqMod::nextDest);
    setSteps (seq);

    // Each call uses a new state and a block of one sample, so the result depends on the counter
    // and not on an earlier call.
    auto valueAt = [&seq] (std::uint64_t counter)
    {
        AutoMod::ModState state;
        state.sampleCounter = counter;
        state.blockSize = 1;
        seq.process (state);
        return state.output[0];
    };

    // A sample counter far beyond 2^24 samples (about 260 days at 48 kHz) reads the same point.
    const std::uint64_t farCycles = (std::uint64_t) 1 << 32;

    // A step lasts 96000 / 16 = 6000 samples, so 6000, 12000 and 90000 are the starts of steps 1,
    // 2 and 15, while 47999 is the last sample before the middle of the cycle.
    for (const std::uint64_t offset : { 0ull, 6000ull, 12000ull, 47999ull, 90000ull })
    {
        EXPECT_FLOAT_EQ (valueAt (offset), valueAt (offset + 96000)) << offset;
        EXPECT_FLOAT_EQ (valueAt (offset), valueAt (offset + 96000 * farCycles)) << offset;
    }

    // 12000 samples in is step 2's start (1/8 of the cycle).
    EXPECT_NEAR (valueAt (12000), stepValue (2), 1.0e-6f);
}

TEST (SeqMod, SyncedPhaseFollowsTheHostPositionInBars)
{
    SeqMod seq;
    seq.syncParam->setValue (1.0f);
    seq.length->setPlainValue (1.0f);

    // The phase is the fraction left of ppq / barLength: 5 / 4 = 1.25 gives 0.25, and 3 / 3 is a
    // full bar, which wraps to 0 and not to 1.
    const struct { double ppq, barLength, phase; } cases[] = {
        { 2.0, 4.0, 0.5 },      // 4/4: half a bar
        { 5.0, 4.0, 0.25 },     // a bar and a quarter
        { 1.5, 3.0, 0.5 },      // 3/4
        { 3.0, 3.0, 0.0 },
    };

    AutoMod::ModState state;

    for (const auto& c : cases)
    {
        SourceTest::prepare (seq, 48000.0, 120.0, c.barLength, c.ppq);
        EXPECT_NEAR (seq.getPhase (&state), c.phase, 1.0e-9) << c.ppq << " / " << c.barLength;
    }
}

TEST (SeqMod, RecordsTheTargetWhileHeldAndRestoresItOnRelease)
{
    MidiParam target ("Cutoff", { 0.0f, 1.0f });
    target.setValue (0.2f);

    SeqMod seq;
    SourceTest::prepare (seq);
    seq.setRecordTarget (&target);
    EXPECT_TRUE (seq.isRecording());
    EXPECT_EQ (seq.rangeParam->getValue(), 1.0f);          // recording makes the output bipolar

    AutoMod::ModState state;
    // The gesture starts while the target is still at 0.2, the value that the recorded step is
    // measured from and that the release brings back.
    target.beginGesture();
    target.setNormalisedValue (0.7f, true, 0.0f);

    SourceTest::onAudioThread ([&] { state.blockSize = 64; seq.process (state); });
    seq.applyRecordedSteps();

    EXPECT_NEAR (seq.getPoints()[0], 0.5f, 1.0e-6f);       // 0.7 - 0.2 at the play position

    target.endGesture();
    // The restored value is checked only after a further block has run with the gesture ended.
    SourceTest::onAudioThread ([&] { state.blockSize = 64; seq.process (state); });
    EXPECT_FLOAT_EQ (target.getValue(), 0.2f);

    seq.setRecordTarget (nullptr);
    EXPECT_FALSE (seq.isRecording());
}

TEST (SeqMod, ARecordTargetDeletedWhileRecordingIsForgotten)
{
    SeqMod seq;
    SourceTest::prepare (seq);

    {
        // The target dies at the end of this scope with its gesture still open and the sequence
        // still set to record it.
        MidiParam target ("Cutoff", { 0.0f, 1.0f });
        seq.setRecordTarget (&target);
        target.beginGesture();
    }

    AutoMod::ModState state;
    state.blockSize = 64;
    seq.process (state);        // the weak reference is null now: nothing is touched
    seq.applyRecordedSteps();
    // Still the initial value, so no step was recorded from the deleted target.
    EXPECT_EQ (seq.getPoints()[0], 0.0f);
    seq.setRecordTarget (nullptr);
}

TEST (SeqMod, StateRoundTripsByteForByte)
{
    SeqMod seq;
    seq.steps->setPlainValue (8.0f);
    seq.shape->setPlainValue (2.0f);
    seq.skew->setPlainValue (30.0f);
    seq.dest->setPlainValue (3.0f);
    seq.amount->setPlainValue (60.0f);
    seq.length->setPlainValue (2.0f);
    seq.rangeParam->setValue (0.0f);

    // The steps run from -0.3 to 0.4 in tenths, which is why the saved text must begin with
    // -0.3000.
    for (int k = 0; k < 8; ++k)
        seq.setStepValue (k / 8.0f, (float) k / 10.0f - 0.3f);

    const auto tree = SourceTest::saved (seq);
    EXPECT_TRUE (tree.getProperty ("autoData").toString().startsWith ("-0.3000 "));

    // The text keeps four decimals: the first reload may move a glide point by 0.0001, after
    // that a reload gives the same bytes.
    SeqMod copy, second;
    copy.loadState (tree.createCopy());
    second.loadState (SourceTest::saved (copy));
    EXPECT_EQ (SourceTest::savedBytes (second), SourceTest::savedBytes (copy));

    const auto before = seq.getPoints(), after = copy.getPoints();
    // The sizes must match before the loop below uses one index for both.
    ASSERT_EQ (before.size(), after.size());

    // The tolerance is wider than the rounding to four decimals, so only a real change of a point
    // fails.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR (before[i], after[i], 1.5e-4f) << i;
}
