/*
 * Checks a bit crusher from its parameter list to its sound, saved state and modulation. Most
 * sound tests set parameters on a prepared effect, play enough silence to get past the frame's
 * fade-in, then push one block through and compare it with values worked out by hand. State tests
 * save a chunk, load it into another instance and wait for the load to be applied before reading
 * parameters. The modulation tests mark the effect as sitting in a slot, so that it runs its own
 * LFO.
 */
#include "effects/processors/distortion/BitCrusherProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/RenderBothWays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    /** A bit crusher without noise and with the stereo image left alone: the output is the
        crushed signal itself.
    */
    struct Crusher : PreparedEffect<BitCrusherProcessor>
    {
        // A new crusher has noise at -60 and spread at 150, so both must be moved before the
        // crushed signal can be compared exactly. At a spread of 100 the image is neither narrowed
        // nor widened.
        explicit Crusher (int block = 512) : PreparedEffect<BitCrusherProcessor> (48000.0, block)
        {
            param (BitCrusherProcessor::noiseIndex).setPlainValue (-100.0f);
            param (BitCrusherProcessor::spreadIndex).setPlainValue (100.0f);
        }

        /** The output of one block after the frame's fade-in. */
        juce::AudioBuffer<float> blockOutput (const juce::AudioBuffer<float>& block)
        {
            // The silence is played with the settings already made, so parameters must be set
            // before this call. Each call plays it again, which means two calls never give
            // adjacent blocks; tests that need those call processBlock themselves.
            auto settle = makeSignal (block.getNumChannels(), settledAt48k, [] (int, int) { return 0.0f; });
            run (settle, { 256 });
            // processBlock works in place, so it gets a copy and the caller keeps the input for
            // comparison.
            auto out = block;
            juce::MidiBuffer midi;
            processor.processBlock (out, midi);
            return out;
        }
    };

    // The shapes are compared first because std::equal takes its length from a alone and would
    // read past the end of a shorter b. Samples must be equal exactly, with no tolerance.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (! std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
                return false;

        return true;
    }

    juce::AudioBuffer<float> values (std::initializer_list<float> list, int channels = 2)
    {
        const std::vector<float> v (list);
        return makeSignal (channels, (int) v.size(), [&v] (int, int i) { return v[(size_t) i]; });
    }
}

//==============================================================================
TEST (BitCrusherProcessor, FactoryMakesItWithEighteenParametersAndTheLFOOnItsOwnControls)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (BitCrusherProcessor::typeId));
    ASSERT_NE (p, nullptr);
    auto& b = *dynamic_cast<BitCrusherProcessor*> (p.get());
    EXPECT_EQ (b.getName(), "BitCrusher");
    ASSERT_EQ (b.params.size(), (int) BitCrusherProcessor::numParameters);
    ASSERT_EQ (b.params.size(), 18);

    EXPECT_NEAR (b.params[BitCrusherProcessor::noiseIndex]->getPlainValue(), -60.0f, 1e-3f);
    EXPECT_NEAR (b.params[BitCrusherProcessor::bitsIndex]->getPlainValue(), 16.0f, 1e-3f) << "a new crusher starts at 16 bits";
    EXPECT_NEAR (b.params[BitCrusherProcessor::rateReductionIndex]->getPlainValue(), 1.0f, 1e-4f);
    EXPECT_EQ (b.params[BitCrusherProcessor::rateReductionIndex]->getParamName(), "Rate Redux");
    EXPECT_NEAR (b.params[BitCrusherProcessor::spreadIndex]->getPlainValue(), 150.0f, 1e-3f);
    EXPECT_NEAR (b.params[BitCrusherProcessor::mixIndex]->getDefaultValue(), b.params[BitCrusherProcessor::mixIndex]->getValue(), 1e-5f);

    EXPECT_EQ (b.params[BitCrusherProcessor::filterFreqIndex]->getName (100), "Filter Freq");
    // Equal value objects mean that both parameters move one shared value; comparing the numbers
    // alone would also pass for two separate values that happen to agree.
    EXPECT_EQ (b.params[BitCrusherProcessor::filterFreqIndex]->getValueObject(), b.filter.params[FlowFilterProcessor::freqIndex]->getValueObject());

    // "Filter Mode" moves the filter's mode; 14..17 move the crusher's LFO.
    EXPECT_EQ (b.params[BitCrusherProcessor::filterModeIndex]->getName (100), "Filter Mode");
    EXPECT_EQ (b.params[BitCrusherProcessor::filterModeIndex]->getValueObject(), b.filter.params[FlowFilterProcessor::modeIndex]->getValueObject());

    const auto lfo = b.getLFO();
    ASSERT_NE (lfo, nullptr);
    MidiParam* lfoParams[] = { lfo->freq, lfo->amp, lfo->skew, lfo->phase };

    // The loop relies on the crusher's LFO parameters lying side by side in the order frequency,
    // amplitude, skew, phase, from index 14 to 17.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (b.params[BitCrusherProcessor::lfoFreqIndex + i]->getValueObject(), lfoParams[i]->getValueObject()) << i;

    EXPECT_EQ (b.params[BitCrusherProcessor::lfoFreqIndex]->getParamName(), lfo->freq->getParamName());

    // A new crusher has exactly one link, from the LFO to the filter's frequency at full scale.
    // The state test below counts on that number staying at one through loads.
    const auto links = lfo->getLinks();
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].target.get(), b.params[BitCrusherProcessor::filterFreqIndex]);
    EXPECT_FLOAT_EQ (links[0].scalar, 1.0f);
}

TEST (BitCrusherProcessor, BitsTruncateTowardZeroToAMultipleOfTheStep)
{
    struct Case { float bits, in, out; };

    // The step is 1 / 2^bits. At 4 bits 0.3 is 4.8 steps and becomes 4, or 0.25; -0.3 becomes -4
    // steps, or -0.25, where rounding down would give -0.3125. 0.99 is 15.84 steps and becomes 15,
    // or 0.9375. At 16 bits 0.3 is 19660.8 steps, cut to 19660, and at 2 bits 0.2 is less than one
    // step and becomes 0. The results are exact in a float, so they can be compared without a
    // tolerance.
    for (const auto& c : { Case { 4.0f, 0.3f, 0.25f }, Case { 4.0f, -0.3f, -0.25f }, Case { 4.0f, 0.99f, 0.9375f },
                           Case { 16.0f, -0.3f, -19660.0f / 65536.0f }, Case { 2.0f, 0.2f, 0.0f } })
    {
        Crusher b;
        b.param (BitCrusherProcessor::bitsIndex).setPlainValue (c.bits);
        const auto out = b.blockOutput (values ({ c.in, c.in, c.in }));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (out.getSample (ch, i), c.out) << c.bits << " " << c.in;
    }
}

TEST (BitCrusherProcessor, RateReductionHoldsGroupsThatRestartWithEveryBlock)
{
    Crusher b;
    // At 24 bits the multiples of 0.125 used below pass the truncation unchanged, so only the
    // holding shows.
    b.param (BitCrusherProcessor::bitsIndex).setPlainValue (24.0f);
    b.param (BitCrusherProcessor::rateReductionIndex).setPlainValue (4.0f);
    auto settle = makeSignal (2, settledAt48k, [] (int, int) { return 0.0f; });
    b.run (settle, { 256 });

    // Neither length is a multiple of 4, so each block ends in the middle of a group. Groups in
    // the first block start at samples 0, 4 and 8; were the last one carried over, the second
    // block would begin with two more samples of 1.125 instead of its own 0.125.
    for (const auto n : { 10, 7 })
    {
        auto block = makeSignal (2, n, [] (int, int i) { return 0.125f * (float) (i + 1); });
        const auto in = block;
        juce::MidiBuffer midi;
        b.processor.processBlock (block, midi);

        // i - i % 4 is the first sample of the group: samples 4 to 7 all repeat sample 4.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (block.getSample (0, i), in.getSample (0, i - i % 4)) << n << " " << i;
    }
}

TEST (BitCrusherProcessor, SpreadNarrowsByMidSideAndWidensThroughTheWidener)
{
    const auto in = values ({ 0.5f, -0.25f, 0.125f });
    auto right = in;
    // The right channel becomes -0.5 times the left, so the two differ and have a side signal to
    // remove. The first pair is 0.5 and -0.25, whose mid is 0.125.
    right.applyGain (1, 0, 3, -0.5f);

    {
        Crusher b;
        b.param (BitCrusherProcessor::bitsIndex).setPlainValue (24.0f);
        b.param (BitCrusherProcessor::spreadIndex).setPlainValue (0.0f);
        const auto out = b.blockOutput (right);

        for (int i = 0; i < 3; ++i)
        {
            const auto mid = 0.5f * (right.getSample (0, i) + right.getSample (1, i));
            EXPECT_FLOAT_EQ (out.getSample (0, i), mid);
            EXPECT_FLOAT_EQ (out.getSample (1, i), mid);
        }
    }

    // Above 100 the work goes to the embedded stereoizer: 200 must give it full mix and a width of
    // 1. The frame count shows that it has also run, not just been set.
    Crusher b;
    b.param (BitCrusherProcessor::spreadIndex).setPlainValue (200.0f);
    b.blockOutput (right);
    EXPECT_FLOAT_EQ (b.processor.stereoizer.params[StereoizerProcessor::mixIndex]->getPlainValue(), 100.0f);
    EXPECT_FLOAT_EQ (b.processor.stereoizer.params[StereoizerProcessor::widthIndex]->getPlainValue(), 1.0f);
    EXPECT_GT (b.processor.stereoizer.getFramesProcessed(), 0);
}

TEST (BitCrusherProcessor, AOneChannelBlockIsCrushedAsAMonoSignal)
{
    Crusher b;
    b.param (BitCrusherProcessor::bitsIndex).setPlainValue (4.0f);
    // A spread below 100 mixes the two channels, so a right channel left over from the stereo
    // block would show in the mono result.
    b.param (BitCrusherProcessor::spreadIndex).setPlainValue (30.0f);

    // A stereo block first leaves something else in the working copy's right channel.
    b.blockOutput (values ({ 0.9f, 0.9f, 0.9f }));

    // The mono block goes straight to processBlock, since blockOutput would put a run of silence
    // between it and the stereo block.
    auto mono = values ({ 0.3f, -0.3f, 0.99f }, 1);
    juce::MidiBuffer midi;
    b.processor.processBlock (mono, midi);

    EXPECT_EQ (mono.getSample (0, 0), 0.25f);
    EXPECT_EQ (mono.getSample (0, 1), -0.25f);
    EXPECT_EQ (mono.getSample (0, 2), 0.9375f);
}

TEST (BitCrusherProcessor, NoiseIsAddedAtItsLevelAndFollowsTheSignalInNoiseMode)
{
    const auto silence = makeSignal (2, 4096, [] (int, int) { return 0.0f; });
    const auto loud = makeSignal (2, 4096, [] (int, int) { return 0.5f; });

    struct Case { float noiseMode; const juce::AudioBuffer<float>* in; float minRms, maxRms; };

    // -20 dB of unit-deviation noise is 0.1 RMS before the filter (a low-pass near 8 kHz at
    // first, which keeps roughly the lower third of the band); following a 0.5 signal, half that.
    for (const auto& c : { Case { 0.0f, &silence, 0.02f, 0.11f }, Case { 1.0f, &silence, 0.0f, 0.0f }, Case { 1.0f, &loud, 0.01f, 0.055f } })
    {
        // Filtering 0.1 RMS down to a third of its power leaves about 0.058, well inside 0.02 to
        // 0.11; following the 0.5 signal gives about 0.029, inside 0.01 to 0.055. In noise mode
        // over silence both limits are 0, so not one sample in the measured channel may be other
        // than zero.
        Crusher b;
        b.param (BitCrusherProcessor::noiseIndex).setPlainValue (-20.0f);
        b.param (BitCrusherProcessor::noiseModeIndex).setPlainValue (c.noiseMode);
        auto residual = b.blockOutput (*c.in);
        // 0.5 is a whole number of 16-bit steps, so crushing leaves it as it is and subtracting
        // the input leaves the noise alone.
        residual.addFrom (0, 0, *c.in, 0, 0, 4096, -1.0f);

        const auto rms = residual.getRMSLevel (0, 0, 4096);
        EXPECT_GE (rms, c.minRms) << c.noiseMode;
        EXPECT_LE (rms, c.maxRms) << c.noiseMode;
    }
}

// An offline render plays the same noise every time: the generator starts from the same seed at
// every prepare, never from the clock.
TEST (BitCrusherProcessor, NoiseIsTheSameInEveryRenderFromAPrepare)
{
    const auto silence = makeSignal (2, 2048, [] (int, int) { return 0.0f; });
    // Returns the crusher it was given, so that setting it up and rendering fit in one expression.
    auto noisy = [] (Crusher& b) -> Crusher&
    {
        b.param (BitCrusherProcessor::noiseIndex).setPlainValue (-20.0f);
        b.param (BitCrusherProcessor::noiseModeIndex).setPlainValue (0.0f);     // noise on its own
        return b;
    };

    Crusher first;
    const auto reference = noisy (first).blockOutput (silence);
    // Two silent renders would also be equal, so the reference must contain noise for the
    // comparisons to mean anything.
    ASSERT_GT (reference.getRMSLevel (0, 0, 2048), 0.01f);

    Crusher second;
    EXPECT_TRUE (sameSamples (noisy (second).blockOutput (silence), reference)) << "another instance";

    // Preparing again puts the generator back to its seed; otherwise it would go on from where the
    // reference ended. The noise settings are not made again here, so they must survive the
    // prepare.
    first.processor.prepareToPlay (first.sampleRate, first.blockSize);
    EXPECT_TRUE (sameSamples (first.blockOutput (silence), reference)) << "the same instance prepared again";
}

TEST (BitCrusherProcessor, DisplaysTakeOneSampleInTen)
{
    Crusher b;
    b.param (BitCrusherProcessor::bitsIndex).setPlainValue (24.0f);
    // 4000 samples in blocks of 400 are whole multiples of ten, so the one-in-ten count stands at
    // 0 when the measured blocks begin.
    auto settle = makeSignal (2, 4000, [] (int, int) { return 0.0f; });
    b.run (settle, { 400 });

    for (auto& q : b.processor.displayQueues)
        q->read (nullptr, 0);

    auto& left = *b.processor.displayQueues[0];
    // What the settling left in the queue is not counted: each check looks at the growth since
    // this number was taken.
    auto ready = left.getNumReady();
    auto phase = 0;

    for (const auto n : { 100, 37, 513, 37, 3 })
    {
        auto block = makeSignal (2, n, [] (int c, int i) { return c == 0 ? 0.001f * (float) i : 0.0f; });
        const auto in = block;
        juce::MidiBuffer midi;
        b.processor.processBlock (block, midi);

        // The phase is the position of the first sample taken in the block. After 100 and 37
        // samples it is 7, so the block of 513 gives (513 - 7) / 10 = 50 values, the last from
        // sample 7 + 490 = 497, and the phase returns to 0. The next 37 move it to 7 again, past
        // the end of the final block of 3, which gives none.
        const auto expected = juce::jmax (0, (n - phase) / 10);
        EXPECT_EQ (left.getNumReady() - ready, expected) << n;
        EXPECT_EQ (b.processor.displayQueues[1]->getNumReady(), left.getNumReady());

        if (expected > 0)
        {
            // Reads all that is waiting, so the last value is the newest one. It is compared with
            // the processed block, because the displays show the output.
            std::vector<float> got ((size_t) left.getNumReady());
            left.read (got.data(), (int) got.size());
            EXPECT_EQ (got.back(), block.getSample (0, phase + 10 * (expected - 1))) << n;
            // The right queue is emptied as well, or the two would no longer hold equal numbers at
            // the next check.
            b.processor.displayQueues[1]->read (got.data(), (int) got.size());
        }

        ready = left.getNumReady();
        phase = (phase + n) % 10;
    }
}

TEST (BitCrusherProcessor, StateKeepsOneLinkAndMigratesOlderStates)
{
    PreparedEffect<BitCrusherProcessor> a, b;
    a.param (BitCrusherProcessor::lfoFreqIndex).setNormalisedValue (0.8f, false, 0.0f);
    a.param (BitCrusherProcessor::filterModeIndex).setPlainValue (3.0f);
    a.param (BitCrusherProcessor::bitsIndex).setPlainValue (8.0f);

    // The first round carries the state from a to b; the other two load b's own state back into
    // it, so a link added at each load would pile up and show in the count below.
    for (int round = 0; round < 3; ++round)
    {
        const auto chunk = chunkOf (round == 0 ? a.processor : b.processor);
        b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (b.processor));
    }

    EXPECT_NEAR (b.param (BitCrusherProcessor::lfoFreqIndex).getNormalisedValue(), 0.8f, 1e-4f);
    EXPECT_NEAR (b.param (BitCrusherProcessor::filterModeIndex).getPlainValue(), 3.0f, 1e-4f);
    EXPECT_NEAR (b.param (BitCrusherProcessor::bitsIndex).getPlainValue(), 8.0f, 1e-4f);
    EXPECT_EQ (b.param (BitCrusherProcessor::bitsIndex).getCurrentRange().end, 24.0f);
    ASSERT_EQ (b.processor.getLFO()->getNumLinks(), 1);

    // An older state: the LFO's rate stored under "Filter Mode", a second link to the cutoff.
    a.processor.getLFO()->addLink (a.processor.params[BitCrusherProcessor::filterFreqIndex], 0.5f);
    auto tree = a.processor.createStateTree (false);
    tree.removeProperty ("lfoLayout", nullptr);
    auto mode = tree.getChildWithName (a.param (BitCrusherProcessor::filterModeIndex).getChildName());
    auto rate = tree.getChildWithName (a.param (BitCrusherProcessor::lfoFreqIndex).getChildName());
    ASSERT_TRUE (mode.isValid() && rate.isValid());
    // This replaces the properties of the mode's child, so the 3 set above is gone from them and
    // the rate's 0.8 stands in its place.
    mode.copyPropertiesFrom (rate, nullptr);

    juce::ValueTree chunk ("state");
    chunk.addChild (tree, -1, nullptr);
    const auto bytes = bytesOf (chunk);

    PreparedEffect<BitCrusherProcessor> c;
    c.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    ASSERT_TRUE (waitUntilLoaded (c.processor));

    EXPECT_NEAR (c.param (BitCrusherProcessor::lfoFreqIndex).getNormalisedValue(), 0.8f, 1e-4f);
    // The mode must go back to its default and not take the stored rate for a mode. Of the two
    // links in the state, one is left after the load.
    EXPECT_EQ (c.param (BitCrusherProcessor::filterModeIndex).getNormalisedValue(), c.param (BitCrusherProcessor::filterModeIndex).getDefaultValue());
    EXPECT_EQ (c.processor.getLFO()->getNumLinks(), 1);
}

TEST (BitCrusherProcessor, AStateLoadedWhileTheLFOMovesTheBitsKeepsTheBitsItSets)
{
    // The bits and the rate take their ranges again at every load; the value they keep is the
    // one the state sets, not the one the LFO has moved them to in the last block.
    PreparedEffect<BitCrusherProcessor> a, b;
    b.processor.inEffectSlot = true;    // it runs its own modulation, as in a slot of the chain
    a.param (BitCrusherProcessor::bitsIndex).setPlainValue (8.0f);
    a.param (BitCrusherProcessor::rateReductionIndex).setPlainValue (20.0f);
    a.param (BitCrusherProcessor::lfoFreqIndex).setNormalisedValue (0.9f, false, 0.0f);
    a.processor.getLFO()->addLink (a.processor.params[BitCrusherProcessor::bitsIndex], 0.5f);
    a.processor.getLFO()->addLink (a.processor.params[BitCrusherProcessor::rateReductionIndex], 0.5f);
    // This instance has played no audio, so its chunk holds the plain 8 bits and rate of 20, with
    // the LFO's links but none of its movement.
    const auto chunk = chunkOf (a.processor);

    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    auto signal = makeSignal (2, 48000, [] (int, int i) { return 0.5f * std::sin ((float) i * 0.01f); });
    b.run (signal, { 480 });
    // If the LFO had not moved both values away from the state's, the second load would have
    // nothing to get wrong and the test would pass without proving anything.
    ASSERT_NE (b.param (BitCrusherProcessor::bitsIndex).getPlainValue(), 8.0f) << "the LFO should move the bits";
    ASSERT_NE (b.param (BitCrusherProcessor::rateReductionIndex).getPlainValue(), 20.0f) << "the LFO should move the rate";

    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    // The saved state is read through an instance that plays nothing, so its values come from the
    // chunk and not from an LFO at work.
    PreparedEffect<BitCrusherProcessor> c;
    const auto saved = chunkOf (b.processor);
    c.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilLoaded (c.processor));

    EXPECT_NEAR (c.param (BitCrusherProcessor::bitsIndex).getPlainValue(), 8.0f, 1e-3f);
    EXPECT_NEAR (c.param (BitCrusherProcessor::rateReductionIndex).getPlainValue(), 20.0f, 1e-3f);
}

TEST (BitCrusherProcessor, LongBlocksAndEveryTempoAllocateNothing)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    PreparedEffect<BitCrusherProcessor> b (48000.0, 256);
    // A spread above 100 keeps the widener in the path, so its processing is measured too.
    b.param (BitCrusherProcessor::spreadIndex).setPlainValue (180.0f);
    EXPECT_EQ (allocationsWhileProcessing (b.processor, 1024, { 120.0, 70.0 }), 0u);
}

TEST (BitCrusherProcessor, InASlotItsLfosPerSampleSumsAreWrittenWithTheRenderCachesOnAsOff)
{
    // An effect's own processing may read its targets' per-sample sums: its pass writes them,
    // sample for sample, whatever the caches (only an instrument whose voices write them again
    // leaves them out). Its parameters take block modulation as a master processor's do (an
    // effect played as a plugin of its own).
    const auto sumsOf = []
    {
        // A new effect for each call makes both renders start from the same state, with the LFO at
        // the same point.
        PreparedEffect<BitCrusherProcessor> effect;
        effect.processor.inEffectSlot = true;

        for (auto* p : effect.processor.params)
            p->acceptsBlockModulation = true;

        effect.param (BitCrusherProcessor::lfoFreqIndex).setNormalisedValue (0.9f, false, 0.0f);
        effect.processor.getLFO()->addLink (effect.processor.params[BitCrusherProcessor::bitsIndex], 0.5f);
        const auto& bits = *effect.processor.params[BitCrusherProcessor::bitsIndex]->getValueObject();

        std::vector<float> sums;
        auto signal = makeSignal (2, 4000, [] (int, int i) { return 0.5f * std::sin ((float) i * 0.01f); });
        juce::MidiBuffer midi;

        for (int start = 0, k = 0; start < signal.getNumSamples(); ++k)
        {
            // The uneven sizes cover a single sample as well as a long block. One cycle is 614
            // samples, so after six cycles and three more blocks the last one is cut from 512 to
            // the 214 that remain.
            const int sizes[] = { 1, 37, 64, 512 };
            const auto n = juce::jmin (sizes[k % 4], signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            effect.processor.processBlock (view, midi);
            // Each block writes its sums from the start of the buffer, so they are copied out
            // before the next block replaces them, and only the first n belong to this one.
            sums.insert (sums.end(), bits.voiceModBuffer.begin(), bits.voiceModBuffer.begin() + n);
            start += n;
        }

        return sums;
    };

    const auto [cached, plain] = renderWithAndWithoutCaches (sumsOf);

    ASSERT_EQ (cached.size(), 4000u);
    // Constant sums would match whatever the caches did, so the plain render must first be seen to
    // vary.
    EXPECT_NE (*std::min_element (plain.begin(), plain.end()), *std::max_element (plain.begin(), plain.end()))
        << "the LFO moves the bits sample by sample";
    expectPlaysAsThePlainRender (cached, plain, "the bits' per-sample sums");
}
