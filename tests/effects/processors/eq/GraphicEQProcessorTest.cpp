/*
 * Tests the 31-band graphic EQ by comparing the output of several instances fed the same sine and
 * by reading its band gains between blocks. Most tests set gains, prepare and then process; one
 * changes gains later to watch them ramp. A new gain is taken up by the next block, while a new Q
 * needs the message thread to rebuild the coefficients first, so the Q tests run the message loop
 * between blocks.
 */
#include "effects/processors/eq/GraphicEQProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using Param = GraphicEQProcessor::ParameterIndex;

    /** The graphic EQ with a setter for band gains. */
    struct GraphicEQ : EQTest::FactoryEQ<GraphicEQProcessor>
    {
        using FactoryEQ::FactoryEQ;
        // Bands count from 0 to 30, so band 15 is the parameter at firstBandIndex + 15. There is
        // no range check here.
        void setBand (int band, float dB)                        { set (Param::firstBandIndex + band, dB); }
    };

    // Gives the largest absolute sample difference over the size of a; b must have at least as
    // many channels and samples. Two empty buffers give 0.
    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto worst = 0.0f;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return worst;
    }
}

TEST (GraphicEQProcessor, NamesItsThirtyOneBandsExactly)
{
    GraphicEQ g;
    ASSERT_NE (g.eq, nullptr);
    EXPECT_EQ (g.eq->getName(), "Graphic Equalizer");
    EXPECT_EQ (g.eq->getNumBands(), 31);
    EXPECT_EQ (g.eq->params[Param::mixIndex]->getName (100), "Mix");
    EXPECT_EQ (g.eq->params[Param::qIndex]->getName (100), "Q");
    EXPECT_NEAR (g.eq->params[Param::qIndex]->getPlainValue(), 0.70710677f, 1.0e-4f);

    const int hertz[] = { 21, 25, 34, 47, 65, 88, 118, 155, 199, 253, 317, 394, 485, 595, 725, 881, 1068,
                          1294, 1567, 1899, 2305, 2804, 3421, 4189, 5150, 6362, 7901, 9869, 12404, 15695, 20000 };

    for (int i = 0; i < 31; ++i)
    {
        auto* p = g.eq->params[Param::firstBandIndex + i];
        // The band's index comes first with no space after it, so band 0 is "0Band 21" and band 30
        // is "30Band 20000".
        EXPECT_EQ (p->getName (100), juce::String (i) + "Band " + juce::String (hertz[i]));
        EXPECT_EQ (p->getParamName(), "Freq " + juce::String (hertz[i]));
        EXPECT_FLOAT_EQ (p->getPlainValue(), 0.0f);
    }
}

TEST (GraphicEQProcessor, CrossoversStayBelowNyquist)
{
    // Thirty-one bands have thirty crossovers between them, hence k up to 29. At 22050 Hz the
    // limit is 0.45 * 22050 = 9922.5 Hz.
    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0 })
        for (int k = 0; k < 30; ++k)
            EXPECT_LE (GraphicEQProcessor::crossoverFrequency (k, 31, rate), 0.45f * (float) rate) << rate << " " << k;

    EXPECT_EQ ((int) GraphicEQProcessor::crossoverFrequency (29, 31, 44100.0), 15695);

    // At a low rate the upper crossovers are held below Nyquist and the output stays finite.
    GraphicEQ low (22050.0);
    low.prepare();
    auto buffer = EQTest::sine (9000.0, 22050.0, 4096);
    low.process (buffer);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (GraphicEQProcessor, AMutedBandIsRemovedAndItsFiltersRest)
{
    // The bank is a sum of independent bands: muting one removes exactly what it alone passes.
    GraphicEQ open, muted, solo;
    muted.setBand (15, GraphicEQProcessor::muteDb);

    // The opposite setting: only band 15 stays open, so open should equal muted plus solo, sample
    // by sample.
    for (int b = 0; b < 31; ++b)
        if (b != 15)
            solo.setBand (b, GraphicEQProcessor::muteDb);

    juce::AudioBuffer<float> outputs[3];

    for (auto [g, out] : { std::pair { &open, &outputs[0] }, std::pair { &muted, &outputs[1] }, std::pair { &solo, &outputs[2] } })
    {
        g->prepare();
        *out = EQTest::sine (GraphicEQProcessor::bandFrequency (15, 31) * 0.9, 48000.0, 4096);
        g->process (*out);
    }

    auto worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            worst = juce::jmax (worst, std::abs (outputs[0].getSample (c, i) - outputs[1].getSample (c, i) - outputs[2].getSample (c, i)));

    EXPECT_LT (worst, 1.0e-5f);
    // Without this the sum would also hold if band 15 passed nothing. The second half is used so
    // that the fade-in is over.
    EXPECT_GT (outputs[2].getMagnitude (0, 2048, 2048), 0.1f);

    EXPECT_FALSE (muted.eq->didBandRun (15));
    EXPECT_TRUE (muted.eq->didBandRun (14));
    EXPECT_FALSE (solo.eq->didBandRun (14));
    EXPECT_FLOAT_EQ (muted.eq->getCurrentBandGain (15), 0.0f);
}

TEST (GraphicEQProcessor, TheFirstBlockFadesInAndTheLastBandSteps)
{
    GraphicEQ g (48000.0, 64);
    g.prepare();

    const auto ramp = (int) std::floor (48000.0 * 0.01);   // 480 samples
    EXPECT_FLOAT_EQ (g.eq->getCurrentBandGain (0), 0.0f);

    auto buffer = EQTest::sine (1000.0, 48000.0, 64);
    g.process (buffer);
    // One block covers 64 of the 480 steps from 0 to 1, which gives 0.1333.
    EXPECT_NEAR (g.eq->getCurrentBandGain (0), 64.0f / (float) ramp, 1.0e-4f);
    EXPECT_FLOAT_EQ (g.eq->getCurrentBandGain (30), 1.0f);

    // Later changes: the highest band steps at the next block, the others ramp.
    auto settle = EQTest::sine (1000.0, 48000.0, 4096);
    // 4096 samples outlast the ramp, so band 0 starts the next change from 1.
    g.process (settle);
    g.setBand (0, -6.0f);
    g.setBand (30, -6.0f);
    g.process (buffer);

    const auto minus6 = std::pow (10.0f, -6.0f * 0.05f);
    // -6 dB is a gain of 0.5012, so band 0 should stand at 1 - 0.4988 * 0.1333 = 0.9335 after the
    // block.
    EXPECT_NEAR (g.eq->getCurrentBandGain (0), 1.0f + (minus6 - 1.0f) * 64.0f / (float) ramp, 1.0e-4f);
    EXPECT_FLOAT_EQ (g.eq->getCurrentBandGain (30), minus6);
}

TEST (GraphicEQProcessor, AQChangeIsHeardOnlyAfterTheMessageThreadRebuilt)
{
    GraphicEQ changed, reference;
    changed.prepare();
    reference.prepare();

    auto a = EQTest::sine (1000.0, 48000.0, 2048);
    auto b = a;
    changed.process (a);
    reference.process (b);

    changed.eq->params[Param::qIndex]->setPlainValue (4.0f);
    auto c = EQTest::sine (3000.0, 48000.0, 1024);
    auto d = c;
    changed.process (c);
    reference.process (d);
    // No message loop has run since the Q moved, so both must still filter with the same
    // coefficients, to the last bit.
    EXPECT_EQ (maxDifference (c, d), 0.0f);

    runMessageLoopFor (50);
    // c and d are still equal here, so they can be filtered again in place; a difference can come
    // only from the new Q.
    changed.process (c);
    reference.process (d);
    EXPECT_GT (maxDifference (c, d), 1.0e-3f);
}

TEST (GraphicEQProcessor, AQChangeOnTheAudioThreadIsRebuiltOnTheMessageThreadWithoutAllocating)
{
    GraphicEQ changed, reference;
    changed.prepare();
    reference.prepare();

    const auto moved = allocationsOnAudioThread ([&] { changed.eq->params[Param::qIndex]->setPlainValue (4.0f); }, 0);
    EXPECT_EQ (moved, 0u);

    const auto heard = runMessageLoopUntil ([&]
    {
        // Each poll feeds both instances fresh, equal copies, so their filter histories stay in
        // step until the rebuilt table arrives.
        auto c = EQTest::sine (3000.0, 48000.0, 1024);
        auto d = c;
        changed.process (c);
        reference.process (d);
        return maxDifference (c, d) > 1.0e-3f;
    }, 2000);

    EXPECT_TRUE (heard);
}

TEST (GraphicEQProcessor, AMonoBlockProcessesItsOneChannel)
{
    GraphicEQ mono, stereo;
    mono.setBand (10, -20.0f);
    stereo.setBand (10, -20.0f);
    mono.prepare();
    stereo.prepare();

    auto one = EQTest::sine (300.0, 48000.0, 2048, 1);
    auto two = EQTest::sine (300.0, 48000.0, 2048, 2);
    mono.process (one);
    stereo.process (two);

    for (int i = 0; i < one.getNumSamples(); ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i));
}

TEST (GraphicEQProcessor, ProcessesWithoutAllocatingOnTheAudioThread)
{
    GraphicEQ g;
    g.prepare();
    auto buffer = EQTest::sine (440.0, 48000.0, 256);
    juce::MidiBuffer midi;

    runOnAudioThread ([&] { for (int i = 0; i < 8; ++i) g.eq->processBlock (buffer, midi); });

    // A rebuilt coefficient table is installed by the audio thread without allocating or freeing.
    g.eq->params[Param::qIndex]->setPlainValue (2.0f);
    g.setBand (3, -12.0f);
    runMessageLoopFor (50);

    // The first callable stays empty because the blocks above already warmed the EQ up; running
    // blocks there would install the rebuilt table before the count.
    const auto allocations = allocationsOnAudioThread ([] {}, [&]
    {
        for (int i = 0; i < 8; ++i)
            g.eq->processBlock (buffer, midi);
    });

    EXPECT_EQ (allocations, 0u);
}
