/*
 * Drives a three-band compressor through its outer parameters and compares the result with
 * references built here or with the inner band compressors' own values. MBand prepares an instance
 * and pushes buffers through it in blocks, while crossoverSum runs a separate crossover on the
 * same input, so a band set that compresses nothing must match it sample for sample after the
 * lookahead delay. Tones placed inside single bands show compression and dry blending per band.
 * The state tests save one instance, load another and wait for the load to finish before reading
 * anything back.
 */
#include "effects/processors/dynamics/MBandCompressorProcessor.h"

#include "effects/processors/BlockLengthTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MBandCompressorProcessorTestFile
{
namespace
{
    using P = MBandCompressorProcessor;
    using C = CompressorProcessor;
    // Lookahead times turn into whole sample counts at this rate: 48 samples per millisecond, so 5
    // ms is 240 samples. The latency figures expected below depend on it.
    constexpr double rate = 48000.0;

    struct MBand
    {
        explicit MBand (int block = 512)
        {
            // Has to precede prepareToPlay, which is the call the flag applies to.
            m.loadDefaultPresetOnPrepare = false;
            m.prepareToPlay (rate, block);
        }

        // Goes through the outer processor's parameter, never straight to the inner compressor, so
        // each test that uses it also exercises the forwarding to the band.
        void set (P::Band band, P::BandControl control, float plain)
        {
            m.params[P::controlIndex (band, control)]->setPlainValue (plain);
        }

        /** No band reaches its threshold: 0 dB thresholds, hard knees, 0 dB gains. */
        void setTransparent()
        {
            for (auto band : { P::low, P::mid, P::high })
            {
                set (band, P::threshold, 0.0f);
                set (band, P::knee, 0.0f);
                set (band, P::gain, 0.0f);
            }
        }

        void process (juce::AudioBuffer<float>& buffer, int block = 512)
        {
            juce::MidiBuffer midi;
            // Works in place: each piece is processed and the result is what the caller finds in
            // the buffer afterwards.
            EQTest::inBlocks (buffer, block, [&] (juce::AudioBuffer<float>& b) { m.processInternal (b, midi); });
        }

        MBandCompressorProcessor m;
    };

    /** What the three-band split alone gives back: the crossovers' all-pass sum. */
    juce::AudioBuffer<float> crossoverSum (const juce::AudioBuffer<float>& in, float lo, float hi)
    {
        ThreeBandCrossover split;
        split.prepare (rate);
        // The caller must pass the frequencies the processor under test is using. 200 and 8000 Hz
        // are those of a new instance, as the last state test confirms.
        split.setFrequencies (lo, hi);
        const auto n = in.getNumSamples();
        // The three rows of bands hold low, mid and high for one channel at a time. The second
        // channel overwrites them, so the sum has to be taken inside the channel loop.
        juce::AudioBuffer<float> out (2, n), bands (3, n);

        for (int c = 0; c < 2; ++c)
        {
            split.split (c, in.getReadPointer (c), bands.getWritePointer (0), bands.getWritePointer (1), bands.getWritePointer (2), n);

            for (int i = 0; i < n; ++i)
                out.setSample (c, i, bands.getSample (0, i) + bands.getSample (1, i) + bands.getSample (2, i));
        }

        return out;
    }

    juce::AudioBuffer<float> impulse (int samples, float level)
    {
        juce::AudioBuffer<float> b (2, samples);
        // A new AudioBuffer has undefined contents, so without this the samples after the first
        // would be garbage.
        b.clear();
        b.setSample (0, 0, level);
        b.setSample (1, 0, level);
        return b;
    }

    /** The magnitude response in dB of an impulse response, at frequency bin k of an n-point DFT. */
    double magnitudeDb (const float* h, int n, int k)
    {
        // Direct sum over all n samples. Bin k lies at k * rate / n, so with 8192 samples at 48
        // kHz bin 4 is about 23.4 Hz.
        double re = 0.0, im = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * k * i / n;
            re += h[i] * std::cos (phase);
            im -= h[i] * std::sin (phase);
        }

        return EQTest::toDb (std::sqrt (re * re + im * im));
    }
}

//==============================================================================
TEST (MBandCompressorProcessor, IsMadeByItsTypeIdWithTwentyFourMirrors)
{
    std::unique_ptr<InternalPlugin> made (InternalPlugin::createProcessorOfType (P::typeId));
    auto* m = dynamic_cast<P*> (made.get());
    // Stops the test here on a null or differently typed object, since the checks below
    // dereference the pointer.
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getName(), "Multiband Compressor");
    ASSERT_EQ (m->params.size(), 24);

    // The position in this list is the parameter index: three mixes first, then seven controls for
    // each band in the order low, mid, high.
    const char* expected[] =
    {
        "Lo Mix", "Mid Mix", "Hi Mix",
        "Lo Threshold", "Lo Ratio", "Lo Attack", "Lo Release", "Lo Lookahead", "Lo Gain", "Lo Knee",
        "Mid Threshold", "Mid Ratio", "Mid Attack", "Mid Release", "Mid Lookahead", "Mid Gain", "Mid Knee",
        "Hi Threshold", "Hi Ratio", "Hi Attack", "Hi Release", "Hi Lookahead", "Hi Gain", "Hi Knee",
    };

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (m->params[i]->getName (100), expected[i]) << i;

    // The object is never prepared or configured here, so the inner flags must already be off from
    // construction.
    for (auto* band : { &m->loBand, &m->midBand, &m->hiBand })
        EXPECT_FALSE (band->loadDefaultPresetOnPrepare);
}

TEST (MBandCompressorProcessor, EachParameterMovesOnlyItsOwnBand)
{
    // The same control has two indices: index in the outer processor and compressorIndex in the
    // inner one. Both take the value in the same plain units.
    struct Case { int index; C* band; int compressorIndex; float plain; };
    P m;
    // The cases share one processor and their changes pile up. The three mixes use different
    // values, so a value landing in the wrong band would show.
    const Case cases[] =
    {
        { P::loMixIndex, &m.loBand, C::mixIndex, 40.0f },
        { P::midMixIndex, &m.midBand, C::mixIndex, 30.0f },
        { P::hiMixIndex, &m.hiBand, C::mixIndex, 20.0f },
        { P::controlIndex (P::mid, P::ratio), &m.midBand, C::ratioIndex, 0.9f },
        { P::controlIndex (P::low, P::threshold), &m.loBand, C::thresholdIndex, -30.0f },
        { P::controlIndex (P::high, P::gain), &m.hiBand, C::postGainIndex, 6.0f },
        { P::controlIndex (P::mid, P::lookahead), &m.midBand, C::lookaheadIndex, 4.0f },
    };

    for (const auto& k : cases)
    {
        float before[3];
        C* bands[] = { &m.loBand, &m.midBand, &m.hiBand };

        for (int b = 0; b < 3; ++b)
            before[b] = bands[b]->params[k.compressorIndex]->getPlainValue();

        // No block is processed and nothing is prepared between this call and the reads below, so
        // the band must have the value when the call returns.
        m.params[k.index]->setPlainValue (k.plain);

        for (int b = 0; b < 3; ++b)
        {
            const auto now = bands[b]->params[k.compressorIndex]->getPlainValue();

            // The moved band gets a small tolerance for float conversion. The others must be
            // exactly equal, as nothing may write to them.
            if (bands[b] == k.band)
                EXPECT_NEAR (now, k.plain, 1.0e-4f) << k.index;
            else
                EXPECT_EQ (now, before[b]) << k.index << " band " << b;
        }
    }

    // The crossover keeps its own mix.
    EXPECT_EQ (m.crossover.params[MultiBandEQProcessor::mixIndex]->getPlainValue(), 100.0f);
}

TEST (MBandCompressorProcessor, UncompressedBandsSumToTheCrossoverAlignedToTheLongestLookahead)
{
    struct Case { float lo, mid, hi; int latency; };
    // The latency follows the longest lookahead, not the sum: in the last case 10 ms gives 480
    // samples, and the high band with its 2 ms (96 samples) needs 384 more to line up.
    const Case cases[] = { { 0.0f, 0.0f, 0.0f, 0 }, { 5.0f, 0.0f, 0.0f, 240 }, { 0.0f, 10.0f, 2.0f, 480 } };

    for (const auto& k : cases)
    {
        MBand x;
        x.setTransparent();
        x.set (P::low, P::lookahead, k.lo);
        x.set (P::mid, P::lookahead, k.mid);
        x.set (P::high, P::lookahead, k.hi);
        EXPECT_EQ (x.m.getLatencySamples(), k.latency);

        // Past the band frames' fade-in from their dry input after prepare.
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        x.process (silence);

        constexpr int n = 8192;
        auto out = impulse (n, 0.01f);
        // Blocks of 300 are shorter than the prepared 512 and do not divide 8192 evenly, so the
        // result must not depend on full blocks.
        x.process (out, 300);
        const auto reference = crossoverSum (impulse (n, 0.01f), 200.0f, 8000.0f);

        for (int c = 0; c < 2; ++c)
        {
            // Exact zeros are required before the delay has passed. With latency 0 this loop does
            // not run.
            for (int i = 0; i < k.latency; ++i)
                ASSERT_EQ (out.getSample (c, i), 0.0f) << i;

            // The output lags the reference by the latency: with 240, output sample 240 is
            // compared with reference sample 0.
            for (int i = k.latency; i < n; ++i)
                ASSERT_NEAR (out.getSample (c, i), reference.getSample (c, i - k.latency), 1.0e-7f) << k.latency << " " << i;
        }

        // The sum is an all-pass: flat in level from 20 Hz up.
        for (int bin = 4; bin < n / 2; bin += 97)
            ASSERT_NEAR (magnitudeDb (out.getReadPointer (0), n, bin), EQTest::toDb (0.01), 0.01) << bin;
    }
}

TEST (MBandCompressorProcessor, CompressesOnlyTheLoudBand)
{
    MBand x;
    // Comes before the loop below, which lowers the thresholds again but keeps the hard knees and
    // 0 dB gains.
    x.setTransparent();

    for (auto band : { P::low, P::mid, P::high })
    {
        x.set (band, P::threshold, -20.0f);
        x.set (band, P::ratio, 1.0f);
    }

    constexpr int n = 48000;
    // One tone per band with the crossover at 200 and 8000 Hz.
    const double tones[] = { 50.0, 1000.0, 14000.0 };
    // All bands share the same settings, so level alone decides: 0.5 is about -6 dB, 14 dB over
    // the -20 dB threshold, while 0.01 is -40 dB and stays 20 dB under it.
    const float levels[] = { 0.5f, 0.01f, 0.01f };
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        auto s = 0.0;

        for (int t = 0; t < 3; ++t)
            s += levels[t] * std::sin (juce::MathConstants<double>::twoPi * tones[t] * i / rate);

        b.setSample (0, i, (float) s);
        b.setSample (1, i, (float) s);
    }

    x.process (b);

    const auto* y = b.getReadPointer (0);
    // Measures the second half of the one-second signal, after the attack has settled. Dividing by
    // the input amplitude turns the reading into a gain.
    EXPECT_LT (EQTest::toDb (EQTest::amplitudeAt (y, n / 2, n, 50.0, rate) / 0.5), -10.0);

    for (int t = 1; t < 3; ++t)
        EXPECT_NEAR (EQTest::toDb (EQTest::amplitudeAt (y, n / 2, n, tones[t], rate) / levels[t]), 0.0, 0.1) << tones[t];
}

TEST (MBandCompressorProcessor, EachBandBlendsWithItsOwnDryBand)
{
    // The high band alone is compressed hard; at 0 % "Hi Mix" the high band comes back dry. At
    // 18 kHz the mid band, which is not compressed, carries less than -28 dB of the tone.
    MBand x;
    x.setTransparent();
    x.set (P::high, P::threshold, -40.0f);
    x.set (P::high, P::ratio, 1.0f);
    x.set (P::high, P::lookahead, 3.0f);

    // Both calls use the same instance, so band state carries over. Measuring from sample 12000
    // leaves a quarter of a second for the new mix and the 3 ms lookahead to settle.
    const auto level = [&] (float mixPercent)
    {
        x.m.params[P::hiMixIndex]->setPlainValue (mixPercent);
        auto b = EQTest::sine (18000.0, rate, 24000);
        x.process (b);
        return EQTest::toDb (EQTest::amplitudeAt (b.getReadPointer (1), 12000, 24000, 18000.0, rate));
    };

    EXPECT_LT (level (100.0f), -20.0);
    EXPECT_NEAR (level (0.0f), 0.0, 0.05);
}

TEST (MBandCompressorProcessor, StateRoundTripsByteExact)
{
    AppDataFolders folders;
    MBand a, b;
    a.set (P::low, P::threshold, -33.0f);
    a.set (P::mid, P::ratio, 0.8f);
    a.set (P::high, P::lookahead, 7.0f);
    a.m.params[P::midMixIndex]->setPlainValue (55.0f);

    const auto chunk = chunkOf (a.m);
    b.m.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Values are read only once the load has completed; a failed wait ends the test instead of
    // comparing half-loaded state.
    ASSERT_TRUE (waitUntilLoaded (b.m));

    EXPECT_EQ (chunkOf (b.m), chunk);
    // Reads the inner compressor, not the outer parameter, so a load that restored the outer
    // values without forwarding them would fail.
    EXPECT_NEAR (b.m.midBand.params[C::ratioIndex]->getPlainValue(), 0.8f, 1.0e-5f);
    EXPECT_NEAR (b.m.midBand.params[C::mixIndex]->getPlainValue(), 55.0f, 1.0e-3f);
    // 7 ms at 48 samples per millisecond: the latency must be worked out again from the loaded
    // lookahead.
    EXPECT_EQ (b.m.getLatencySamples(), 336);
}

TEST (MBandCompressorProcessor, StateKeepsTheCrossoverFrequencies)
{
    AppDataFolders folders;
    using EQ = MultiBandEQProcessor;

    MBand a;
    a.setTransparent();
    // The frequencies are not among the 24 outer parameters, so they are set on the crossover
    // itself and need their own entries in the state.
    a.m.crossover.params[EQ::freqLoIndex]->setPlainValue (450.0f);
    a.m.crossover.params[EQ::freqHiIndex]->setPlainValue (3000.0f);
    const auto chunk = chunkOf (a.m);

    MBand b;
    b.setTransparent();
    b.m.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.m));
    EXPECT_EQ (chunkOf (b.m), chunk);

    // The restored split is the saved one: an impulse comes out as that crossover's sum.
    for (auto* x : { &a, &b })
    {
        // The first silence gives the changed frequencies time to take effect, prepareToPlay then
        // starts afresh, and the second silence runs past the bands' fade-in that follows a
        // prepare.
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        x->process (silence);
        x->m.prepareToPlay (rate, 512);
        x->process (silence);

        constexpr int n = 4096;
        auto out = impulse (n, 0.01f);
        x->process (out);
        const auto reference = crossoverSum (impulse (n, 0.01f), 450.0f, 3000.0f);

        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (out.getSample (0, i), reference.getSample (0, i), 1.0e-7f) << i;
    }

    // A state saved before the frequencies were kept restores the crossover a new instance has.
    auto tree = a.m.createStateTree (false);
    tree.removeProperty ("crossoverLo", nullptr);
    tree.removeProperty ("crossoverHi", nullptr);
    juce::ValueTree older ("state");
    older.addChild (tree, -1, nullptr);
    const auto olderBytes = bytesOf (older);
    // This instance still holds 450 and 3000 Hz from the load above, so finding 200 and 8000 Hz
    // afterwards shows that missing properties reset the crossover instead of leaving it alone.
    b.m.setStateInformation (olderBytes.getData(), (int) olderBytes.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.m));
    EXPECT_NEAR (b.m.crossover.params[EQ::freqLoIndex]->getPlainValue(), 200.0f, 0.01f);
    EXPECT_NEAR (b.m.crossover.params[EQ::freqHiIndex]->getPlainValue(), 8000.0f, 0.1f);
}

TEST (MBandCompressorProcessor, NeverAllocatesAfterPrepareAtAnyBlockLength)
{
    MBand x (512);
    // Lookahead and a half-way mix bring the delay and the dry blend into the measured blocks.
    x.set (P::low, P::lookahead, 5.0f);
    x.m.params[P::midMixIndex]->setPlainValue (50.0f);
    auto freqLo = 200.0f;

    // A crossover glide on the way in every run.
    const auto allocations = allocationsOverBlockLengths (x.m, EQTest::sine (300.0, rate, 2048), [&]
    {
        // Alternates between two literals, so the float comparison is exact and each call really
        // changes the value; the first call gives 400.
        freqLo = freqLo == 200.0f ? 400.0f : 200.0f;
        x.m.crossover.params[MultiBandEQProcessor::freqLoIndex]->setPlainValue (freqLo);
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace MBandCompressorProcessorTestFile
