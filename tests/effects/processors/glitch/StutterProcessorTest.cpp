/*
 * Checks a stutter effect that records the bar and loops a grain of it, judging the loop by its
 * samples, grain size and read position. The fixture feeds a sine defined by absolute time and
 * subtracts it from the output, so only the loop remains. Successive runs continue from where the
 * transport stopped, and several tests use a first run to record material before changing a
 * parameter. Such a change is seen by the next block processed, so a test runs at least one more
 * block before reading the result.
 */
#include "effects/processors/glitch/StutterProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace StutterProcessorTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int bar = 96000;          // 120 BPM in 4/4
    constexpr int eighth = bar / 8;

    // A pure function of time, so a sample from any earlier position can be computed again instead
    // of stored. It moves by at most 0.5 x 0.01 = 0.005 from one sample to the next.
    float signal (juce::int64 t)                                 { return 0.5f * (float) std::sin (0.01 * (double) t); }

    /** A prepared stutter on a scripted transport, driven through processInternal. */
    struct Stutter
    {
        explicit Stutter (int block = 500) : head (rate), blockSize (block)
        {
            processor.loadDefaultPresetOnPrepare = false;
            processor.registerParameters();
            processor.setPlayHead (&head);
            processor.prepareToPlay (rate, block);
        }

        // Detaches the play head while both it and the processor still exist.
        ~Stutter()                                               { processor.setPlayHead (nullptr); }

        MidiParam& param (int index)                             { return *processor.params[index]; }

        /** Runs samples of the test signal from the transport's position; returns output - input (the loop). */
        juce::AudioBuffer<float> run (int samples, std::function<void (juce::int64)> beforeBlock = {})
        {
            juce::AudioBuffer<float> loop (2, samples);
            juce::MidiBuffer midi;

            runOnAudioThread ([&]
            {
                juce::AudioBuffer<float> block (2, blockSize);

                // Whole blocks are processed even when samples is not a multiple of blockSize, so
                // the transport can end past the requested length. Only the requested part is
                // copied to loop.
                for (int start = 0; start < samples; start += blockSize)
                {
                    const auto t0 = *head.position.getTimeInSamples();

                    // The hook runs on the audio thread ahead of the block, so a parameter it sets
                    // already applies to the samples starting at t0.
                    if (beforeBlock)
                        beforeBlock (t0);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            block.setSample (c, i, signal (t0 + i));

                    processor.processInternal (block, midi);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < juce::jmin (blockSize, samples - start); ++i)
                            loop.setSample (c, start + i, block.getSample (c, i) - signal (t0 + i));

                    head.advance (blockSize);
                }
            });

            return loop;
        }

        ScriptedPlayHead head;
        int blockSize;
        StutterProcessor processor;
    };

    // Returns the largest jump between neighbouring samples of channel 0, the measure of a click.
    // A range shorter than two samples gives 0.
    float largestStep (const juce::AudioBuffer<float>& b, int start, int n)
    {
        auto worst = 0.0f;

        for (int i = start + 1; i < start + n; ++i)
            worst = juce::jmax (worst, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));

        return worst;
    }
}

//==============================================================================
TEST (StutterProcessor, ParametersAndFactory)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (StutterProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Stutter");

    auto& s = dynamic_cast<StutterProcessor&> (*p);
    ASSERT_EQ (s.params.size(), 10);

    // The six parameters lie next to each other from grainLengthIndex on, in this order.
    const char* names[] = { "Size", "Window", "Freq", "Move", "Position", "Fade" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.params[StutterProcessor::grainLengthIndex + i]->getParamName(), names[i]);

    EXPECT_EQ (s.params[StutterProcessor::grainLengthIndex]->getUnits(), "meas");
    EXPECT_FLOAT_EQ (s.params[StutterProcessor::grainLengthIndex]->getPlainValue(), 0.125f);
    EXPECT_EQ (s.params[StutterProcessor::grainFreqIndex]->getUnits(), "semis");
    EXPECT_FLOAT_EQ (s.params[StutterProcessor::grainFreqIndex]->getPlainValue(), 0.0f);
    EXPECT_EQ (s.params[StutterProcessor::grainMoveIndex]->getUnits(), "meas");
    EXPECT_EQ (s.params[StutterProcessor::thruIndex]->getValueObject(), s.thruNode.volume.getValueObject());
    EXPECT_EQ (s.params[StutterProcessor::stuttersIndex]->getValueObject(), s.stutterNode.volume.getValueObject());
    EXPECT_TRUE (s.isEnabled());
}

TEST (StutterProcessor, LoopsAnEighthBarPlusOneSampleWithOneMillisecondFades)
{
    Stutter s;
    // The default is already 0.125, so the first bar runs at another length to make the later
    // setting a real change.
    s.param (StutterProcessor::grainLengthIndex).setPlainValue (0.0625f);
    s.run (bar);

    // A new grain length takes a new grain: at the bar's start, from the settled first half.
    s.param (StutterProcessor::grainLengthIndex).setPlainValue (0.125f);
    // Three passes of 12001 samples, starting at 0, 12001 and 24002 of this run.
    const auto loop = s.run (3 * eighth);

    EXPECT_EQ (s.processor.getGrainSize(), eighth + 1);
    EXPECT_FLOAT_EQ (s.processor.getGrainLengthSamples(), (float) eighth);

    for (const auto pass : { 0, 1, 2 })
    {
        const auto start = pass * (eighth + 1);

        // Skips 100 samples at each end, which keeps the 48-sample fades out of the comparison.
        // The expected signal (i) has no bar offset because the grain was recorded in the first
        // bar.
        for (int i = 100; i < eighth - 100; i += 97)
            EXPECT_NEAR (loop.getSample (0, start + i), signal (i), 1.0e-3f) << pass << " " << i;

        // 1 ms (48 samples) fades at both ends.
        EXPECT_NEAR (std::abs (loop.getSample (0, start + 24)), std::abs (signal (24)) * 0.5f, 0.02f) << pass;
    }

    EXPECT_LT (std::abs (loop.getSample (0, eighth + 1)), 0.01f) << "a pass starts faded in";
}

TEST (StutterProcessor, OctaveUpHoldsAQuarterBarRepeatsEveryEighthAndHandsOffWithoutAClick)
{
    Stutter s;
    s.run (bar);

    // The jump check further down covers samples 4000 to 11999 of this run, which contains the
    // change at 5000 and ends before the next pass begins.
    const auto loop = s.run (2 * eighth, [&] (juce::int64 t)
    {
        // Compared for equality, which works because 101000 is a multiple of the block size 500;
        // with another size the change might never happen.
        if (t == bar + 5000)
            s.param (StutterProcessor::grainFreqIndex).setPlainValue (12.0f);
    });

    // An octave up reads 24000 samples of the recording in 12000 of output, so the grain doubles
    // while the repeat stays an eighth of a bar.
    EXPECT_EQ (s.processor.getGrainSize(), 2 * eighth + 1);
    EXPECT_FLOAT_EQ (s.processor.getScaledGrainLength(), (float) (2 * eighth));

    // The loop moves by at most what an octave-up sine moves (0.01 rad x 2 at 0.5, plus the fades).
    EXPECT_LT (largestStep (loop, 4000, 8000), 0.05f);
}

TEST (StutterProcessor, GrainPositionSnapsToTheWindowGrid)
{
    struct Case { float percent; int expected; };

    // The cells are 12000 samples wide. 40 percent of the bar is 38400 and lands on 36000; 49
    // percent is 47040 and lands on 48000; 10 percent is 9600 and lands on 0. The choice of cell
    // is thus neither plain rounding nor plain flooring of that position.
    for (const auto& c : { Case { 40.0f, 3 * eighth }, Case { 49.0f, 4 * eighth }, Case { 10.0f, 0 } })
    {
        Stutter s;
        s.run (2000);
        s.param (StutterProcessor::grainPositionIndex).setPlainValue (c.percent);
        // One block is enough for the new position to be taken up.
        s.run (500);

        EXPECT_EQ (s.processor.getGrainReadPosition(), c.expected) << c.percent;
    }
}

TEST (StutterProcessor, MoveOneWalksAnEighthBarPerPassAndWrapsAtTheBarEnd)
{
    Stutter s;
    s.param (StutterProcessor::grainMoveIndex).setPlainValue (1.0f);
    ASSERT_EQ (s.param (StutterProcessor::grainMoveIndex).getUnits(), "meas");

    s.run (500);
    ASSERT_EQ (s.processor.getGrainReadPosition(), 0);

    std::vector<int> starts;
    // The position is noted once per block, so each pass shows up as a run of about 24 equal
    // entries.
    s.run (9 * (eighth + 1), [&] (juce::int64) { starts.push_back (s.processor.getGrainReadPosition()); });

    std::vector<int> distinct;

    // Drops only neighbouring repeats, so the return to 0 after the wrap is kept as an entry of
    // its own.
    for (const auto p : starts)
        if (distinct.empty() || distinct.back() != p)
            distinct.push_back (p);

    // Has to stop the test on failure, since the loop below indexes nine entries.
    ASSERT_GE (distinct.size(), 9u);

    // Entries run 0, 12000, 24000 up to 84000, and the ninth is 96000 % 96000 = 0.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (distinct[i], (int) (i * eighth) % bar) << i;
}

TEST (StutterProcessor, DisabledPassesTheThruSignal)
{
    Stutter s;
    s.param (StutterProcessor::enabledIndex).setPlainValue (0.0f);
    EXPECT_FALSE (s.processor.isEnabled());

    // Output minus input near zero means the signal passes unchanged and no loop is added.
    const auto loop = s.run (bar);
    EXPECT_LT (loop.getMagnitude (0, bar), 1.0e-6f);
}

TEST (StutterProcessor, DynamicsIsSavedAndRestored)
{
    StutterProcessor a, b;
    a.followDynamics = true;

    juce::ValueTree state ("state");
    a.saveExtraState (state);
    b.loadExtraState (state);
    EXPECT_TRUE (b.followDynamics.load());

    // Both values are tested, because one of them would match a new object's default even if
    // nothing were loaded. Saving into the same tree again has to replace the earlier value.
    a.followDynamics = false;
    a.saveExtraState (state);
    b.loadExtraState (state);
    EXPECT_FALSE (b.followDynamics.load());
}

TEST (StutterProcessor, TempoChangesZeroTempoAndTinyBlocksNeitherCrashNorAllocate)
{
    for (const auto block : { 1, 2, 64 })
    {
        Stutter s (block);
        s.processor.followDynamics = true;
        s.param (StutterProcessor::grainMoveIndex).setPlainValue (0.5f);
        s.head.position.setBpm (0.0);
        s.run (3000);
        EXPECT_EQ (s.processor.getBarLength(), bar) << "tempo 0 counts as 120 BPM";

        std::size_t allocations = 0;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        allocations = allocationsOnAudioThread ([] {}, [&]
        {
            // At 1.0e7 BPM a bar would last 48000 x 60 x 4 / 1.0e7, or about 1.15 samples, which
            // is why a lower limit is needed. The length check after the loop sees the last tempo,
            // 240.
            for (const auto bpm : { 60.0, 173.0, -5.0, 1.0e-9, 1.0e7, 240.0 })
            {
                s.head.position.setBpm (bpm);

                for (int i = 0; i < 3; ++i)
                {
                    buffer.clear();
                    s.processor.processInternal (buffer, midi);
                }
            }
        });

        EXPECT_EQ (allocations, 0u) << block;
        EXPECT_GE (s.processor.getBarLength(), StutterProcessor::minBarSamples);
    }
}

TEST (StutterProcessor, DisplayQueueGetsAboutAThousandValuesPerBar)
{
    Stutter s (333);
    // Blocks of 333 do not divide the bar: 289 of them are processed, 96237 samples in all.
    // Nothing here takes values out of the queue, so the count covers the whole run.
    s.run (bar);
    EXPECT_NEAR (s.processor.displayQueue->getNumReady(), 999, 2);
}

TEST (StutterProcessor, SteadyStateBlocksThroughTheFrameAllocateNothing)
{
    Stutter s (256);
    s.processor.followDynamics = true;
    s.param (StutterProcessor::grainMoveIndex).setPlainValue (0.25f);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    auto runBlock = [&] (int index)
    {
        fillSines (block, 256 * index, rate, 440.0, 660.0);
        s.processor.processBlock (block, midi);
        s.head.advance (256);
    };

    allocations = allocationsOnAudioThread ([&] { runBlock (0); }, [&]
    {
        for (int i = 1; i < 800; ++i)
        {
            // Changes the pitch after 102400 samples, past the first bar, so the switch to a new
            // grain falls among the counted blocks.
            if (i == 400)
                s.param (StutterProcessor::grainFreqIndex).setPlainValue (7.0f);

            runBlock (i);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

TEST (StutterProcessor, InLiveModeSwitchingOnMovesTheGrainToTheSnappedWritePosition)
{
    Stutter s;
    s.run (bar + 30000);
    ASSERT_EQ (s.processor.getGrainReadPosition(), 0);

    s.processor.liveParam.setPlainValue (1.0f);
    // Off and on again with no block in between: the change of the parameter itself has to trigger
    // the move.
    s.param (StutterProcessor::enabledIndex).setPlainValue (0.0f);
    s.param (StutterProcessor::enabledIndex).setPlainValue (1.0f);
    s.run (500);

    // The write position 30000 lies half way into the third cell of 12000: it snaps down.
    EXPECT_EQ (s.processor.getGrainReadPosition(), 2 * eighth);
    // The position parameter follows the grain: 24000 / 96000 = 0.25.
    EXPECT_NEAR (s.param (StutterProcessor::grainPositionIndex).getValue(), 0.25f, 1.0e-6f);
}

} // namespace StutterProcessorTestFile
