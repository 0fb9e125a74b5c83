#include <gtest/gtest.h>

#include "framework/modulation/ADSRMod.h"

#include <cmath>
#include <string>
#include <utility>

namespace ADSRModTestFile
{
namespace
{
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** Renders one block of a state with the given gate. */
    void render (ADSRMod& env, AutoMod::ModState& s, float gate, int numSamples)
    {
        s.inputLevel = gate;
        s.blockSize = numSamples;
        env.process (s);
    }

    /** At 1000 Hz, a millisecond a sample: attack and decay 10 ms, sustain 50 %, the release given. */
    void setMillisecondShape (ADSRMod& env, float releaseMs)
    {
        env.setSampleRate (1000);
        env.attack->setPlainValue (10.0f);
        env.decay->setPlainValue (10.0f);
        env.sustain->setPlainValue (50.0f);
        env.release->setPlainValue (releaseMs);
    }
}

TEST (ADSRMod, StageLevelsFollowTheirSlopes)
{
    ADSRMod env;
    env.sustain->setPlainValue (40.0f);
    env.updateStageTimes();
    ASSERT_NEAR (env.sustainLevel.load(), 0.4f, 1.0e-6f);

    AutoMod::ModState s;
    s.releaseLevel = 0.8f;

    // ramp(u, b) = u² + 2·b·(u − u²); the attack bends by 1 − slope, decay and release by the slope.
    auto ramp = [] (float u, float b) { return u * u + 2.0f * b * (u - u * u); };

    for (const float slope : { 0.0f, 0.5f, 1.0f })
    {
        for (auto* p : { env.attackSlope, env.decaySlope, env.releaseSlope })
            p->setNormalisedValue (slope, false, 0.0f);

        for (const float u : { 0.0f, 0.5f, 1.0f })
        {
            const struct { int stage; float length; float expected; } cases[] = {
                { ADSRMod::attackStage,  env.attackMs,  ramp (u, 1.0f - slope) },
                { ADSRMod::decayStage,   env.decayMs,   (1.0f - ramp (u, slope)) * 0.6f + 0.4f },
                { ADSRMod::sustainStage, env.decayMs,   0.4f },
                { ADSRMod::releaseStage, env.releaseMs, (1.0f - ramp (u, slope)) * 0.8f },
                { ADSRMod::idle,         env.attackMs,  0.0f },
            };

            for (const auto& c : cases)
            {
                s.stage = c.stage;
                s.time = u * c.length;
                EXPECT_NEAR (env.getLevel (s), c.expected, 1.0e-5f) << "stage " << c.stage << " u " << u << " slope " << slope;
            }
        }
    }

    // Spot values: a straight attack is at 0.5 half way, a slope-0 attack at 0.75.
    env.attackSlope->setNormalisedValue (0.0f, false, 0.0f);
    s.stage = ADSRMod::attackStage;
    s.time = 0.5f * env.attackMs;
    EXPECT_NEAR (env.getLevel (s), 0.75f, 1.0e-6f);
}

TEST (ADSRMod, StageLengthsInMeasuresFollowTheTempo)
{
    ADSRMod env;
    env.attack->setQIndex (3);          // beat units ("meas")
    env.attack->setPlainValue (0.25f);
    env.setTransport (120.0, 4);
    env.parametersChanged();

    EXPECT_EQ (env.attack->getUnits(), "meas");
    EXPECT_NEAR (env.attackMs.load(), 500.0f, 1.0e-3f);     // 0.25 x 4 x 60 / 120 x 1000

    env.setTransport (0.0, 0);          // no tempo from the host: 120 BPM in 4/4
    env.updateStageTimes();
    EXPECT_NEAR (env.attackMs.load(), 500.0f, 1.0e-3f);

    env.setTransport (60.0, 3);
    env.setPosition (0.0, 3.0);         // a 3/4 bar: three quarter notes
    env.updateStageTimes();
    EXPECT_NEAR (env.attackMs.load(), 750.0f, 1.0e-3f);

    env.release->setPlainValue (5000.0f);
    env.updateStageTimes();
    EXPECT_EQ (env.releaseMs.load(), 5000.0f);
}

TEST (ADSRMod, SustainInDecibels)
{
    ADSRMod env;
    env.sustain->setUnits ("dB");
    env.sustain->setValueRange (-100.0f, 0.0f);
    env.sustain->setRange (-100.0f, 0.0f);

    const struct { float db; float level; } cases[] = { { -100.0f, 0.0f }, { -6.0f, 0.501187f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        env.sustain->setPlainValue (c.db);
        env.parametersChanged();
        EXPECT_NEAR (env.sustainLevel.load(), c.level, 1.0e-5f) << c.db;
    }
}

TEST (ADSRMod, FollowsTheGateThroughEveryStage)
{
    ADSRMod env;
    setMillisecondShape (env, 10.0f);

    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    env.addState (s.get());

    render (env, *s, 0.5f, 8);          // exactly at the threshold: nothing starts
    EXPECT_FALSE (s->active);
    EXPECT_EQ (s->stage, ADSRMod::idle);

    render (env, *s, 1.0f, 10);
    EXPECT_EQ (s->stage, ADSRMod::decayStage);
    EXPECT_NEAR (s->output[4], 0.5f, 1.0e-5f);
    EXPECT_NEAR (s->output[9], 1.0f, 1.0e-5f);

    render (env, *s, 1.0f, 20);
    EXPECT_EQ (s->stage, ADSRMod::sustainStage);
    EXPECT_NEAR (s->getLastOutput(), 0.5f, 1.0e-5f);

    render (env, *s, 0.5f, 4);          // at the threshold again: the note is still held
    EXPECT_EQ (s->stage, ADSRMod::sustainStage);

    render (env, *s, 0.0f, 5);
    EXPECT_EQ (s->stage, ADSRMod::releaseStage);
    EXPECT_NEAR (s->releaseLevel, 0.5f, 1.0e-5f);
    EXPECT_NEAR (s->getLastOutput(), 0.25f, 1.0e-5f);

    render (env, *s, 0.0f, 10);
    EXPECT_FALSE (s->active);
    EXPECT_EQ (s->stage, ADSRMod::idle);
    EXPECT_EQ (s->getLastOutput(), 0.0f);
}

TEST (ADSRMod, EverySustainedBlockHoldsTheSustainLevelWhole)
{
    // Held blocks are not written again while they would not change; a sustain reached again
    // (after a release and a new attack, a retrigger that continues from the level, a sustain
    // edit, or a longer block) is written whole.
    ADSRMod env;
    setMillisecondShape (env, 100.0f);

    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    env.addState (s.get());

    const auto expectSustainBlock = [&] (int numSamples, float level, const char* when)
    {
        render (env, *s, 1.0f, numSamples);
        ASSERT_EQ (s->stage, ADSRMod::sustainStage) << when;
        ASSERT_EQ ((int) s->output.size(), numSamples) << when;
        ASSERT_NEAR (env.sustainLevel.load(), level, 1.0e-6f) << when;

        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (s->output[(size_t) i], env.sustainLevel.load()) << when << ", sample " << i;
    };

    constexpr int blockSize = 25;
    render (env, *s, 1.0f, blockSize);      // attack and decay, into the sustain
    expectSustainBlock (blockSize, 0.5f, "held");
    expectSustainBlock (blockSize, 0.5f, "held again");

    render (env, *s, 0.0f, blockSize);      // released part way
    ASSERT_EQ (s->stage, ADSRMod::releaseStage);
    render (env, *s, 1.0f, blockSize);      // struck again: attack and decay
    expectSustainBlock (blockSize, 0.5f, "after a new attack");

    env.start (s.get(), false);             // retriggered from the sustain level: up and down again
    render (env, *s, 1.0f, blockSize);
    expectSustainBlock (blockSize, 0.5f, "after a retrigger");

    env.sustain->setPlainValue (30.0f);
    expectSustainBlock (blockSize, 0.3f, "after a sustain edit");
    expectSustainBlock (32, 0.3f, "in a longer block");
}

TEST (ADSRMod, WithoutDecayTheAttackGoesStraightToSustain)
{
    ADSRMod env;
    env.setSampleRate (1000);
    env.attack->setPlainValue (10.0f);
    env.sustain->setPlainValue (30.0f);
    env.hasDecay = false;

    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    env.addState (s.get());
    render (env, *s, 1.0f, 12);

    EXPECT_EQ (s->stage, ADSRMod::sustainStage);
    EXPECT_NEAR (s->output[8], 0.9f, 1.0e-5f);
    EXPECT_NEAR (s->output[9], 0.3f, 1.0e-5f);     // the attack's end is the sustain level
}

TEST (ADSRMod, RetriggersContinueFromTheCurrentLevel)
{
    ADSRMod env;
    env.setSampleRate (48000);
    auto* s = env.getCurrentState();
    ASSERT_NE (s, nullptr);

    // At level 1 a soft note-on starts the attack at its end.
    s->setLastOutput (1.0f);
    env.noteOn (false);
    EXPECT_EQ (s->stage, ADSRMod::attackStage);
    EXPECT_EQ (s->time, env.attackMs.load());

    // Mid-release, a soft retrigger continues without a jump, whatever the slopes.
    for (const float slope : { 0.1f, 0.5f, 0.9f })
    {
        env.attackSlope->setNormalisedValue (slope, false, 0.0f);
        env.releaseSlope->setNormalisedValue (slope, false, 0.0f);

        env.noteOn (true);
        env.advance (4800);                 // 100 ms: into decay
        env.noteOff (true);
        const auto beforeRelease = s->getLastOutput();
        const auto afterFirst = env.advance (1);
        EXPECT_LT (std::abs (afterFirst - beforeRelease), 1.0e-3f) << slope;

        env.advance (4800);
        const auto before = s->getLastOutput();
        ASSERT_GT (before, 0.01f);
        env.noteOn (false);
        const auto after = env.advance (1);
        EXPECT_LT (std::abs (after - before), 1.0e-3f) << slope;
        EXPECT_EQ (s->stage, ADSRMod::attackStage);
    }
}

TEST (ADSRMod, EachStateReleasesFromItsOwnLevel)
{
    ADSRMod env;
    env.setSampleRate (1000);
    env.release->setPlainValue (100.0f);
    env.updateStageTimes();

    AutoMod::ModState::Ptr shown = new AutoMod::ModState(), other = new AutoMod::ModState();
    env.addState (shown.get());
    env.addState (other.get());
    ASSERT_TRUE (env.trySetCurrentState (shown.get()));

    shown->releaseLevel = 1.0f;
    other->releaseLevel = 0.4f;
    other->stage = ADSRMod::releaseStage;
    other->setLastOutput (0.2f);       // half of its own release level

    // Straight release: level 0.2 of 0.4 is half way, 50 ms in.
    EXPECT_NEAR (env.findTimeForLevel (*other), 50.0f, 0.1f);
}

TEST (ADSRMod, IdleEnvelopeClearsTheBufferAndShowsNothing)
{
    ADSRMod env;

    EXPECT_EQ (env.advance (64), 0.0f);
    EXPECT_EQ (env.displayFifo->getNumReady(), 0);

    juce::AudioBuffer<float> buffer (1, 32);
    buffer.applyGain (0.0f);
    buffer.getWritePointer (0)[3] = 1.0f;

    env.applyToBuffer (buffer);
    EXPECT_TRUE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, 32), 0.0f);
    EXPECT_EQ (env.outputLevel.load(), 0.0f);
}

TEST (ADSRMod, AppliesToEveryChannelOfMonoAndStereoBuffers)
{
    for (const int channels : { 1, 2, 3 })
    {
        ADSRMod env;
        env.setSampleRate (1000);
        env.attack->setPlainValue (10.0f);
        env.noteOn (true);

        juce::AudioBuffer<float> buffer (channels, 10);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 10);

        env.applyToBuffer (buffer);

        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_NEAR (buffer.getSample (ch, 0), 0.1f * 0.1f + 2.0f * 0.5f * (0.1f - 0.01f), 1.0e-5f) << channels;
            EXPECT_NEAR (buffer.getSample (ch, 9), 1.0f, 1.0e-5f) << channels;
        }

        EXPECT_EQ (env.displayFifo->getNumReady(), 1);   // one value per block
        EXPECT_NEAR (env.outputLevel.load(), buffer.getRMSLevel (0, 0, 10), 1.0e-6f);
    }
}

TEST (ADSRMod, BlocksPlayEverySampleAsOneSampleStepsWould)
{
    // A voice's blocks (process) against the same envelope moved on one sample at a time
    // (advance) with the gate changed at the same samples, to the bit: stages that end
    // within a block, exactly on a sample, at its first or last sample, a release that ends
    // part way, and a new attack struck in the release.
    struct Case
    {
        const char* what;
        int sampleRate, blockSize;
        float attackMs, decayMs, sustainPercent, releaseMs;
        float attackSlope, decaySlope, releaseSlope;     // normalised
    };

    const Case cases[] = {
        { "48 kHz, 64-sample blocks",          48000, 64,  3.0f,  7.5f, 40.0f,  5.0f, 0.5f, 0.5f, 0.5f },
        { "bent slopes",                       48000, 64,  2.1f, 11.0f, 70.0f,  9.3f, 0.1f, 0.9f, 0.25f },
        { "stages ending on a sample",          1000, 8,  10.0f, 16.0f, 50.0f, 24.0f, 0.3f, 0.7f, 0.7f },
        { "an attack ending on a block's last", 1000, 10, 10.0f, 16.0f, 50.0f, 24.0f, 0.3f, 0.7f, 0.7f },
        { "odd blocks, 44.1 kHz",              44100, 37,  1.3f,  2.9f, 20.0f,  4.4f, 0.8f, 0.2f, 0.6f },
        { "one-sample blocks",                  1000, 1,   5.0f,  3.0f, 60.0f,  7.0f, 0.4f, 0.6f, 0.5f },
        { "no sustain, long blocks",           48000, 512, 1.0f,  4.0f,  0.0f,  3.0f, 0.5f, 0.3f, 0.9f },
        { "long stages, the clock rounding",   48000, 512, 5900.0f, 4700.0f, 30.0f, 4900.0f, 0.6f, 0.4f, 0.5f },
        { "long stages at 44.1 kHz",           44100, 64, 3300.0f, 2100.0f, 80.0f, 2500.0f, 0.5f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        ADSRMod blocks, samples;

        for (auto* env : { &blocks, &samples })
        {
            env->setSampleRate (c.sampleRate);
            env->attack->setPlainValue (c.attackMs);
            env->decay->setPlainValue (c.decayMs);
            env->sustain->setPlainValue (c.sustainPercent);
            env->release->setPlainValue (c.releaseMs);
            env->attackSlope->setNormalisedValue (c.attackSlope, false, 0.0f);
            env->decaySlope->setNormalisedValue (c.decaySlope, false, 0.0f);
            env->releaseSlope->setNormalisedValue (c.releaseSlope, false, 0.0f);
            env->updateStageTimes();
        }

        AutoMod::ModState::Ptr s = new AutoMod::ModState();
        blocks.addState (s.get());

        // Gate per block: held into the sustain, released, struck again within the release,
        // released, and left past the release's end.
        const auto msPerBlock = 1000.0f * (float) c.blockSize / (float) c.sampleRate;
        const auto blocksFor = [msPerBlock] (float ms) { return juce::jmax (1, (int) std::ceil (ms / msPerBlock)); };
        const auto attackAndDecay = blocksFor (c.attackMs + c.decayMs) + 1;
        const std::pair<bool, int> gateRuns[] = {
            { true, attackAndDecay }, { false, juce::jmax (1, blocksFor (c.releaseMs) / 2) },
            { true, blocksFor (c.attackMs) }, { false, blocksFor (c.releaseMs) + 2 },
        };

        bool gate = false;
        int block = 0;

        for (const auto& [open, count] : gateRuns)
        {
            for (int b = 0; b < count; ++b, ++block)
            {
                SCOPED_TRACE ("block " + std::to_string (block));

                if (open != gate)
                {
                    if (open)
                        samples.noteOn (true);
                    else
                        samples.noteOff (true);

                    gate = open;
                }

                const auto wasActive = s->active;
                render (blocks, *s, gate ? 1.0f : 0.0f, c.blockSize);

                for (int i = 0; i < c.blockSize; ++i)
                {
                    const auto expected = samples.advance (1);

                    if (wasActive || gate)
                        ASSERT_EQ (s->output[(size_t) i], expected) << "sample " << i;
                }

                auto* one = samples.getCurrentState();
                ASSERT_EQ (s->stage, one->stage);

                // The sustain's clock runs a block at a time; every other stage's, sample by sample.
                if (s->active && s->stage != ADSRMod::sustainStage)
                    ASSERT_EQ (s->time, one->time);
            }
        }

        EXPECT_FALSE (s->active);       // the last release ran out
    }
}

TEST (ADSRMod, ATimeBeforeItsStageStartsPlaysAsOneSampleStepsWould)
{
    // A state put before its attack's start (a time below 0) is clamped to the stage's start,
    // in a block as in one-sample steps, until its clock passes 0.
    for (const float early : { -0.25f, -4.0f })
    {
        SCOPED_TRACE (early);

        ADSRMod blocks, samples;

        for (auto* env : { &blocks, &samples })
        {
            env->setSampleRate (48000);
            env->attack->setPlainValue (10.0f);
            env->attackSlope->setNormalisedValue (0.2f, false, 0.0f);
            env->updateStageTimes();
        }

        AutoMod::ModState::Ptr s = new AutoMod::ModState();
        blocks.addState (s.get());
        samples.noteOn (true);

        for (int b = 0; b < 4; ++b)
        {
            if (b == 1)
                s->time = samples.getCurrentState()->time = early;

            render (blocks, *s, 1.0f, 64);

            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (s->output[(size_t) i], samples.advance (1)) << "block " << b << ", sample " << i;
        }
    }
}

TEST (ADSRMod, StateRoundTrip)
{
    ADSRMod a;
    a.attack->setPlainValue (250.0f);
    a.decay->setPlainValue (33.0f);
    a.sustain->setPlainValue (72.0f);
    a.release->setPlainValue (1200.0f);
    a.attackSlope->setNormalisedValue (0.2f, false, 0.0f);
    a.triggerLevel = 0.25f;

    juce::ValueTree saved ("mod0");
    a.saveState (saved);

    ADSRMod b;
    b.loadState (saved);
    juce::ValueTree again ("mod0");
    b.saveState (again);

    EXPECT_EQ (toBytes (saved), toBytes (again));
    EXPECT_EQ (b.triggerLevel.load(), 0.25f);
    EXPECT_NEAR (b.attackMs.load(), 250.0f, 0.01f);
    EXPECT_NEAR (b.sustainLevel.load(), 0.72f, 1.0e-5f);
}

TEST (ADSRMod, DefaultsSitWhereTheKnobsStart)
{
    ADSRMod env;
    EXPECT_NEAR (env.attack->getPlainValue(), 108.5f, 0.1f);
    EXPECT_NEAR (env.decay->getPlainValue(), 90.5f, 0.1f);
    EXPECT_EQ (env.sustain->getPlainValue(), 50.0f);
    EXPECT_NEAR (env.release->getPlainValue(), 500.0f, 0.01f);
    EXPECT_EQ (env.attackSlope->getValue(), 0.5f);
    EXPECT_EQ (env.getModType(), AutoMod::adsrType);
}

} // namespace ADSRModTestFile
