/*
 * Drives an LFO on its own, without an effect around it, and reads back its rate, waveform,
 * display queue and saved state. The fixture prepares it at 48 kHz for blocks of 480 samples, 10
 * ms each, and hands it the transport of the shared play head. Parameters set by a test take
 * effect through prepare() or through the next run(), and the tests choose between the two on
 * purpose. Periods are judged by joining blocks together and measuring the distance between upward
 * zero crossings.
 */
#include "effects/processors/modulation/EmbeddedLFO.h"
#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    constexpr double lfoSampleRate = 48000.0;

    EmbeddedLFO::Position transport()
    {
        return MySharedData::getInstance()->playHead.getPosition();
    }

    class EmbeddedLFOTest : public ::testing::Test
    {
    protected:
        // The member shared is initialised before this body runs and outlives lfo, which is
        // declared after it and so destroyed first.
        EmbeddedLFOTest()
        {
            lfo.prepare (lfoSampleRate, 480, transport());
        }

        // Held for the test, as an effect holds it: the audio thread only reads its transport.
        const std::shared_ptr<MySharedData> shared = MySharedData::getInstance();

        // Called again after a test has set parameters, so that the LFO takes them at once.
        void prepare()
        {
            lfo.prepare (lfoSampleRate, 480, transport());
        }

        // Goes through the pointer held by the fixture, not through getInstance(), because one
        // test calls this from an audio thread of its own.
        void run()
        {
            lfo.run (480, shared->playHead.getPosition());
        }

        /** n samples of the left (or right) output, rendered in blocks of 480. */
        std::vector<float> renderChannel (int n, int channel = 0)
        {
            // Whole blocks are appended, so n is in effect rounded up to a multiple of 480: 1000
            // gives 1440 samples. Rendering carries on from where the last run() stopped.
            std::vector<float> all;

            for (int done = 0; done < n; done += 480)
            {
                run();
                const auto* p = lfo.getChannel (channel);
                all.insert (all.end(), p, p + 480);
            }

            return all;
        }

        /** Sample positions where the wave crosses zero upwards. */
        static std::vector<int> upwardCrossings (const std::vector<float>& wave)
        {
            std::vector<int> at;

            // A crossing needs a strictly negative sample before it, so a wave that rests at zero
            // after rising counts once. Starting at 1 keeps i - 1 in range, and an empty or
            // one-sample wave gives no crossings.
            for (size_t i = 1; i < wave.size(); ++i)
                if (wave[i - 1] < 0.0f && wave[i] >= 0.0f)
                    at.push_back ((int) i);

            return at;
        }

        EmbeddedLFO lfo;
    };
}

TEST (EmbeddedLFORate, MeasuresToHzUsesTheBarLengthAndFloorsTheMeasure)
{
    // The rate is bpm / 60 quarter notes a second over measures * barLength quarter notes a cycle:
    // 120 / 60 over 0.25 * 4 is 2 Hz, and 60 / 60 over 1 * 3 is a third of a hertz. At the floor a
    // cycle lasts 4 / 256 = 1/64 of a quarter note, and 2 * 64 = 128 Hz, so a measure of 0 still
    // has a finite rate.
    const struct { double measures, bpm, barLength, hz; } cases[] = {
        { 0.25,           120.0, 4.0, 2.0 },
        { 0.25,           0.0,   0.0, 2.0 },            // no tempo, no signature: 120 BPM in 4/4
        { 1.0,            60.0,  3.0, 1.0 / 3.0 },       // a 3/4 bar
        { 1.0,            120.0, 3.0, 2.0 / 3.0 },       // 6/8: three quarter notes a bar
        { 1.0 / 1024.0,   120.0, 4.0, 128.0 },          // below 1/256 measure: 1/256 measure
        { 0.0,            120.0, 4.0, 128.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (CustomPlayHead::measuresToHz (c.measures, c.bpm, c.barLength), c.hz, 1.0e-9) << c.measures;
}

TEST_F (EmbeddedLFOTest, AQuarterMeasureAt120BpmIn44IsTwoHertz)
{
    MySharedData::getInstance()->playHead.setBpm (120.0f);
    EXPECT_EQ (lfo.freq->getUnits(), "meas");
    EXPECT_FLOAT_EQ (lfo.freq->getPlainValue(), 0.25f);
    EXPECT_NEAR (lfo.getRate (transport()), 2.0, 1.0e-6);
    // The increment is in radians per sample: 2 / 48000 of a turn, about 0.00026.
    EXPECT_NEAR (lfo.generator->getPhaseIncrement(), 2.0 / lfoSampleRate * juce::MathConstants<double>::twoPi, 1.0e-9);

    // Two seconds at 2 Hz are four cycles of 24000 samples. A minimum number of crossings is
    // demanded because with fewer than two the loop below would check nothing and still pass.
    const auto crossings = upwardCrossings (renderChannel (96000));
    ASSERT_GE (crossings.size(), 3u);

    for (size_t i = 1; i < crossings.size(); ++i)
        EXPECT_NEAR (crossings[i] - crossings[i - 1], 24000, 1);
}

TEST_F (EmbeddedLFOTest, WithoutToneTheOutputIsAmpTimesTheWaveOnBothChannelsAlike)
{
    lfo.amp->setPlainValue (50.0f);
    prepare();

    const auto left = renderChannel (48000, 0);
    EXPECT_EQ (lfo.getSyncRatio(), 1.0f);

    for (int i = 0; i < 100; ++i)
    {
        run();
        // Compares the bytes, which is stricter than comparing floats: even 0 against -0 would
        // count as a difference.
        ASSERT_EQ (std::memcmp (lfo.getChannel (0), lfo.getChannel (1), 480 * sizeof (float)), 0);
    }

    const auto range = juce::FloatVectorOperations::findMinAndMax (left.data(), (int) left.size());
    EXPECT_NEAR (range.getEnd(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (range.getStart(), -0.5f, 1.0e-3f);
}

TEST_F (EmbeddedLFOTest, ToneTwelveDoublesTheSyncedWaveAndToneDepthSetsTheOvertones)
{
    lfo.tone->setPlainValue (12.0f);
    lfo.toneDepth->setPlainValue (100.0f);
    prepare();

    // Twelve semitones give 2 ^ (12 / 12) = 2. The table parameter runs against the tone depth:
    // 100 % gives 0 here, and 0 % gives 100 at the end of the test.
    EXPECT_FLOAT_EQ (lfo.getSyncRatio(), 2.0f);
    EXPECT_FLOAT_EQ (lfo.generator->getPitchRatio(), 2.0f);
    EXPECT_FLOAT_EQ (lfo.generator->getTableParameter(), 0.0f);

    const auto crossings = upwardCrossings (renderChannel (96000));
    ASSERT_GE (crossings.size(), 6u);

    // The ratio of 2 fits two waves into each LFO cycle of 24000 samples, hence a crossing every
    // 12000.
    for (size_t i = 1; i < crossings.size(); ++i)
        EXPECT_NEAR (crossings[i] - crossings[i - 1], 12000, 2);

    lfo.toneDepth->setPlainValue (0.0f);
    prepare();
    EXPECT_FLOAT_EQ (lfo.generator->getTableParameter(), 100.0f);
}

TEST_F (EmbeddedLFOTest, PitchOffsetAddsToToneInsteadOfCompounding)
{
    // After 1 and then 2 the offset must stand at 2 semitones, a ratio of 2 ^ (2 / 12), about
    // 1.122. Adding each value to the last would leave 3 semitones, about 1.189.
    for (float offset : { 1.0f, 2.0f })
    {
        lfo.pitchOffset->setPlainValue (offset);
        runMessageLoopFor (50);         // the change callback raises the flag
        run();                          // the audio thread applies it
    }

    EXPECT_FLOAT_EQ (lfo.getSyncRatio(), std::exp2 (2.0f / 12.0f));
    EXPECT_FLOAT_EQ (lfo.generator->getPitchRatio(), std::exp2 (2.0f / 12.0f));
    EXPECT_FLOAT_EQ (lfo.generator->getToneOffset(), 2.0f);
}

TEST_F (EmbeddedLFOTest, AHostsChangeToTheShapeReachesTheWaveInTheNextBlockWithoutTheMessageLoop)
{
    // An offline bounce never turns the message loop: each shape parameter a host sets must be
    // applied by the audio thread's next block on its own.
    run();
    runMessageLoopFor (50);         // nothing pending from the set-up
    run();

    // From here on the message loop is not turned, so a value seen after run() must have been
    // fetched by that block.
    lfo.tone->setPlainValue (12.0f);
    run();
    EXPECT_FLOAT_EQ (lfo.generator->getToneOffset(), 12.0f);

    lfo.pitchOffset->setPlainValue (2.0f);
    run();
    // Tone and pitch offset are summed in semitones: 12 + 2 = 14.
    EXPECT_FLOAT_EQ (lfo.generator->getToneOffset(), 14.0f);

    lfo.toneDepth->setPlainValue (100.0f);
    run();
    EXPECT_FLOAT_EQ (lfo.generator->getTableParameter(), 0.0f);
}

TEST_F (EmbeddedLFOTest, RatesInOtherUnits)
{
    lfo.freq->setQIndex (0);
    lfo.freq->setUnits ("Hz");
    lfo.freq->setRange (0.0f, 100.0f);
    lfo.freq->setPlainValue (5.0f);
    // Has to follow a change of unit before getRate() is asked, since the plain value 5 stands for
    // different rates in different units.
    lfo.refreshUnits();
    EXPECT_NEAR (lfo.getRate (transport()), 5.0, 1.0e-6);

    lfo.freq->setUnits ("ms");
    lfo.refreshUnits();
    EXPECT_NEAR (lfo.getRate (transport()), 0.005, 1.0e-6);

    // An increment stays within 0.001..20000 Hz.
    lfo.freq->setPlainValue (0.0f);
    run();
    // The run() above renews the increment. It is only about 1.3e-7 here, so the tolerance has to
    // be far smaller than the one used at 2 Hz.
    EXPECT_NEAR (lfo.generator->getPhaseIncrement(), 0.001 / lfoSampleRate * juce::MathConstants<double>::twoPi, 1.0e-12);
}

TEST_F (EmbeddedLFOTest, TheDisplayQueueHoldsTheNegatedSamplesEveryMillisecond)
{
    // Past the fade-in that follows the prepare, the output is the wave the queue shows.
    for (int i = 0; i < 10; ++i)
        run();

    // Empties what the earlier blocks queued, so that the values read below belong to the one
    // block whose samples getChannel() still holds.
    while (lfo.displayQueue->getNumReady() > 0)
    {
        float v;
        lfo.displayQueue->read (&v, 1);
    }

    run();
    // One value per 48 samples at 48 kHz: a block of 480 adds 10, and queued[3] is the negated
    // sample 144.
    ASSERT_EQ (lfo.displayQueue->getNumReady(), 10);

    float queued[10];
    lfo.displayQueue->read (queued, 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (queued[i], -lfo.getChannel (0)[i * 48]) << i;
}

TEST_F (EmbeddedLFOTest, GeneratorStateRoundTripsThroughItsChild)
{
    lfo.generator->setWaveType (3);
    lfo.generator->setSkew (0.25f);

    juce::ValueTree state ("state");
    lfo.saveState (state);
    ASSERT_TRUE (state.getChildWithName ("WaveGenProcessor").isValid());

    EmbeddedLFO copy;
    // Loading from a deep copy keeps whatever the loader does to its tree away from state, the
    // yardstick for the second save. This LFO is never prepared, so loading and saving must work
    // without that.
    copy.loadState (state.createCopy());
    EXPECT_EQ (copy.generator->getWaveType(), 3);

    juce::ValueTree again ("state");
    copy.saveState (again);
    // Compares content, not identity, and is also what covers the skew of 0.25.
    EXPECT_TRUE (again.isEquivalentTo (state));
}

// The generator's skew, phase, sync and overtones follow the parameters in the blocks the LFO
// runs: a save writes them as the parameters give them, the same before the first block as after.
TEST_F (EmbeddedLFOTest, ASaveIsTheSameBeforeAndAfterABlockHasRun)
{
    lfo.warp->setPlainValue (-84.0f);
    lfo.phaseParam->setPlainValue (45.0f);
    lfo.tone->setPlainValue (7.0f);
    lfo.toneDepth->setPlainValue (14.0f);
    lfo.pitchOffset->setPlainValue (-2.0f);

    juce::ValueTree before ("state");
    // No block has run since the parameters were set, so the save has to work out the generator's
    // values from them, for instance 7 - 2 = 5 semitones of tone offset.
    lfo.saveState (before);
    run();

    juce::ValueTree after ("state");
    lfo.saveState (after);
    EXPECT_EQ (after.toXmlString(), before.toXmlString());
}

TEST_F (EmbeddedLFOTest, RunsOnTheAudioThreadWithoutAllocating)
{
    lfo.amp->setPlainValue (80.0f);
    prepare();

    std::size_t allocations = 0;
    float peak = 0.0f;

    std::thread audio ([&]
    {
        for (int i = 0; i < 20; ++i)
            run();

        // Created after 20 blocks, so that work done only at the start stays out of the count.
        AllocationCounter counter;

        for (int i = 0; i < 200; ++i)
        {
            run();

            for (int c = 0; c < 2; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (lfo.getChannel (c), 480);
                peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
            }
        }

        allocations = counter.count();
    });

    // The thread writes allocations and peak; reading them before the join would be a data race.
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_NEAR (peak, 0.8f, 0.01f);
}
