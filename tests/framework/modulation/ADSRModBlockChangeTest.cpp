// An envelope plays every change of its lengths, its sustain, their units and the tempo from the
// next block it renders, made from another thread with no message-loop turn.

#include <gtest/gtest.h>

#include "framework/modulation/ADSRMod.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    void render (ADSRMod& env, AutoMod::ModState& s, float gate, int numSamples)
    {
        s.inputLevel = gate;
        s.blockSize = numSamples;
        env.process (s);
    }

    /** Makes a change on a thread of its own, as a host's automation thread would. */
    void changeElsewhere (const std::function<void()>& change)
    {
        std::thread t (change);
        t.join();
    }

    struct Lengths
    {
        float attack, decay, release, sustain;
    };

    Lengths lengthsOf (const ADSRMod& env)
    {
        return { env.attackMs.load(), env.decayMs.load(), env.releaseMs.load(), env.sustainLevel.load() };
    }

    /** 100 / 200 / 300 ms and 50 % at 120 BPM in 4/4, one millisecond per sample. */
    void setStartingLengths (ADSRMod& env)
    {
        env.setSampleRate (1000);
        env.setTransport (120.0, 4);
        env.attack->setPlainValue (100.0f);
        env.decay->setPlainValue (200.0f);
        env.release->setPlainValue (300.0f);
        env.sustain->setPlainValue (50.0f);
    }

    /** A change made on another thread, and the lengths the next block plays after it. */
    struct ChangeCase
    {
        const char* what;
        std::function<void (ADSRMod&)> change;
        Lengths expected;     // from the starting lengths
    };
}

TEST (ADSRModBlockChange, EveryChangeIsPlayedFromTheNextBlock)
{
    const ChangeCase cases[] = {
        { "attack",            [] (ADSRMod& e) { e.attack->setPlainValue (40.0f); },   { 40.0f, 200.0f, 300.0f, 0.5f } },
        { "decay",             [] (ADSRMod& e) { e.decay->setPlainValue (25.0f); },    { 100.0f, 25.0f, 300.0f, 0.5f } },
        { "release",           [] (ADSRMod& e) { e.release->setPlainValue (900.0f); }, { 100.0f, 200.0f, 900.0f, 0.5f } },
        { "sustain",           [] (ADSRMod& e) { e.sustain->setPlainValue (20.0f); },  { 100.0f, 200.0f, 300.0f, 0.2f } },
        { "tempo, ms lengths", [] (ADSRMod& e) { e.setTransport (60.0, 4); },          { 100.0f, 200.0f, 300.0f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        ADSRMod env;
        setStartingLengths (env);

        AutoMod::ModState::Ptr s = new AutoMod::ModState();
        env.addState (s.get());

        for (int b = 0; b < 5; ++b)
            render (env, *s, 1.0f, 8);      // into the attack, nothing changing

        changeElsewhere ([&] { c.change (env); });
        render (env, *s, 1.0f, 8);

        // Knob values pass through their proportions: a length lands within a few ulps of its ms.
        const auto got = lengthsOf (env);
        EXPECT_NEAR (got.attack, c.expected.attack, 1.0e-3f) << c.what;
        EXPECT_NEAR (got.decay, c.expected.decay, 1.0e-3f) << c.what;
        EXPECT_NEAR (got.release, c.expected.release, 1.0e-3f) << c.what;
        EXPECT_NEAR (got.sustain, c.expected.sustain, 1.0e-6f) << c.what;

        // The block itself played the new shape: its last value is the level the shape gives now.
        EXPECT_EQ (s->output[7], env.getLevel (*s)) << c.what;
    }
}

TEST (ADSRModBlockChange, LengthsInMeasuresFollowTheTempoFromTheNextBlock)
{
    ADSRMod env;
    env.setSampleRate (1000);
    env.attack->setQIndex (3);              // beat units ("meas")
    env.attack->setPlainValue (0.25f);
    env.setTransport (120.0, 4);
    env.parametersChanged();

    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    env.addState (s.get());

    struct Step { double bpm; double barLength; float attackMs; };

    for (const auto& step : { Step { 120.0, 4.0, 500.0f }, Step { 60.0, 4.0, 1000.0f },
                              Step { 60.0, 3.0, 750.0f }, Step { 120.0, 4.0, 500.0f } })
    {
        // As a modulation pass hands each block its transport.
        env.setTransport (step.bpm, 4);
        env.setPosition (0.0, step.barLength);
        render (env, *s, 1.0f, 4);
        EXPECT_NEAR (env.attackMs.load(), step.attackMs, 1.0e-3f) << step.bpm << " BPM, bar " << step.barLength;
    }
}

TEST (ADSRModBlockChange, UnitsChangedOnTheEditingThreadCountFromTheNextBlock)
{
    ADSRMod env;
    env.setSampleRate (1000);
    env.sustain->setPlainValue (50.0f);

    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    env.addState (s.get());
    render (env, *s, 1.0f, 4);
    ASSERT_EQ (env.sustainLevel.load(), 0.5f);

    // The same plain value read in other units: the inputs the block sees are unchanged but for
    // the units, which the editing thread re-reads.
    env.sustain->setUnits ("dB");
    env.sustain->setValueRange (-100.0f, 0.0f);
    env.sustain->setRange (-100.0f, 0.0f);
    env.sustain->setPlainValue (-6.0f);
    env.parametersChanged();
    render (env, *s, 1.0f, 4);
    EXPECT_NEAR (env.sustainLevel.load(), 0.501187f, 1.0e-5f);

    // Back to the first value in dB units, changed from another thread with no editing-thread turn.
    changeElsewhere ([&] { env.sustain->setPlainValue (0.0f); });
    render (env, *s, 1.0f, 4);
    EXPECT_EQ (env.sustainLevel.load(), 1.0f);
}

// Voices render an envelope's states one after another in each of the processor's blocks, which
// are numbered (0 for a voice rendered on its own). Whatever changed since the last block, every
// voice of the next block plays it: the first voice and the last alike.
TEST (ADSRModBlockChange, EveryVoiceOfTheNextBlockPlaysAChange)
{
    const ChangeCase cases[] = {
        { "attack",  [] (ADSRMod& e) { e.attack->setPlainValue (40.0f); },  { 40.0f, 200.0f, 300.0f, 0.5f } },
        { "sustain", [] (ADSRMod& e) { e.sustain->setPlainValue (20.0f); }, { 100.0f, 200.0f, 300.0f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        for (const std::uint64_t firstBlock : { std::uint64_t (0), std::uint64_t (7) })
        {
            SCOPED_TRACE (juce::String (c.what) + (firstBlock == 0 ? ", voices on their own" : ", numbered blocks"));

            ADSRMod env;
            setStartingLengths (env);

            std::vector<AutoMod::ModState::Ptr> voices;

            for (int v = 0; v < 3; ++v)
                env.addState (voices.emplace_back (new AutoMod::ModState()).get());

            auto renderBlock = [&] (int b)
            {
                const auto block = firstBlock == 0 ? firstBlock : firstBlock + (std::uint64_t) b;

                for (auto& s : voices)
                {
                    s->inputLevel = 1.0f;
                    s->blockSize = 200;
                    env.processVoice (*s, block);
                }
            };

            // Two blocks into the sustain, then the change from another thread.
            renderBlock (0);
            renderBlock (1);
            changeElsewhere ([&] { c.change (env); });
            renderBlock (2);

            const auto got = lengthsOf (env);
            EXPECT_NEAR (got.attack, c.expected.attack, 1.0e-3f);
            EXPECT_NEAR (got.sustain, c.expected.sustain, 1.0e-6f);

            for (const auto& s : voices)
            {
                ASSERT_EQ (s->stage, ADSRMod::sustainStage);
                EXPECT_EQ (s->getLastOutput(), got.sustain);
            }
        }
    }
}

// A slope plays its host value: an inverted one bends its stage the other way.
TEST (ADSRModBlockChange, AnAttackBendsByItsSlopesHostValue)
{
    for (const auto inverted : { false, true })
    {
        ADSRMod env;
        setStartingLengths (env);
        env.attackSlope->setPlainValue (60.0f);
        env.attackSlope->setInverted (inverted);

        AutoMod::ModState::Ptr s = new AutoMod::ModState();
        env.addState (s.get());
        render (env, *s, 1.0f, 8);

        // One millisecond per sample from the gate's opening, into a 100 ms attack.
        const auto bend = 1.0f - env.attackSlope->getValue();

        for (int i = 0; i < 8; ++i)
        {
            const auto u = (float) (i + 1) / 100.0f;
            EXPECT_FLOAT_EQ (s->output[(size_t) i], u * u + 2.0f * bend * (u - u * u)) << "inverted " << inverted << ", sample " << i;
        }
    }
}
