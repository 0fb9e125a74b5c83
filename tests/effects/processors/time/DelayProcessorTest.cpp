/*
 * Tests a two-line tempo delay by sending a single impulse through it and finding where, how loud
 * and on which side its echoes appear. Delay sets up a processor with one audible line and a
 * scripted transport; its run() processes block by block on an audio thread and moves the
 * transport along, and firstAbove() and peak() measure the result. Tests can act between blocks
 * through a callback, to stop or move the transport or to change gains. Two tests drive a
 * DelayLine directly, setting its delay fields and ring by hand, and others check parameters, unit
 * conversion, panning, state and allocation.
 */
#include "effects/processors/time/DelayProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace DelayProcessorTestFile
{
namespace
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;

    /** A delay with line 1 audible through an open filter and line 2 nearly silent (-80 dB). */
    struct Delay
    {
        Delay()
        {
            // The tempo lives in a shared instance that outlasts the test, so it is set anew for
            // each Delay. At 120 BPM in 4/4 a measure lasts 2 seconds, or 88200 samples.
            MySharedData::getInstance()->playHead.setBpm (120.0f);
            head.moveTo (0);
            processor.loadDefaultPresetOnPrepare = false;
            processor.prepareToPlay (rate, block);

            for (auto& line : processor.lines)
            {
                // A line starts out with a band-pass filter, which would reshape the impulse, so
                // both are switched to a low-pass opened up to 20 kHz.
                line->filter.setFilterMode (FilterModes::lowPass);
                line->filter.params[FlowFilterProcessor::freqIndex]->setPlainValue (20000.0f);
            }

            line (0, DelayProcessor::gainParam).setPlainValue (0.0f);
            line (0, DelayProcessor::feedbackParam).setPlainValue (0.0f);
            // A quarter of a measure, which puts the first echo 22050 samples after the impulse.
            line (0, DelayProcessor::timeParam).setPlainValue (0.25f);
            line (1, DelayProcessor::timeParam).setPlainValue (1.0f);
            line (1, DelayProcessor::gainParam).setPlainValue (-80.0f);
        }

        MidiParam& line (int l, DelayProcessor::LineParameter p)  { return processor.lineParam (l, p); }
        MidiParam& params (int index)                             { return *processor.params[index]; }

        /** Plays input through in blocks on an audio thread; between blocks, between(b) may act. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input,
                                      const std::function<void (int)>& between = {})
        {
            juce::AudioBuffer<float> output (input);
            juce::MidiBuffer midi;

            runOnAudioThread ([&]
            {
                // Only whole blocks are processed; a shorter remainder at the end stays a plain
                // copy of the input. For 34338 samples that is 67 blocks, with the last 34 samples
                // untouched.
                for (int start = 0, b = 0; start + block <= output.getNumSamples(); start += block, ++b)
                {
                    // Runs on the audio thread ahead of block b, so whatever it changes is in
                    // place before sample b * block is processed.
                    if (between)
                        between (b);

                    juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, block);
                    processor.processBlock (view, midi);
                    // Keeps the transport in step with the audio. Without it the position would
                    // stand still while blocks go by.
                    head.advance (block);
                }
            });

            return output;
        }

        // Declared before the processor, so it is built first and destroyed last.
        ScriptedPlayHead head { rate };
        DelayProcessor processor;
    };

    // Also the first sample of block 16, as 16 * 512 is 8192.
    constexpr int impulseAt = 8192;   // after the frame's fade-in

    juce::AudioBuffer<float> impulse (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, impulseAt, 1.0f);
        buffer.setSample (1, impulseAt, 1.0f);
        return buffer;
    }

    /** The first sample from start on whose magnitude exceeds threshold on channel 0, or -1. */
    int firstAbove (const juce::AudioBuffer<float>& b, int start, float threshold = 0.05f)
    {
        for (int i = start; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold)
                return i;

        return -1;
    }

    float peak (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        return b.getMagnitude (channel, start, length);
    }
}

//==============================================================================
TEST (DelayProcessor, FactoryMakesItWithItsParameters)
{
    std::unique_ptr<InternalPlugin> made (InternalPlugin::createProcessorOfType (DelayProcessor::typeId));
    ASSERT_NE (dynamic_cast<DelayProcessor*> (made.get()), nullptr);
    EXPECT_EQ (made->getName(), "Delay");
    EXPECT_DOUBLE_EQ (made->getTailLengthSeconds(), 10.0);

    DelayProcessor p;
    ASSERT_EQ (p.params.size(), 21);
    EXPECT_EQ (p.params[DelayProcessor::wetIndex]->getName (100), "Wet");
    EXPECT_EQ (p.params[DelayProcessor::dryIndex]->getName (100), "Dry");
    EXPECT_EQ (p.lineParam (1, DelayProcessor::gainParam).getName (100), "Gain 2");
    EXPECT_EQ (p.lineParam (1, DelayProcessor::gainParam).getParamName(), "Mix 2");
    EXPECT_EQ (p.lineParam (0, DelayProcessor::sweepParam).getName (100), "Sweep 1");
    EXPECT_EQ (p.lineParam (0, DelayProcessor::filterShapeParam).getName (100), "Filter Shape 1");
    EXPECT_EQ (p.lineParam (0, DelayProcessor::timeParam).getUnits(), "meas");
    EXPECT_FLOAT_EQ (p.lineParam (0, DelayProcessor::timeParam).getPlainValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.lineParam (1, DelayProcessor::timeParam).getPlainValue(), 0.25f);
    EXPECT_FLOAT_EQ (p.lineParam (0, DelayProcessor::timeParam).getMaxRange().end, 1.0f);
    EXPECT_FLOAT_EQ (p.lineParam (0, DelayProcessor::offsetParam).getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ (p.lineParam (0, DelayProcessor::offsetParam).getMaxRange().start, 0.0f);
    EXPECT_NEAR (p.lineParam (0, DelayProcessor::sweepParam).getPlainValue(), 3000.0f, 1.0f);
    EXPECT_NEAR (p.lineParam (1, DelayProcessor::sweepParam).getPlainValue(), 18000.0f, 1.0f);
    EXPECT_FLOAT_EQ (p.params[DelayProcessor::wetIndex]->getPlainValue(), 0.0f);

    // "Sweep" and the line filter's cutoff are one value.
    p.lineParam (0, DelayProcessor::sweepParam).setPlainValue (1234.0f);
    // Written through the line's parameter and read through the filter's, which shows that the two
    // are linked and not just equal at the start.
    EXPECT_NEAR (p.lines[0]->filter.params[FlowFilterProcessor::freqIndex]->getPlainValue(), 1234.0f, 0.5f);
    EXPECT_EQ (p.lines[0]->filter.filter.getFilterMode(), FilterModes::bandPass);
}

TEST (DelayProcessor, TempoSyncedTimesInSamples)
{
    // For measures the result is value * numerator * 60 / bpm * rate: 0.5 * 3 * 1 * 44100 gives
    // 66150. A tempo or numerator of zero gives the same result as 120 BPM or 4 beats. A value in
    // Hz is a repeat rate, so 10 Hz gives 44100 / 10 = 4410 samples.
    struct Case { float value; const char* units; double bpm; int numerator; double samples; };
    const Case cases[] =
    {
        { 0.25f, "meas", 120.0, 4,  22050.0 },
        { 0.25f, "meas",   0.0, 4,  22050.0 },
        { 0.25f, "meas", 120.0, 0,  22050.0 },
        { 0.5f,  "meas",  60.0, 3,  66150.0 },
        { 10.0f, "Hz",   120.0, 4,   4410.0 },
        { 0.5f,  "sec",  120.0, 4,  22050.0 },
        { 250.f, "",     120.0, 4,  11025.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DelayProcessor::toSamples (c.value, c.units, rate, c.bpm, c.numerator), c.samples)
            << c.value << " " << c.units << " at " << c.bpm;
}

TEST (DelayProcessor, BalancePan)
{
    // A balance law: both sides are at full level in the centre, and moving off it lowers only the
    // far side. At 0.25 the right gain is 2 * 0.25 = 0.5 while the left stays at 1. Positions
    // below 0 count as 0.
    struct Case { float position, left, right; };
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f },
                           { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f }, { -0.1f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto g = DelayProcessor::panGains (c.position);
        EXPECT_FLOAT_EQ (g[0], c.left) << c.position;
        EXPECT_FLOAT_EQ (g[1], c.right) << c.position;
    }
}

//==============================================================================
TEST (DelayLine, ADelayShorterThanTheBlockActsAsOneBlock)
{
    DelayLine line;
    line.prepare (rate, block);
    // Current and previous delay are set alike, so that readTap() sees no change to fade over.
    line.delaySamples = line.prevDelaySamples = 10.0;

    juce::AudioBuffer<float> input (2, block);
    input.clear();
    input.setSample (0, 0, 1.0f);

    line.readTap (line.writeInput (input), block);
    // readTap() writes the raised value back into the field, so the caller can see the delay in
    // effect.
    EXPECT_EQ (line.delaySamples, (double) block);

    // The next block's tap starts with the impulse: one block later, not ten samples.
    input.clear();
    // Asks for ten samples again, because the first call has replaced that value with the block
    // length.
    line.delaySamples = 10.0;
    line.readTap (line.writeInput (input), block);
    EXPECT_FLOAT_EQ (line.work.getSample (0, 0), 1.0f);
    EXPECT_EQ (line.work.getMagnitude (0, 1, block - 1), 0.0f);
}

TEST (DelayLine, ATimeChangeCrossfadesOverOneBlock)
{
    DelayLine line;
    line.prepare (rate, block);

    // A ring of ones, so the new tap's fade-in and the old tap's fade-out must sum to 1.
    line.ring.clear();
    juce::FloatVectorOperations::fill (line.ring.getWritePointer (0), 1.0f, line.ring.getNumSamples() / 2);
    line.delaySamples = line.prevDelaySamples = 2000.0;
    // A write position chosen by hand in place of one from writeInput(), so that the ring holds
    // just what the test put there. The taps at 98000 and 97000 have to lie in the half filled
    // with ones.
    const auto writeStart = 100000;

    line.delaySamples = 3000.0;
    line.readTap (writeStart, block);

    for (int i = 0; i < block; ++i)
        ASSERT_NEAR (line.work.getSample (0, i), 1.0f, 1.0e-5f) << i;

    EXPECT_EQ (line.prevDelaySamples, 3000.0);

    // The fade-in alone: half way through the block the new tap is at half level.
    line.ring.clear();
    // Ones only from 96000 to 96511, where the new tap of 4000 reads. The old tap of 3000 reads
    // zeros from 97000 on, so what comes out is the new tap's fade by itself.
    juce::FloatVectorOperations::fill (line.ring.getWritePointer (0, writeStart - 4000), 1.0f, block);
    line.delaySamples = 4000.0;
    line.readTap (writeStart, block);
    EXPECT_NEAR (line.work.getSample (0, 0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (line.work.getSample (0, block / 2), 0.5f, 1.0e-3f);

    // No change: no fade.
    line.readTap (writeStart, block);
    EXPECT_NEAR (line.work.getSample (0, 0), 1.0f, 1.0e-6f);
}

//==============================================================================
TEST (DelayProcessor, EchoesLandAtTheTempoTime)
{
    Delay d;
    d.line (0, DelayProcessor::feedbackParam).setPlainValue (50.0f);
    const auto out = d.run (impulse (impulseAt + 2 * 22050 + 4096));

    EXPECT_EQ (firstAbove (out, impulseAt + 1), impulseAt + 22050);
    // Searches from 64 samples past the first echo, to leave out the ringing that follows it.
    EXPECT_EQ (firstAbove (out, impulseAt + 22050 + 64), impulseAt + 2 * 22050);

    const auto first = peak (out, 0, impulseAt + 22050, 256);
    const auto second = peak (out, 0, impulseAt + 2 * 22050, 256);
    // A feedback of 50 percent halves the level from one echo to the next.
    EXPECT_NEAR (second / first, 0.5f, 0.05f);
}

TEST (DelayProcessor, OffsetShiftsTheWholeEchoTrain)
{
    Delay d;
    d.line (0, DelayProcessor::timeParam).setPlainValue (0.5f);
    d.line (0, DelayProcessor::offsetParam).setPlainValue (0.25f);
    d.line (0, DelayProcessor::feedbackParam).setPlainValue (50.0f);

    // A full measure at 120 BPM. Time 0.5 plus offset 0.25 puts the first echo at three quarters
    // of it, sample 66150 after the impulse. The second follows half a measure later at five
    // quarters; had the offset been added on each repeat, it would come at six quarters.
    const auto measure = 88200;
    const auto out = d.run (impulse (impulseAt + measure * 5 / 4 + 4096));

    EXPECT_EQ (firstAbove (out, impulseAt + 1), impulseAt + measure * 3 / 4);
    EXPECT_EQ (firstAbove (out, impulseAt + measure * 3 / 4 + 64), impulseAt + measure * 5 / 4);
}

TEST (DelayProcessor, WetGainCountsOnce)
{
    Delay d;
    d.params (DelayProcessor::wetIndex).setPlainValue (-12.0f);
    const auto out = d.run (impulse (impulseAt + 22050 + 4096));

    // Both channels summed to mono (2) times the wet gain (-12 dB), not its square.
    const auto wet = juce::Decibels::decibelsToGain (-12.0f);
    // -12 dB is a gain of about 0.25, so applying it twice would bring this ratio down to about
    // 0.25, far outside the tolerance.
    EXPECT_NEAR (peak (out, 0, impulseAt + 22050, 256) / (2.0f * wet), 1.0f, 0.25f);
    EXPECT_NEAR (peak (out, 1, impulseAt + 22050, 256) / (2.0f * wet), 1.0f, 0.25f);
}

TEST (DelayProcessor, PanPlacesTheEcho)
{
    Delay d;
    d.line (0, DelayProcessor::panParam).setPlainValue (-100.0f);
    const auto out = d.run (impulse (impulseAt + 22050 + 4096));

    // Full left keeps the sum of both input channels on the left, hence a peak above 1, while the
    // right gain is exactly zero.
    EXPECT_GT (peak (out, 0, impulseAt + 22050, 256), 1.0f);
    EXPECT_EQ (peak (out, 1, impulseAt + 22050, 256), 0.0f);
}

TEST (DelayProcessor, ASilentLineKeepsWritingAndPlaysNoStaleAudio)
{
    Delay d;
    d.params (DelayProcessor::wetIndex).setPlainValue (-60.0f);
    d.line (0, DelayProcessor::gainParam).setPlainValue (-60.0f);

    auto input = impulse (impulseAt + 3 * 22050);
    std::vector<double> writePositions;

    // Silent while the impulse goes in and while its echo would play; audible again after.
    const auto out = d.run (input, [&] (int b)
    {
        // Filled on the audio thread and read below once run() has returned.
        writePositions.push_back (d.processor.lines[0]->writePos);

        // First true at block 68, sample 34816, well after the echo would have sounded at 30242.
        // Feedback is 0, so no later repeat is due.
        if (b * block > impulseAt + 22050 + 4096)
        {
            d.params (DelayProcessor::wetIndex).setPlainValue (0.0f);
            d.line (0, DelayProcessor::gainParam).setPlainValue (0.0f);
        }
    });

    ASSERT_GT (writePositions.size(), 3u);
    // The position moves by a full block although the line is inaudible, which keeps the ring up
    // to date for when it returns.
    EXPECT_EQ (writePositions[2] - writePositions[1], (double) block);

    // The impulse was written while the line sat out: its echo time has passed, nothing plays.
    EXPECT_EQ (firstAbove (out, impulseAt + 1, 0.01f), -1);
}

TEST (DelayProcessor, ATransportStopWipesTheEchoesButASlowRenderDoesNot)
{
    for (const bool stop : { true, false })
    {
        Delay d;
        d.line (0, DelayProcessor::feedbackParam).setPlainValue (50.0f);

        const auto out = d.run (impulse (impulseAt + 22050 + 4096), [&] (int b)
        {
            // Block 24 lies between the impulse in block 16 and its echo in block 59, so the
            // impulse is still in the ring when this happens.
            if (b == (impulseAt + 4096) / block)
            {
                if (stop)
                    d.head.setPlaying (false);
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (600));
            }
        });

        if (stop)
            EXPECT_EQ (firstAbove (out, impulseAt + 1, 0.001f), -1);
        else
            EXPECT_EQ (firstAbove (out, impulseAt + 1), impulseAt + 22050);
    }
}

TEST (DelayProcessor, ATransportJumpWipesTheEchoes)
{
    Delay d;

    const auto out = d.run (impulse (impulseAt + 22050 + 4096), [&] (int b)
    {
        if (b == (impulseAt + 4096) / block)
            d.head.moveTo (10 * 44100);
    });

    EXPECT_EQ (firstAbove (out, impulseAt + 1, 0.001f), -1);
}

//==============================================================================
TEST (DelayProcessor, SavesEachLineFilterInItsOwnChild)
{
    DelayProcessor p;
    // Changes the second line only, so the two filters no longer hold the same settings when they
    // are saved.
    p.lines[1]->filter.setTopology (4);

    juce::ValueTree tree ("Delay");
    p.saveExtraState (tree);

    for (const auto* name : { "filter0", "filter1" })
    {
        const auto child = tree.getChildWithName (name);
        ASSERT_TRUE (child.isValid()) << name;
        EXPECT_GT (child.getNumChildren(), 0) << name;
    }
}

TEST (DelayProcessor, AHostStateLoadRestoresTheLinesAndTheEchoComesAtItsTime)
{
    Delay a;
    a.line (0, DelayProcessor::timeParam).setPlainValue (0.5f);
    a.line (0, DelayProcessor::feedbackParam).setPlainValue (25.0f);
    a.params (DelayProcessor::wetIndex).setPlainValue (-6.0f);
    a.processor.lines[1]->filter.setTopology (4);
    // These values differ from what the Delay constructor sets (time 0.25, feedback 0), so finding
    // them in b shows that they came from the chunk.
    const auto chunk = chunkOf (a.processor);

    Delay b;
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    // The line filters are waited for one by one, as a finished load of the delay does not show
    // that its filters are finished too.
    for (auto& line : b.processor.lines)
        ASSERT_TRUE (waitUntilLoaded (line->filter));

    EXPECT_FLOAT_EQ (b.line (0, DelayProcessor::timeParam).getPlainValue(), 0.5f);
    EXPECT_NEAR (b.params (DelayProcessor::wetIndex).getPlainValue(), -6.0f, 1.0e-3f);
    EXPECT_EQ (b.processor.lines[1]->filter.filter.getEffectiveType(), 4);
    // Saving the loaded delay must reproduce the chunk in full, which also covers settings not
    // compared one by one here.
    EXPECT_EQ (chunkOf (b.processor), chunk);

    // Half a measure at 120 BPM: one second; the echo at the wet gain, both channels summed.
    const auto out = b.run (impulse (impulseAt + 44100 + 4096));
    EXPECT_EQ (firstAbove (out, impulseAt + 1), impulseAt + 44100);
    EXPECT_NEAR (peak (out, 0, impulseAt + 44100, 256) / (2.0f * juce::Decibels::decibelsToGain (-6.0f)), 1.0f, 0.25f);
}

TEST (DelayProcessor, SteadyStateBlocksAllocateNothing)
{
    Delay d;
    d.line (0, DelayProcessor::feedbackParam).setPlainValue (50.0f);
    // Plays 24 blocks beforehand, which takes the processor past its fade-in and puts an impulse
    // into the ring. That is why the first lambda below is empty.
    d.run (impulse (impulseAt + 4096));

    juce::AudioBuffer<float> buffer (2, block);
    size_t allocations = 1;

    juce::MidiBuffer midi;

    allocations = allocationsOnAudioThread ([] {}, [&]
    {
        // 100 blocks are 51200 samples, longer than two delays of 22050, so echoes and their
        // feedback take part in the measured blocks.
        for (int b = 0; b < 100; ++b)
        {
            fillSines (buffer, b * block, rate, 440.0, 660.0);
            d.processor.processBlock (buffer, midi);
            // Without this the transport would stand still between blocks, and the measured path
            // would not be that of steady playback.
            d.head.advance (block);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

TEST (DelayProcessor, ANewDelaysLinesWorkWithTheGainAndTimesTheyAreGiven)
{
    // A skew keeps the normalised position, so a value set before its skew would move.
    DelayProcessor p;

    struct Case { int line; DelayProcessor::LineParameter param; float plain; };
    const Case cases[] =
    {
        { 0, DelayProcessor::gainParam, -10.0f }, { 1, DelayProcessor::gainParam, -10.0f },
        { 0, DelayProcessor::timeParam, 0.5f },   { 1, DelayProcessor::timeParam, 0.25f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (p.lineParam (c.line, c.param).getPlainValue(), c.plain, 1.0e-3f) << p.lineParam (c.line, c.param).getName (20);
}

} // namespace DelayProcessorTestFile
