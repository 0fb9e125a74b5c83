/*
 * Drives an envelope follower block by block and watches its ADSR envelope start, sustain and
 * release as the input level crosses a threshold. The harness sets stage times that are whole
 * multiples of its 10 ms block, so a test can count blocks to know which stage is due. The level
 * is measured once per block from the RMS of the channels, and level and envelope value are also
 * queued for the graphs. The audio must come out bit for bit as it went in, since the effect only
 * produces a control value. The closing tests cover saved state and allocation.
 */
#include "effects/processors/dynamics/EnvFollowerProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace EnvFollowerProcessorTestFile
{
namespace
{
    using P = EnvFollowerProcessor;

    constexpr int blockLength = 480;     // 10 ms at 48 kHz

    /** A prepared follower with short stages (attack 30 ms, decay 10 ms, sustain 50 %, release
        50 ms) whose own processing is driven block by block.
    */
    struct Follower : PreparedEffect<P>
    {
        // In blocks of 10 ms the attack lasts three, the decay one and the release five, so a
        // steady loud input reaches the sustain level of 0.5 after about four blocks.
        explicit Follower (float thresholdDb = -40.0f) : PreparedEffect<P> (48000.0, blockLength)
        {
            param (P::thresholdIndex).setPlainValue (thresholdDb);
            param (P::attackIndex).setPlainValue (30.0f);
            param (P::decayIndex).setPlainValue (10.0f);
            param (P::sustainIndex).setPlainValue (50.0f);
            param (P::releaseIndex).setPlainValue (50.0f);
        }

        /** One block of constant levels on each channel (one level: a mono block); the
            envelope's value after it.
        */
        float feed (std::initializer_list<float> levels)
        {
            // The number of levels passed in decides the channel count of the block, so one level
            // gives a mono block and two give a stereo one.
            const std::vector<float> v (levels);
            auto block = makeSignal ((int) v.size(), blockLength, [&v] (int c, int) { return v[(size_t) c]; });
            juce::MidiBuffer midi;
            processor.processInternal (block, midi);
            return processor.currentValue[0];
        }

        int stage() const                                        { return processor.envelope->getCurrentState()->stage; }
    };

    constexpr float loud = 0.5f;         // -6 dB
}

//==============================================================================
TEST (EnvFollowerProcessor, FactoryMakesItDisabledWithTheEnvelopesControls)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (P::typeId));
    ASSERT_NE (p, nullptr);
    auto& follower = dynamic_cast<P&> (*p);

    EXPECT_EQ (follower.getName(), "Envelope Follower");
    EXPECT_EQ (follower.enabledParam.getPlainValue(), 0.0f);
    EXPECT_TRUE (follower.envelope->hasDecay.load());

    // The attack and decay defaults are read from the envelope itself, so the test follows it if
    // they change. The others are fixed numbers.
    expectParameters (follower, { { "Mode", "Mode", 0.0f }, { "Threshold", "Threshold", -40.0f },
                                  { "Attack", "Attack", follower.envelope->attack->getPlainValue() },
                                  { "Decay", "Decay", follower.envelope->decay->getPlainValue() },
                                  { "Sustain", "Sustain", 50.0f }, { "Release", "Release", 500.0f },
                                  { "Attack Slope", "AttackSlope", 0.0f }, { "Release Slope", "ReleaseSlope", 0.0f } });

    const char* labels[] = { "A", "D", "S", "R", "A Slope", "R Slope" };

    // From the attack onwards the parameters wrap the envelope's own. Each is looked up in the
    // envelope by its full name and has to share the same value object, so renaming one side alone
    // breaks the link.
    for (int k = P::attackIndex; k < P::numParameters; ++k)
    {
        EXPECT_EQ (follower.params[k]->getParamName(), labels[k - P::attackIndex]) << k;
        EXPECT_EQ (follower.params[k]->getValueObject(),
                   follower.envelope->getParam (follower.params[k]->getName (100))->getValueObject()) << k;
    }

    EXPECT_EQ (follower.params[P::thresholdIndex]->getUnits(), "dB");
    EXPECT_NEAR (follower.params[P::thresholdIndex]->getNormalisedValue(), 0.5f, 1e-4f) << "skewed around -40 dB";
    EXPECT_EQ (p->getParameters().size(), P::numParameters);
}

TEST (EnvFollowerProcessor, ALevelAboveTheThresholdStartsOnceAndSustains)
{
    Follower f;
    std::vector<float> values;

    for (int b = 0; b < 10; ++b)
        values.push_back (f.feed ({ loud, loud }));

    // Three blocks of a rising attack (a restart would repeat the first value), then decay to sustain.
    EXPECT_GT (values[0], 0.0f);
    EXPECT_GT (values[1], values[0]);
    EXPECT_GT (values[2], values[1]);
    EXPECT_EQ (f.stage(), ADSRMod::sustainStage);
    EXPECT_FLOAT_EQ (values.back(), 0.5f);
    // With the envelope level, the value kept from the previous block has to match the current
    // one.
    EXPECT_FLOAT_EQ (f.processor.previousValue[0], 0.5f);
}

TEST (EnvFollowerProcessor, ADropReleasesAndARiseDuringTheReleaseRestartsFromZero)
{
    Follower f;

    for (int b = 0; b < 10; ++b)
        f.feed ({ loud, loud });

    const auto released = f.feed ({ 0.0f, 0.0f });
    EXPECT_EQ (f.stage(), ADSRMod::releaseStage);
    // One 10 ms block covers a fifth of the 50 ms release, so the value must lie strictly between
    // zero and the sustain level.
    EXPECT_LT (released, 0.5f);
    EXPECT_GT (released, 0.0f);

    Follower fresh;
    const auto firstBlock = fresh.feed ({ loud, loud });

    // A fresh follower supplies the value of a first attack block. Exact equality rules out an
    // attack that continues from the partly released value.
    EXPECT_EQ (f.feed ({ loud, loud }), firstBlock) << "the attack starts again from 0";
    EXPECT_EQ (f.stage(), ADSRMod::attackStage);

    for (int b = 0; b < 10; ++b)
        f.feed ({ loud, loud });

    f.feed ({ 0.0f, 0.0f });

    // Together with the block before, this makes 70 ms of silence, longer than the 50 ms release,
    // so the envelope has to end at exactly zero and go idle.
    for (int b = 0; b < 6; ++b)
        f.feed ({ 0.0f, 0.0f });

    EXPECT_EQ (f.stage(), ADSRMod::idle);
    EXPECT_EQ (f.processor.currentValue[0], 0.0f);
    EXPECT_FALSE (f.processor.envelope->isActive());
}

TEST (EnvFollowerProcessor, ALevelEqualToTheThresholdNeitherStartsNorReleases)
{
    // Silence reads as -100 dB, the bottom of the threshold's range.
    Follower idle (-100.0f);
    ASSERT_EQ (idle.param (P::thresholdIndex).getPlainValue(), -100.0f);

    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (idle.feed ({ 0.0f, 0.0f }), 0.0f);

    EXPECT_EQ (idle.stage(), ADSRMod::idle);

    // The loud blocks start the envelope, then silence brings the level to exactly the threshold.
    // Starting needs a level strictly above it and releasing one strictly below, so the sustain
    // has to hold.
    Follower sustaining (-100.0f);

    for (int b = 0; b < 10; ++b)
        sustaining.feed ({ loud, loud });

    for (int b = 0; b < 10; ++b)
        EXPECT_FLOAT_EQ (sustaining.feed ({ 0.0f, 0.0f }), 0.5f);

    EXPECT_EQ (sustaining.stage(), ADSRMod::sustainStage);
}

TEST (EnvFollowerProcessor, AMonoBlockReusesTheLastRmsOfChannelOne)
{
    // Left silent, right at 0.5: the mean is 0.25 (-12 dB), above -20 dB.
    Follower f (-20.0f);

    for (int b = 0; b < 10; ++b)
        f.feed ({ 0.0f, loud });

    ASSERT_EQ (f.stage(), ADSRMod::sustainStage);
    // Channel 1's current value now differs from its previous one, which is 0.5. Had the mono
    // block moved current to previous for both channels, the check below would find 0.25.
    f.processor.currentValue[1] = 0.25f;    // marks channel 1's kept values

    f.feed ({ 0.0f });
    EXPECT_EQ (f.stage(), ADSRMod::sustainStage) << "channel 1's last RMS keeps the level above the threshold";
    EXPECT_EQ (f.processor.inputRms[0], 0.0f);
    EXPECT_EQ (f.processor.inputRms[1], loud);
    EXPECT_EQ (f.processor.previousValue[1], 0.5f) << "a mono block leaves channel 1's kept value";

    // A stereo block measures channel 1 again, which replaces the kept RMS with zero. The mean
    // then falls below the threshold and the release begins.
    f.feed ({ 0.0f, 0.0f });
    EXPECT_EQ (f.stage(), ADSRMod::releaseStage);
}

TEST (EnvFollowerProcessor, EveryBlockFeedsTheLevelAndTheEnvelopeToTheGraphsQueues)
{
    Follower f;
    std::vector<float> values;
    const float inputs[] = { loud, loud, 0.0f, 0.1f };

    for (auto x : inputs)
        values.push_back (f.feed ({ x, x }));

    auto& levels = *f.processor.levelQueue;
    auto& envelope = *f.processor.envelopeQueue;
    // The counts are checked before reading, because read removes the entries. Four blocks must
    // leave four entries in each queue, whatever the block length.
    ASSERT_EQ (levels.getNumReady(), 4);
    ASSERT_EQ (envelope.getNumReady(), 4);

    float l[4], e[4];
    levels.read (l, 4);
    envelope.read (e, 4);

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (l[k], P::levelDb (inputs[k]), 1e-4f) << k;
        EXPECT_EQ (e[k], values[(size_t) k]) << k;
    }

    EXPECT_EQ (l[2], -100.0f);
    EXPECT_NEAR (l[3], -20.0f, 1e-4f);
}

TEST (EnvFollowerProcessor, OutputEqualsInputEnabledOrNot)
{
    // The signal changes between loud and very quiet every 3000 samples, so it crosses the -30 dB
    // threshold repeatedly. Its last stretch, from 18000 on, is loud, which is why the envelope
    // must not be idle at the end.
    const auto input = makeSignal (2, 20000, [] (int c, int i)
    {
        return (i / 3000) % 2 == 0 ? 0.6f * (float) std::sin (0.013 * i + c) : 0.001f * (float) std::cos (0.07 * i);
    });

    for (const auto enabled : { 0.0f, 1.0f })
    {
        Follower f (-30.0f);
        f.processor.enabledParam.setPlainValue (enabled);
        auto output = input;
        juce::MidiBuffer midi;

        runOnAudioThread ([&]
        {
            for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
            {
                // Long and very short blocks alternate, and the last one is cut to what remains of
                // the buffer.
                const auto n = juce::jmin (k % 2 == 0 ? 480 : 7, output.getNumSamples() - start);
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
                f.processor.processInternal (view, midi);
                start += n;
            }
        });

        // Comparing the raw bytes is stricter than comparing floats, as even a zero whose sign had
        // changed would count as a difference.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (output.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0)
                << "enabled " << enabled;

        EXPECT_NE (f.stage(), ADSRMod::idle) << "the envelope follows either way";
    }
}

TEST (EnvFollowerProcessor, StateRoundTripsByteForByte)
{
    PreparedEffect<P> a, b;
    a.param (P::modeIndex).setPlainValue (1.0f);
    a.param (P::thresholdIndex).setPlainValue (-23.5f);
    a.param (P::attackIndex).setPlainValue (12.0f);
    a.param (P::sustainIndex).setPlainValue (70.0f);
    a.param (P::releaseSlopeIndex).setPlainValue (-40.0f);

    const auto chunk = chunkOf (a.processor);
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_NEAR (b.param (P::thresholdIndex).getPlainValue(), -23.5f, 1e-3f);
    // Reads the sustain from the envelope itself, so the load must have reached the shared value
    // behind the parameter.
    EXPECT_NEAR (b.processor.envelope->sustain->getPlainValue(), 70.0f, 1e-3f);
    EXPECT_EQ (chunkOf (b.processor), chunk);
}

TEST (EnvFollowerProcessor, ProcessesEveryBlockLengthWithoutAllocating)
{
    // Without a counter the result would be zero however much was allocated, so the test is
    // skipped rather than passed.
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    PreparedEffect<P> f (48000.0, 256);
    f.param (P::thresholdIndex).setPlainValue (-60.0f);
    // 1024 is four times the prepared block of 256, so the run isn't limited to what prepareToPlay
    // was told to expect.
    EXPECT_EQ (allocationsWhileProcessing (f.processor, 1024), 0u);
}

} // namespace EnvFollowerProcessorTestFile
