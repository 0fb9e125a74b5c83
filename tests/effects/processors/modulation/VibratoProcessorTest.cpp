/*
 * Measures the vibrato's delay directly from its output. An index ramp as input makes each output
 * sample tell where it was read from, which gives the sweep range and the ramp after a depth
 * change; sines serve where output and input, or two runs, must agree exactly. Other tests cover
 * the pause while disabled, one-channel blocks, the saved LFO and allocation in the audio path.
 */
#include "effects/processors/modulation/VibratoProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace VibratoProcessorTestFile
{
namespace
{
    using Vibrato = PreparedEffect<VibratoProcessor>;

    /** A ramp whose value tells which input sample it was: the delay behind sample i is then
        (i - 1) - 1024 x output[i] exactly (linear interpolation of a line).
    */
    juce::AudioBuffer<float> indexRamp (int channels, int samples)
    {
        // Dividing by a power of two keeps each index exact in a float, so the delay read back
        // carries no rounding from the input.
        return makeSignal (channels, samples, [] (int, int i) { return (float) i / 1024.0f; });
    }

    // An output of 0.5 at i = 1000 came from input position 512, so the delay is 999 - 512 = 487
    // samples. The fixed delay of one sample is already taken off by the i - 1.
    double delayAt (const juce::AudioBuffer<float>& out, int channel, int i)
    {
        return (double) (i - 1) - 1024.0 * out.getSample (channel, i);
    }
}

//==============================================================================
TEST (VibratoProcessor, FactoryMakesItWithItsParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (VibratoProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Vibrato");
    expectParameters (*p, { { "Mix", "Mix", 100.0f }, { "Delay", "Delay", 25.0f }, { "Depth", "Depth", 50.0f },
                            { "Freq", "Freq", 0.25f }, { "Skew", "Warp", 0.0f } });

    EXPECT_EQ (p->params[VibratoProcessor::freqIndex]->getUnits(), "meas");
    EXPECT_EQ (p->params[VibratoProcessor::mixIndex]->getValueObject(), p->mixParam.getValueObject());
}

TEST (VibratoProcessor, DepthZeroDelaysByExactlyOneSampleAtAnyBlockLength)
{
    const auto input = makeSignal (2, 20000, [] (int c, int i) { return 0.5f * (float) std::sin (0.013 * i + c); });

    // The same result is wanted from even blocks and from a mixture that goes down to a single
    // sample.
    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 100, 37, 512, 1 } })
    {
        Vibrato v;
        v.param (VibratoProcessor::depthIndex).setPlainValue (0.0f);
        const auto out = v.process (input, blocks);

        // Exact equality is possible because a whole-sample delay needs no interpolation: output i
        // is input i - 1 unchanged.
        for (int c = 0; c < 2; ++c)
            for (int i = settledAt48k; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), input.getSample (c, i - 1)) << c << " " << i;
    }
}

TEST (VibratoProcessor, FullDepthSweepsTheDelayFromZeroToTwiceTheDelayTime)
{
    Vibrato v;
    v.param (VibratoProcessor::delayIndex).setPlainValue (40.0f);
    v.param (VibratoProcessor::depthIndex).setPlainValue (100.0f);
    const auto out = v.process (indexRamp (2, 144000));

    // Start values outside any possible delay, so the first reading replaces both.
    auto lowest = 1.0e9, highest = -1.0e9;

    for (int i = settledAt48k; i < out.getNumSamples(); ++i)
    {
        const auto d = delayAt (out, 0, i);
        lowest = std::min (lowest, d);
        highest = std::max (highest, d);
        ASSERT_NEAR (d, delayAt (out, 1, i), 1e-6) << "both channels follow one LFO";
    }

    // 40 ms at 48 kHz is 1920 samples. At full depth the delay runs from 1920 x (1 - 1) = 0 to
    // 1920 x (1 + 1) = 3840, and one sample of tolerance allows for a crest that falls between two
    // samples.
    EXPECT_NEAR (lowest, 0.0, 1.0);
    EXPECT_NEAR (highest, 3840.0, 1.0);
}

TEST (VibratoProcessor, ADepthChangeRampsLinearlyOverTheNextBlock)
{
    Vibrato v;
    v.param (VibratoProcessor::delayIndex).setPlainValue (40.0f);
    v.param (VibratoProcessor::depthIndex).setPlainValue (0.0f);

    const int start = 8192, n = 512;
    auto signal = indexRamp (2, start + n);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (signal.getArrayOfWritePointers(), 2, 0, start);
    v.run (first);

    // Changed between two blocks, so that the ramp from 0 to 50 % starts with the first sample of
    // the next one.
    v.param (VibratoProcessor::depthIndex).setPlainValue (50.0f);
    juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
    v.processor.processBlock (block, midi);

    const auto* lfo = v.processor.lfo.getChannel (0);

    // Ramp step i and LFO value i show in output i + 1, because of the fixed one-sample delay, so
    // the loop stops one short of the block's end.
    for (int i = 0; i + 1 < n; ++i)
    {
        // 50 % of 1920 samples is 960. Halfway through the block, at i = 256, the ramp has reached
        // 480, and an LFO value of -1 doubles that to a delay of 960.
        const auto expected = 960.0 * i / n * (1.0 - lfo[i]);      // 50 % of 40 ms
        ASSERT_NEAR (delayAt (signal, 0, start + i + 1), expected, 0.05) << i;
    }
}

TEST (VibratoProcessor, WhileDisabledTheBlockPassesAndNothingAdvances)
{
    const auto input = makeSignal (2, 16384, [] (int c, int i) { return 0.5f * (float) std::sin (0.02 * i + c); });
    Vibrato a, b;
    a.param (VibratoProcessor::depthIndex).setPlainValue (80.0f);
    b.param (VibratoProcessor::depthIndex).setPlainValue (80.0f);

    // `a` is interrupted after 8192 samples and `b` runs straight through, so any movement of the
    // LFO or the delay line during the pause would set them apart.
    auto outA = input;
    juce::AudioBuffer<float> head (outA.getArrayOfWritePointers(), 2, 0, 8192);
    a.run (head);

    auto pause = makeSignal (2, 2048, [] (int, int i) { return (float) i * 1e-4f; });
    // Kept because `run` overwrites `pause` in place.
    const auto pausedInput = pause;
    a.processor.enabledParam.setPlainValue (0.0f);
    a.run (pause);
    a.processor.enabledParam.setPlainValue (1.0f);

    for (int i = 0; i < pause.getNumSamples(); ++i)
        ASSERT_EQ (pause.getSample (0, i), pausedInput.getSample (0, i)) << i;

    // Goes on at sample 8192 of `outA`, whose first part was already processed through `head`.
    a.run (outA, { 512 }, 8192);
    const auto outB = b.process (input);

    for (int c = 0; c < 2; ++c)
        for (int i = 8192; i < input.getNumSamples(); ++i)
            ASSERT_EQ (outA.getSample (c, i), outB.getSample (c, i)) << c << " " << i;
}

TEST (VibratoProcessor, AOneChannelBlockIsProcessedOnItsOneChannel)
{
    Vibrato v;
    v.param (VibratoProcessor::depthIndex).setPlainValue (0.0f);
    const auto input = makeSignal (1, 8192, [] (int, int i) { return 0.3f * (float) std::sin (0.05 * i); });
    const auto out = v.process (input, { 256 });

    ASSERT_EQ (out.getNumChannels(), 1);

    for (int i = settledAt48k; i < input.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i - 1)) << i;
}

TEST (VibratoProcessor, StateKeepsTheLFOAndItsFullAmplitude)
{
    // Uses bare processors and no prepareToPlay: saving and restoring must work before any audio
    // is set up.
    VibratoProcessor a;
    a.loadDefaultPresetOnPrepare = false;
    a.lfo.generator->setWaveType (3);
    a.params[VibratoProcessor::depthIndex]->setPlainValue (70.0f);
    a.params[VibratoProcessor::freqIndex]->setPlainValue (0.5f);

    VibratoProcessor b;
    b.loadDefaultPresetOnPrepare = false;
    const auto chunk = chunkOf (a);
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b));

    EXPECT_EQ (b.lfo.generator->getWaveType(), 3);
    EXPECT_NEAR (b.params[VibratoProcessor::depthIndex]->getPlainValue(), 70.0f, 1e-3f);
    EXPECT_NEAR (b.params[VibratoProcessor::freqIndex]->getPlainValue(), 0.5f, 1e-4f);
    // Depth is a parameter of its own, separate from the LFO's amplitude. A saved depth of 70 must
    // therefore leave the amplitude at 100, or the sweep would be scaled twice.
    EXPECT_FLOAT_EQ (b.lfo.amp->getPlainValue(), 100.0f);
}

TEST (VibratoProcessor, AudioPathNeverAllocates)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    Vibrato v (48000.0, 512);
    EXPECT_EQ (allocationsWhileProcessing (v.processor, 512, { 120.0, 60.0, 173.0 }), 0u);
}

} // namespace VibratoProcessorTestFile
