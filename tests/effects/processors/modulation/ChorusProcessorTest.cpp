/*
 * Checks the chorus chiefly by measuring how far its wet tap lags behind the input. A ramp whose
 * value encodes the sample index goes in; the helpers take the dry share off the output and turn
 * what is left back into a delay in samples, and the sweep and stereo tests compare those delays
 * with worked figures. Other tests set the output against a reader run by hand, against a second
 * instance fed in other block lengths, and against an instance loaded from a saved state. Sample
 * checks start at settledAt48k, once the start-up has passed.
 */
#include "effects/processors/modulation/ChorusProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Chorus = PreparedEffect<ChorusProcessor>;

    /** The wet signal: (out - 0.7 in) / 0.7. */
    double wetAt (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, int i)
    {
        return ((double) out.getSample (channel, i) - 0.7 * in.getSample (channel, i)) / 0.7;
    }

    /** The wet tap's delay behind input sample i when the input is the ramp i / 1024 (the
        low-pass adds its small group delay).
    */
    double delayAt (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, int i)
    {
        // With i = 50000 and a wet value of 47.890625 the tap is showing sample 1024 * 47.890625 =
        // 49040, so the delay is 960 samples.
        return (double) i - 1024.0 * wetAt (in, out, channel, i);
    }

    juce::AudioBuffer<float> indexRamp (int samples)
    {
        // Dividing by a power of two keeps each value exact in a float, so the input adds no error
        // to a measured delay. The output does: an error of 1e-5 there shifts the delay by 1024 *
        // 1e-5 / 0.7, about 0.015 samples.
        return makeSignal (2, samples, [] (int, int i) { return (float) i / 1024.0f; });
    }

    struct Sweep { double lowest, highest; };

    // Measures the left channel only. 144000 samples are three seconds at 48 kHz, six cycles of
    // the default quarter-measure LFO at 120 BPM in 4/4, which leaves whole sweeps to look at
    // after the settling time.
    Sweep sweepOf (float depthPercent)
    {
        Chorus ch;
        ch.param (ChorusProcessor::delayIndex).setPlainValue (40.0f);
        ch.param (ChorusProcessor::depthIndex).setPlainValue (depthPercent);
        const auto in = indexRamp (144000);
        const auto out = ch.process (in);

        // Starts inside out, so the first delay measured replaces both ends.
        Sweep s { 1.0e9, -1.0e9 };

        for (int i = settledAt48k; i < in.getNumSamples(); ++i)
        {
            s.lowest = std::min (s.lowest, delayAt (in, out, 0, i));
            s.highest = std::max (s.highest, delayAt (in, out, 0, i));
        }

        return s;
    }
}

//==============================================================================
TEST (ChorusProcessor, FactoryMakesItWithItsParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (ChorusProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Chorus");
    expectParameters (*p, { { "Mix", "Mix", 100.0f }, { "Freq", "Freq", 0.25f }, { "Delay", "Delay", 25.0f },
                            { "Depth", "Amp", 50.0f }, { "Stereo", "Stereo", 0.0f } });

    auto* chorus = dynamic_cast<ChorusProcessor*> (p.get());
    ASSERT_NE (chorus, nullptr);
    // Depth and the LFO's amp must give the same value object, so that a change to one is a change
    // to the other and nothing has to be copied between them.
    EXPECT_EQ (p->params[ChorusProcessor::depthIndex]->getValueObject(), chorus->lfo.amp->getValueObject());
    EXPECT_EQ (p->params[ChorusProcessor::freqIndex]->getUnits(), "meas");
}

TEST (ChorusProcessor, DepthZeroAddsTheInputDelayedByOneSampleThroughTheLowPassAcrossTheRingsWrap)
{
    for (const auto channels : { 2, 1 })
    {
        Chorus ch;
        ch.param (ChorusProcessor::depthIndex).setPlainValue (0.0f);
        // The component at 2.9 radians per sample lies close to the Nyquist limit of pi, where a
        // missing or different low-pass would show. The offset c gives the channels different
        // signals, so a mix-up between them would show too.
        const auto in = makeSignal (channels, 110000, [] (int c, int i) { return 0.5f * (float) std::sin (0.3 * i + c) + 0.1f * (float) std::sin (2.9 * i); });
        const auto out = ch.process (in, { 512, 100, 37 });

        for (int c = 0; c < channels; ++c)
        {
            // The same reader over the input behind one sample of silence.
            std::vector<float> table (1, 0.0f);
            // The leading zero puts in[i] at table[i + 1], so reading the table at position i
            // yields the input one sample late.
            table.insert (table.end(), in.getReadPointer (c), in.getReadPointer (c) + in.getNumSamples());

            juce::Array<float> ones;
            ones.insertMultiple (0, 1.0f, in.getNumSamples());
            std::vector<float> reference ((size_t) in.getNumSamples());
            ModulatedDelayReader reader;
            reader.reset (0.0f);
            reader.read (reference.data(), table.data(), (int) table.size(), 0.0f, ones, false);

            for (int i = settledAt48k; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), 0.7f * in.getSample (c, i) + 0.7f * reference[(size_t) i], 1e-6f) << c << " " << i;
        }
    }
}

// The figures fit a centre of delay * depth and a swing of delay * depth * depth: 1920 * 0.25 =
// 480 and 1920 * 0.25 * 0.25 = 120, against 1920 * 0.5 = 960 and 1920 * 0.5 * 0.5 = 480. The tap
// therefore runs between 360 and 600 samples at 25 %, and between 480 and 1440 at 50 %.
TEST (ChorusProcessor, DoublingDepthDoublesTheCentreDelayAndQuadruplesTheSweep)
{
    const auto quarter = sweepOf (25.0f), half = sweepOf (50.0f);

    // "Delay" 40 ms at 48 kHz is 1920 samples: centres 480 and 960, swings of 120 and 480 either way.
    const auto centre1 = 0.5 * (quarter.lowest + quarter.highest), centre2 = 0.5 * (half.lowest + half.highest);
    const auto swing1 = 0.5 * (quarter.highest - quarter.lowest), swing2 = 0.5 * (half.highest - half.lowest);

    EXPECT_NEAR (centre1, 480.0, 2.0);
    // The low-pass's group delay sits in both centres and cancels in the difference, which can be
    // held tighter than the centre itself.
    EXPECT_NEAR (centre2 - centre1, 480.0, 1.0);
    EXPECT_NEAR (swing1, 120.0, 1.0);
    EXPECT_NEAR (swing2, 480.0, 1.0);
}

TEST (ChorusProcessor, StereoMovesTheChannelsDelaysInOppositeDirections)
{
    for (const auto stereo : { false, true })
    {
        Chorus ch;
        ch.param (ChorusProcessor::delayIndex).setPlainValue (40.0f);
        ch.param (ChorusProcessor::stereoIndex).setPlainValue (stereo ? 1.0f : 0.0f);
        const auto in = indexRamp (96000);
        const auto out = ch.process (in);

        // At opposite ends of the sweep the taps are 1440 - 480 = 960 samples apart. With one
        // channel standing still at the centre the gap could not exceed 480, so passing 900 needs
        // both to move.
        auto widest = 0.0;

        for (int i = settledAt48k; i < in.getNumSamples(); ++i)
        {
            const auto d0 = delayAt (in, out, 0, i), d1 = delayAt (in, out, 1, i);
            widest = std::max (widest, std::abs (d0 - d1));

            // One tap sits at 960 + x and the other at 960 - x, so the sum stays at 1920 through
            // the sweep, as in 1200 + 720. The tolerance leaves room for the low-pass's delay,
            // which counts twice here.
            if (stereo)
                ASSERT_NEAR (d0 + d1, 2.0 * 960.0, 3.0) << i;
        }

        // Depth 50 %: each delay swings 480 samples either side of 960.
        if (stereo)
            EXPECT_GT (widest, 900.0);
        else
            EXPECT_EQ (widest, 0.0);
    }
}

TEST (ChorusProcessor, TheSoundDoesNotDependOnTheHostBlockLength)
{
    const auto in = makeSignal (2, 30000, [] (int c, int i) { return 0.5f * (float) std::sin (0.01 * i + c); });
    Chorus a, b;
    const auto outA = a.process (in, { 512 });
    const auto outB = b.process (in, { 100, 37, 513, 3 });

    // The LFO has moved by the same number of samples...
    EXPECT_NEAR (a.processor.lfo.generator->getDisplayPhase(), b.processor.lfo.generator->getDisplayPhase(), 1e-6f);

    // ... and the taps agree; where the tap moves faster than the input, the reader's anti-alias
    // filter starts each block from the table's own samples, a difference far below the signal.
    for (int c = 0; c < 2; ++c)
        for (int i = settledAt48k; i < in.getNumSamples(); ++i)
            ASSERT_NEAR (outA.getSample (c, i), outB.getSample (c, i), 2e-3f) << c << " " << i;
}

TEST (ChorusProcessor, StateKeepsTheLFOAndDepthRange)
{
    Chorus a, b;
    a.processor.lfo.generator->setWaveType (2);
    // These values differ from the defaults of 50 % depth and stereo off, so a load that did
    // nothing would fail below.
    a.param (ChorusProcessor::depthIndex).setPlainValue (30.0f);
    a.param (ChorusProcessor::stereoIndex).setPlainValue (1.0f);

    const auto chunk = chunkOf (a.processor);
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The load may finish after setStateInformation() has returned, so b is not read before this.
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_EQ (b.processor.lfo.generator->getWaveType(), 2);
    EXPECT_NEAR (b.param (ChorusProcessor::depthIndex).getPlainValue(), 30.0f, 1e-3f);
    EXPECT_EQ (b.param (ChorusProcessor::depthIndex).getUnits(), "%");
    EXPECT_EQ (b.param (ChorusProcessor::depthIndex).getCurrentRange().end, 100.0f);
    EXPECT_EQ (b.param (ChorusProcessor::stereoIndex).getPlainValue(), 1.0f);
}

TEST (ChorusProcessor, AudioPathNeverAllocates)
{
    // Without a working counter a count of zero would prove nothing, so the test is skipped rather
    // than passed.
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    Chorus ch (44100.0, 512);
    ch.param (ChorusProcessor::stereoIndex).setPlainValue (1.0f);
    EXPECT_EQ (allocationsWhileProcessing (ch.processor, 512, { 120.0, 45.0, 200.0 }), 0u);
}
