/*
 * Feeds a constant level of one through the tremolo, so that each output sample is the gain
 * itself. The tests read the swing of that gain, compare it with the LFO's own buffer and check
 * that the way the signal is cut into blocks does not change it. Ranges are taken from
 * `settledAt48k` on, which keeps the start out of them.
 */
#include "effects/processors/modulation/TremoloProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"

#include <gtest/gtest.h>

namespace
{
    using Tremolo = PreparedEffect<TremoloProcessor>;

    juce::AudioBuffer<float> ones (int channels, int samples)
    {
        return makeSignal (channels, samples, [] (int, int) { return 1.0f; });
    }
}

//==============================================================================
TEST (TremoloProcessor, FactoryMakesItWithItsParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (TremoloProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Tremolo");
    expectParameters (*p, { { "Mix", "Mix", 100.0f }, { "Depth", "Amp", 8.0f }, { "Freq", "Freq", 0.125f }, { "Skew", "Warp", 0.0f } });
}

TEST (TremoloProcessor, GainSwingsFromOneDownToOneMinusDepthAndNeverInverts)
{
    struct Case { float depth, lowest; };

    // The lowest gain is 1 - depth / 100, so a depth of 50 gives 0.5 and 100 just touches zero.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 50.0f, 0.5f }, Case { 100.0f, 0.0f } })
    {
        Tremolo t;
        t.param (TremoloProcessor::depthIndex).setPlainValue (c.depth);
        t.param (TremoloProcessor::freqIndex).setPlainValue (0.0625f);     // 8 Hz at 120 BPM
        // At 48 kHz these samples are one second, or eight LFO cycles, so both ends of the swing
        // are met.
        const auto out = t.process (ones (2, 48000));

        const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (0, settledAt48k), 48000 - settledAt48k);
        EXPECT_NEAR (range.getStart(), c.lowest, 2e-3f) << c.depth;
        EXPECT_NEAR (range.getEnd(), 1.0f, 2e-3f) << c.depth;
        EXPECT_GE (range.getStart(), 0.0f) << c.depth;

        // The tolerance above is not enough here: at depth zero the gain must be exactly one,
        // which leaves samples unchanged bit for bit.
        if (c.depth == 0.0f)
            EXPECT_EQ (range.getStart(), 1.0f) << "no depth leaves the level alone";

        // Compared from the very first sample, since both channels must share one gain even while
        // it settles.
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }
}

TEST (TremoloProcessor, TheGainFollowsTheWave)
{
    Tremolo t;
    t.param (TremoloProcessor::depthIndex).setPlainValue (60.0f);
    auto signal = ones (2, 8192 + 512);
    juce::AudioBuffer<float> head (signal.getArrayOfWritePointers(), 2, 0, 8192);
    t.run (head);

    juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, 8192, 512);
    juce::MidiBuffer midi;
    // One block sent by hand, so that the LFO buffer holds the values for just these 512 samples.
    t.processor.processBlock (block, midi);

    // The LFO carries the depth: lfo = 0.6 x wave, gain = 1 - 0.6 (1 - wave) / 2.
    const auto* lfo = t.processor.lfo.getChannel (0);

    // At the crest the LFO is 0.6 and the gain 1 - 0.5 x 0 = 1; at the trough it is -0.6 and the
    // gain 1 - 0.5 x 1.2 = 0.4.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (block.getSample (0, i), 1.0f - 0.5f * (0.6f - lfo[i]), 1e-6f) << i;
}

TEST (TremoloProcessor, BlocksOfAnyLengthAdvanceTheLFOByTheirLength)
{
    Tremolo a, b;
    a.param (TremoloProcessor::depthIndex).setPlainValue (100.0f);
    b.param (TremoloProcessor::depthIndex).setPlainValue (100.0f);
    const auto outA = a.process (ones (2, 30000), { 512 });
    // Odd lengths, a single sample and one sample more than 512. An LFO that moved by a fixed step
    // per block would drift away from the even run.
    const auto outB = b.process (ones (2, 30000), { 100, 37, 513, 1 });

    for (int i = settledAt48k; i < 30000; ++i)
        ASSERT_NEAR (outA.getSample (0, i), outB.getSample (0, i), 1e-5f) << i;
}

TEST (TremoloProcessor, AOneChannelBlockIsModulatedOnItsOneChannel)
{
    Tremolo t;
    t.param (TremoloProcessor::depthIndex).setPlainValue (100.0f);
    const auto out = t.process (ones (1, 20000), { 300 });
    const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (0, settledAt48k), 20000 - settledAt48k);
    // A channel passed through unmodulated would be all ones and fail this check.
    EXPECT_LT (range.getStart(), 0.01f);
    EXPECT_NEAR (range.getEnd(), 1.0f, 2e-3f);
}

TEST (TremoloProcessor, AudioPathNeverAllocates)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    Tremolo t (44100.0, 256);
    EXPECT_EQ (allocationsWhileProcessing (t.processor, 256, { 120.0, 77.0 }), 0u);
}
