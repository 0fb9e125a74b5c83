/*
 * Plays known signals through a mono-to-stereo widener and compares the two output channels with
 * each other and with the input's mono mix. Apart from the factory test, the tests go through
 * Widener, whose constructor registers the parameters before preparing the processor and whose
 * run() processes a copy of the input in place. Signal comparisons begin around sample settled,
 * after the fade-in, and those against the input also shift by the reported latency. The remaining
 * tests cover transform sizing, the scope queues, the listeners that hold the band limits apart,
 * saving and loading, and allocation on the audio path.
 */
#include "effects/processors/spectral/StereoizerProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A prepared widener, with parameter listeners as the factory leaves them. */
    struct Widener
    {
        explicit Widener (double rate = 44100.0, int block = 512)
        {
            // Has to be set before prepareToPlay() so that the tests start from the parameters'
            // own defaults and not from a preset.
            processor.loadDefaultPresetOnPrepare = false;
            processor.registerParameters();
            processor.prepareToPlay (rate, block);
        }

        MidiParam& param (int index)                             { return *processor.params[index]; }

        /** Runs the input through in host blocks of the given sizes (cycled); returns the output. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, std::vector<int> blockSizes)
        {
            // The processor works in place, so the input is copied first and stays intact for the
            // later comparison.
            juce::AudioBuffer<float> output (input);
            juce::MidiBuffer midi;
            size_t next = 0;

            for (int start = 0; start < input.getNumSamples();)
            {
                // The last block is cut to what remains: sizes 333, 512, 7 over 4096 samples end
                // with a block of 355 in place of 512. The list must not be empty, and its sizes
                // must be positive or the loop would not advance.
                const auto n = juce::jmin (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
                // The view refers to output's own memory, so processing it writes straight into
                // the result. Two channels are assumed.
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
                processor.processBlock (view, midi);
                start += n;
            }

            return output;
        }

        StereoizerProcessor processor;
    };

    // Two channels that differ in content, so that a mono mix can be told from either input. The
    // left one also gets a third partial, fixed at 0.31 radians per sample: about 2176 Hz at 44.1
    // kHz, and lower at lower rates.
    juce::AudioBuffer<float> testSignal (int samples, double rate = 44100.0)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        fillSines (buffer, 0, rate, 440.0, 1250.0, 0.4f);

        for (int i = 0; i < samples; ++i)
            buffer.addSample (0, i, 0.2f * (float) std::sin (0.31 * i));

        return buffer;
    }

    /** The frame fades a processor in over its first 50 ms (2205 samples at 44.1 kHz, a little
        more when the fade moves in blocks of a few samples).
    */
    constexpr int settled = 3072;

    /** The largest difference between an output channel and the input's mono mix delayed by latency. */
    float monoError (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& out, int channel, int latency)
    {
        auto worst = 0.0f;

        // Starting at settled also keeps i - latency from going negative, which holds for
        // latencies up to 3072. With a latency of 512 the first input sample read is 2560.
        for (int i = settled; i < input.getNumSamples(); ++i)
        {
            const auto mono = 0.5f * (input.getSample (0, i - latency) + input.getSample (1, i - latency));
            worst = juce::jmax (worst, std::abs (out.getSample (channel, i) - mono));
        }

        return worst;
    }

    float maxDifference (const float* a, const float* b, int n)
    {
        auto worst = 0.0f;

        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (a[i] - b[i]));

        return worst;
    }
}

//==============================================================================
TEST (StereoizerProcessor, ParametersAndDefaults)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (StereoizerProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Stereoizer");

    const auto& params = p->params;
    ASSERT_EQ (params.size(), 4);
    EXPECT_EQ (params[0]->getName (100), "Mix");
    EXPECT_EQ (params[0]->getValueObject(), p->mixParam.getValueObject());
    EXPECT_EQ (params[1]->getName (100), "Width");
    EXPECT_FLOAT_EQ (params[1]->getPlainValue(), 0.5f);
    EXPECT_EQ (params[2]->getName (100), "Min Freq");
    EXPECT_NEAR (params[2]->getPlainValue(), 20.0f, 0.01f);
    // getDefaultValue() is normalised, so it is mapped back through the range to compare it in Hz.
    // This checks the default separately from the current value on the line above.
    EXPECT_NEAR (params[2]->getNormalisableRange().convertFrom0to1 (params[2]->getDefaultValue()), 20.0f, 0.01f);
    EXPECT_EQ (params[3]->getName (100), "Max Freq");
    EXPECT_NEAR (params[3]->getPlainValue(), 20000.0f, 1.0f);
    EXPECT_NEAR (params[3]->getNormalisableRange().convertFrom0to1 (params[3]->getDefaultValue()), 20000.0f, 1.0f);
    EXPECT_EQ (params[3]->getLabel(), "Hz");
}

TEST (StereoizerProcessor, TransformSizeFollowsTheBlockSize)
{
    // The transform is the block size rounded up to a power of two, but at least 512, and the hop
    // is a quarter of it. A block of 1000 gives size 1024 and hop 256, so one call completes 3
    // frames; a block of 64 is shorter than its hop of 128 and completes none.
    struct Case { int block, size, framesPerBlock; };

    for (const auto& c : { Case { 512, 512, 4 }, Case { 2048, 2048, 4 }, Case { 64, 512, 0 }, Case { 1000, 1024, 3 } })
    {
        Widener w (44100.0, c.block);
        EXPECT_EQ (w.processor.getFFTSize(), c.size) << c.block;
        EXPECT_EQ (w.processor.getHopSize(), c.size / 4) << c.block;
        EXPECT_EQ (w.processor.getLatencySamples(), c.size) << c.block;

        juce::AudioBuffer<float> block (2, c.block);
        block.clear();
        juce::MidiBuffer midi;
        w.processor.processBlock (block, midi);
        EXPECT_EQ (w.processor.getFramesProcessed(), c.framesPerBlock) << c.block;
    }
}

TEST (StereoizerProcessor, WidthZeroGivesTheMonoSignalOnBothChannelsDelayedByTheLatencyAtAnyBlockSize)
{
    const auto input = testSignal (8192);

    // The last list mixes sizes that do not divide the hop of 128, so frame boundaries fall inside
    // host blocks. None exceeds the 512 that Widener prepares for.
    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 64 }, std::vector<int> { 100, 37, 512, 1 } })
    {
        Widener w;
        w.param (StereoizerProcessor::widthIndex).setPlainValue (0.0f);
        const auto out = w.run (input, blocks);
        const auto latency = w.processor.getLatencySamples();

        // Compared for exact equality: at width 0 both channels must hold the same values, whereas
        // the comparison with the input below allows for rounding in the transform.
        EXPECT_EQ (maxDifference (out.getReadPointer (0, settled), out.getReadPointer (1, settled), 8192 - settled), 0.0f) << blocks[0];

        EXPECT_LT (monoError (input, out, 0, latency), 1e-5f) << "unity gain after the overlap-add, blocks of " << blocks[0];
    }
}

TEST (StereoizerProcessor, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto input = testSignal (6000);
    Widener a, b;
    a.param (StereoizerProcessor::widthIndex).setPlainValue (1.0f);
    b.param (StereoizerProcessor::widthIndex).setPlainValue (1.0f);

    const auto outA = a.run (input, { 512 });
    // These sizes add up to 382 per cycle, so the frames start at other places within the host
    // blocks than they do in the run with 512.
    const auto outB = b.run (input, { 77, 300, 5 });

    // The left channel does not use the per-instance random phases.
    EXPECT_LT (maxDifference (outA.getReadPointer (0, settled), outB.getReadPointer (0, settled), 6000 - settled), 1e-6f);
}

TEST (StereoizerProcessor, WidthDecorrelatesTheRightChannelOnly)
{
    const auto input = testSignal (8192);
    Widener w;
    w.param (StereoizerProcessor::widthIndex).setPlainValue (1.0f);
    const auto out = w.run (input, { 512 });
    const auto latency = w.processor.getLatencySamples();

    EXPECT_LT (monoError (input, out, 0, latency), 1e-5f) << "the left channel stays the mono signal";
    // A lower bound, since the random phases rule out an exact expected waveform for the right
    // channel.
    EXPECT_GT (maxDifference (out.getReadPointer (0, settled), out.getReadPointer (1, settled), 8192 - settled), 0.05f);

    // Phases scattered bin by bin smear the partials, so the right channel loses some level.
    EXPECT_GT (out.getRMSLevel (1, settled, 8192 - settled), 0.2f * out.getRMSLevel (0, settled, 8192 - settled));
}

TEST (StereoizerProcessor, BandAboveNyquistLeavesRightEqualToLeft)
{
    Widener w (16000.0, 512);
    w.param (StereoizerProcessor::widthIndex).setPlainValue (1.0f);
    // Max is opened fully before Min is raised, because the listeners keep the two a tenth of the
    // range apart: 0.9 and 1.0 just fit.
    w.param (StereoizerProcessor::maxFreqIndex).setNormalisedValue (1.0f, true, 0.0f);
    w.param (StereoizerProcessor::minFreqIndex).setNormalisedValue (0.9f, true, 0.0f);
    // Guards the premise: Nyquist is 8000 Hz at this rate, so the band must start above it for no
    // bin to be scattered.
    ASSERT_GT (w.param (StereoizerProcessor::minFreqIndex).getPlainValue(), 8000.0f);

    const auto out = w.run (testSignal (4096, 16000.0), { 512 });
    EXPECT_EQ (maxDifference (out.getReadPointer (0, settled), out.getReadPointer (1, settled), 4096 - settled), 0.0f);
}

TEST (StereoizerProcessor, CancellingChannelsGiveSilence)
{
    auto input = testSignal (4096);
    // The right channel becomes the exact negative of the left, so the mono sum is exactly zero
    // and the output can be compared with 0.0f without a tolerance.
    input.copyFrom (1, 0, input, 0, 0, 4096);
    input.applyGain (1, 0, 4096, -1.0f);

    Widener w;
    w.param (StereoizerProcessor::widthIndex).setPlainValue (1.0f);
    const auto out = w.run (input, { 333 });

    EXPECT_EQ (out.getMagnitude (settled, 4096 - settled), 0.0f);
}

TEST (StereoizerProcessor, ScopesReceiveEveryTenthOutputSample)
{
    Widener w;
    // None of these sizes is a multiple of ten, so the count to the next tenth sample has to carry
    // over from one block to the next.
    const auto out = w.run (testSignal (4096), { 333, 512, 7 });

    auto& left = *w.processor.scopeQueues[0];
    auto& right = *w.processor.scopeQueues[1];
    // Samples 0, 10, ... 4090 of 4096 make 410 values. Both counts are asserted first because the
    // reads below take exactly that many.
    ASSERT_EQ (left.getNumReady(), 410);
    ASSERT_EQ (right.getNumReady(), 410);

    std::vector<float> l (410), r (410);
    left.read (l.data(), 410);
    right.read (r.data(), 410);

    // The scopes see the widener's output; the frame's fade-in comes after them.
    for (int j = settled / 10; j < 410; ++j)
    {
        EXPECT_EQ (l[(size_t) j], out.getSample (0, 10 * j)) << j;
        EXPECT_EQ (r[(size_t) j], out.getSample (1, 10 * j)) << j;
    }
}

TEST (StereoizerProcessor, BandBoundsKeepATenthOfTheRangeApart)
{
    // All values are normalised. Moving one bound pushes the other when the gap falls below 0.1:
    // from 0.2 and 0.8, Min at 0.75 sends Max to 0.85. In the last case Max at 0.05 pushes Min to
    // the floor of 0, which in turn pushes Max back up to 0.1.
    struct Case { float min, max; int moved; float to, expectedMin, expectedMax; };

    // With Max at 0.98, Min 0.95 pushes Max to 1.0, whose own listener pushes Min back to 0.9.
    for (const auto& c : { Case { 0.5f, 0.98f, StereoizerProcessor::minFreqIndex, 0.95f, 0.9f, 1.0f },
                           Case { 0.2f, 0.8f, StereoizerProcessor::minFreqIndex, 0.6f, 0.6f, 0.8f },
                           Case { 0.2f, 0.8f, StereoizerProcessor::minFreqIndex, 0.75f, 0.75f, 0.85f },
                           Case { 0.2f, 0.8f, StereoizerProcessor::maxFreqIndex, 0.25f, 0.15f, 0.25f },
                           Case { 0.02f, 0.5f, StereoizerProcessor::maxFreqIndex, 0.05f, 0.0f, 0.1f } })
    {
        Widener w;
        auto& minFreq = w.param (StereoizerProcessor::minFreqIndex);
        auto& maxFreq = w.param (StereoizerProcessor::maxFreqIndex);

        // With Max out of the way, setting Min cannot trigger a push, and Max is then lowered to
        // its start value. The assertions confirm that the listeners left both alone.
        maxFreq.setNormalisedValue (1.0f, true, 0.0f);
        minFreq.setNormalisedValue (c.min, true, 0.0f);
        maxFreq.setNormalisedValue (c.max, true, 0.0f);
        ASSERT_NEAR (minFreq.getValue(), c.min, 1e-4f);
        ASSERT_NEAR (maxFreq.getValue(), c.max, 1e-4f);

        w.param (c.moved).setNormalisedValue (c.to, true, 0.0f);

        EXPECT_NEAR (minFreq.getValue(), c.expectedMin, 1e-4f) << c.to;
        EXPECT_NEAR (maxFreq.getValue(), c.expectedMax, 1e-4f) << c.to;
    }
}

// A band narrower than the editor keeps it, set without notification (host automation of a value
// the effect shares), is what a state saves and what a load gives back: the load leaves the stored
// band as it was, so a reloaded project plays what the saved one played.
TEST (StereoizerProcessor, ABandSetTooNarrowWithoutNotificationLoadsAsSaved)
{
    // An inverted band, one with a gap of 0.05 and one with no width, each closer than the
    // listeners would leave it.
    struct Case { float min, max; };

    for (const auto& c : { Case { 0.6f, 0.55f }, Case { 0.5f, 0.55f }, Case { 0.3f, 0.3f } })
    {
        Widener w;
        w.param (StereoizerProcessor::minFreqIndex).setValue (c.min);
        w.param (StereoizerProcessor::maxFreqIndex).setValue (c.max);

        const float band[] = { w.param (StereoizerProcessor::minFreqIndex).getPlainValue(),
                               w.param (StereoizerProcessor::maxFreqIndex).getPlainValue() };
        juce::MemoryBlock saved;
        w.processor.getStateInformation (saved);

        for (const auto reloadedAsNew : { true, false })
        {
            Widener fresh;
            // The state goes once into a new instance and once back into the one that saved it, so
            // the load is tested over default values and over the same band.
            auto& into = reloadedAsNew ? fresh : w;
            into.processor.setStateInformation (saved.getData(), (int) saved.getSize());
            // The load may finish after setStateInformation() returns, so the parameters must not
            // be read before this.
            ASSERT_TRUE (waitUntilLoaded (into.processor, 30000));

            EXPECT_EQ (into.param (StereoizerProcessor::minFreqIndex).getPlainValue(), band[0]) << c.min << ", " << c.max;
            EXPECT_EQ (into.param (StereoizerProcessor::maxFreqIndex).getPlainValue(), band[1]) << c.min << ", " << c.max;

            EXPECT_NEAR (into.param (StereoizerProcessor::minFreqIndex).getValue(), c.min, 1.0e-6f);
            EXPECT_NEAR (into.param (StereoizerProcessor::maxFreqIndex).getValue(), c.max, 1.0e-6f);

            juce::MemoryBlock again;
            into.processor.getStateInformation (again);
            // Saving again must give the same bytes, so repeated saving and loading cannot drift.
            EXPECT_TRUE (again == saved) << c.min << ", " << c.max;
        }
    }
}

TEST (StereoizerProcessor, AudioPathNeverAllocates)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    Widener w (48000.0, 256);
    std::size_t allocations = 1;

    auto input = testSignal (256);
    juce::MidiBuffer midi;

    allocations = allocationsOnAudioThread ([&] { w.processor.processBlock (input, midi); }, [&]
    {
        for (int i = 0; i < 300; ++i)
        {
            // Block lengths run from 13 to 255, within the 256 prepared for. As 37 and 243 share
            // no factor, 300 passes reach each length in that range: 13, 50, 87 and so on.
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, 0, 13 + (i * 37) % 243);
            w.processor.processBlock (view, midi);
        }
    });

    EXPECT_EQ (allocations, 0u);
}
