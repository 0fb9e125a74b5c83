/*
 * Tests the four-band crossover EQ through its crossover calculation, its section coefficients,
 * its measured gain at chosen frequencies and its smoothed values between blocks. Settings made
 * before prepare are taken as the starting point, so the gain tests set first and prepare second.
 * The smoothing and allocation tests change a value after prepare, because that is what starts a
 * ramp or a glide.
 */
#include "effects/processors/eq/MultiBandEQProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "effects/processors/EQTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace MultiBandEQProcessorTestFile
{
namespace
{
    using Param = MultiBandEQProcessor::ParameterIndex;

    using Crossover = EQTest::FactoryEQ<MultiBandEQProcessor>;
}

TEST (MultiBandEQProcessor, IsMadeByTheFactoryWithItsParameters)
{
    Crossover x;
    ASSERT_NE (x.eq, nullptr);
    EXPECT_EQ (x.eq->getName(), "MultiBand EQ");
    EXPECT_FALSE (x.eq->loadDefaultPresetOnPrepare);

    const char* names[] = { "Mix", "Low", "Mid", "Mid Hi", "Hi", "Freq Lo", "Freq Hi" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (x.eq->params[i]->getName (100), names[i]);

    EXPECT_NEAR (x.eq->params[Param::freqLoIndex]->getPlainValue(), 200.0f, 0.01f);
    EXPECT_NEAR (x.eq->params[Param::freqHiIndex]->getPlainValue(), 8000.0f, 0.5f);
    EXPECT_FLOAT_EQ (x.eq->params[Param::lowIndex]->getPlainValue(), 0.0f);
}

TEST (MultiBandEQProcessor, CrossoversAreClampedAndOrdered)
{
    struct Case { float f1, f2, lo, hi; };

    // Each row gives the two inputs and the two results. The lower crossover is limited to 20 to
    // 18000 Hz first, then the upper one is held between 10 Hz above it and 20000 Hz.
    const Case cases[] = {
        { 200.0f,   8000.0f,  200.0f,   8000.0f },
        { 1000.0f,  500.0f,   1000.0f,  1010.0f },     // "Freq Hi" below "Freq Lo"
        { 20000.0f, 5000.0f,  18000.0f, 18010.0f },    // the lower crossover stops at 18 kHz
        { 20000.0f, 20000.0f, 18000.0f, 20000.0f },
        { 5.0f,     30000.0f, 20.0f,    20000.0f },
    };

    for (const auto& c : cases)
    {
        const auto x = MultiBandEQProcessor::crossoversFor (c.f1, c.f2);
        EXPECT_FLOAT_EQ (x.lo, c.lo) << c.f1 << " " << c.f2;
        EXPECT_FLOAT_EQ (x.hi, c.hi) << c.f1 << " " << c.f2;
        // The centre is the geometric mean: 200 and 8000 Hz give 1264.9 Hz, one of the frequencies
        // the flatness test probes.
        EXPECT_FLOAT_EQ (x.centre, std::sqrt (c.lo * c.hi));
    }
}

TEST (MultiBandEQProcessor, SectionsStayBelowFortyFivePercentOfTheRate)
{
    Crossover x (32000.0);
    x.set (Param::freqHiIndex, 16000.0f);
    x.prepare();

    // The 16 kHz asked for is above 0.45 * 32000 = 14400 Hz, so the sections must be tuned to
    // 14400 Hz: tan (0.45 pi) = 6.314.
    const auto expected = std::tan (juce::MathConstants<double>::pi * 14400.0 / 32000.0);

    for (int s = 6; s < 9; ++s)
        EXPECT_NEAR (x.eq->getSection (s).coefficients.g, expected, 1.0e-4);
}

TEST (MultiBandEQProcessor, AllBandsAtZeroDecibelsSumFlat)
{
    Crossover x;
    x.prepare();

    for (const auto hz : { 40.0, 200.0, 500.0, 1264.9, 3000.0, 8000.0, 15000.0 })
        EXPECT_NEAR (x.gainDbAt (hz), 0.0, 0.02) << hz;
}

TEST (MultiBandEQProcessor, EachBandIsHalfPowerAtItsCrossovers)
{
    // One band open, the others at -80 dB: the open band is -6 dB at its Linkwitz-Riley edges.
    struct Case { int open; double probe; };
    const Case cases[] = { { Param::lowIndex, 200.0 }, { Param::hiIndex, 8000.0 }, { Param::midIndex, 200.0 } };

    for (const auto& c : cases)
    {
        Crossover x;

        // The loop relies on the gain parameters having consecutive indices. A closed band adds at
        // most about 0.0001, well inside the tolerance.
        for (int p = Param::lowIndex; p <= Param::hiIndex; ++p)
            x.set (p, p == c.open ? 0.0f : -80.0f);

        x.prepare();
        EXPECT_NEAR (x.gainDbAt (c.probe), -6.02, 0.1) << c.open;
    }
}

TEST (MultiBandEQProcessor, AllBandsAtTheFloorAttenuateByEightyDecibels)
{
    Crossover x;

    for (int p = Param::lowIndex; p <= Param::hiIndex; ++p)
        x.set (p, -80.0f);

    x.prepare();

    // The floor is a gain of 0.0001, not a mute, so the bands still sum flat, only 80 dB lower.
    for (const auto hz : { 100.0, 1000.0, 10000.0 })
        EXPECT_NEAR (x.gainDbAt (hz), -80.0, 0.1) << hz;
}

TEST (MultiBandEQProcessor, AMonoBufferPassesUnchanged)
{
    Crossover x;
    x.set (Param::lowIndex, -40.0f);
    x.prepare();

    // 100 Hz lies in the low band, which is set to -40 dB, so exact equality shows that a single
    // channel bypasses the bands altogether.
    auto mono = EQTest::sine (100.0, 48000.0, 1024, 1);
    const auto original = mono;
    x.process (mono);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), original.getSample (0, i));
}

TEST (MultiBandEQProcessor, GainsRampLinearlyAndCrossoversGlideExponentiallyOverTwentyMilliseconds)
{
    Crossover x (48000.0, 480);
    x.prepare();

    const auto steps = (int) std::floor (48000.0 * 0.02);   // 960
    x.set (Param::lowIndex, -80.0f);
    x.set (Param::freqLoIndex, 800.0f);

    juce::AudioBuffer<float> silence (2, steps / 2);
    silence.clear();
    juce::MidiBuffer midi;

    x.eq->processInternal (silence, midi);
    // 480 of 960 steps are done: the gain is halfway from 1 to 0.0001, about 0.50005.
    EXPECT_NEAR (x.eq->getCurrentBandGain (0), 0.5f * (1.0f + 1.0e-4f), 1.0e-4f);
    EXPECT_NEAR (x.eq->getCurrentFreqLo(), 400.0f, 0.5f);   // halfway on a geometric glide 200 -> 800

    // This brings the count to 959 of 960 steps, so the gain is still about 0.0011 and the single
    // sample after it must land on the target.
    silence.setSize (2, steps / 2 - 1, false, false, true);
    x.eq->processInternal (silence, midi);
    EXPECT_GT (x.eq->getCurrentBandGain (0), 1.0e-4f);

    silence.setSize (2, 1, false, false, true);
    x.eq->processInternal (silence, midi);
    EXPECT_NEAR (x.eq->getCurrentBandGain (0), 1.0e-4f, 1.0e-7f);
    EXPECT_NEAR (x.eq->getCurrentFreqLo(), 800.0f, 0.01f);
}

TEST (MultiBandEQProcessor, ProcessesWithoutAllocatingOnTheAudioThread)
{
    Crossover x;
    x.prepare();
    auto buffer = EQTest::sine (440.0, 48000.0, 256);
    juce::MidiBuffer midi;

    // The change comes last in the first callable, so the glide runs inside the counted blocks. At
    // 48 kHz its 960 samples reach into the fourth block of 256.
    const auto allocations = allocationsOnAudioThread ([&]
    {
        for (int i = 0; i < 8; ++i)
            x.eq->processBlock (buffer, midi);

        x.set (Param::freqLoIndex, 500.0f);   // a glide recomputes coefficients at every sample
    }, [&]
    {
        for (int i = 0; i < 8; ++i)
            x.eq->processBlock (buffer, midi);
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace MultiBandEQProcessorTestFile
