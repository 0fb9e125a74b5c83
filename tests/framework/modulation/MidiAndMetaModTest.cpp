/*
 * Checks two sources that turn a present value straight into output: one maps the state's input
 * level through a curve, the other writes its knob's value. expectBlock is the common step, which
 * renders a block and compares each of its samples. Much of the work concerns held notes, where a
 * value is kept from block to block. These cases change the curve, the source or the state's
 * output in between, and the next block must still be right from its first sample to its last.
 * Round trips through saved trees cover both sources.
 */
#include <gtest/gtest.h>

#include "core/dsp/RenderCaches.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/MetaMod.h"
#include "framework/modulation/MidiMod.h"
#include "framework/modulation/ModulationTestSources.h"

#include <functional>

namespace MidiAndMetaModTestFile
{
namespace
{
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    CurvePoint point (float x, float y)
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        return p;
    }

    /** Renders a block of a state and checks every sample equals `expected`. */
    void expectBlock (AutoMod& source, AutoMod::ModState& s, int numSamples, float expected)
    {
        s.blockSize = numSamples;
        source.process (s);
        // The size is checked before the loop indexes the output. A failing ASSERT leaves this
        // helper only, and the calling test goes on.
        ASSERT_GE ((int) s.output.size(), numSamples);

        for (int i = 0; i < numSamples; ++i)
            ASSERT_NEAR (s.output[(size_t) i], expected, 1.0e-6f) << i;
    }
}

TEST (MidiMod, IdentityCurvePassesTheInputThrough)
{
    MidiMod velocity (MidiMod::velocity);
    AutoMod::ModState::Ptr s = new AutoMod::ModState();
    // The state is registered so that the source can show it, and the cursor checked at the end
    // moves only for such a state.
    velocity.addState (s.get());

    for (const float v : { 0.0f, 0.3f, 0.77f, 1.0f })
    {
        s->inputLevel = v;
        expectBlock (velocity, *s, 32, v);
    }

    EXPECT_EQ (velocity.curve.getLastPosition(), 1.0f);      // a display state moves the cursor
    EXPECT_EQ (velocity.getModType(), AutoMod::midiSourceType);
}

TEST (MidiMod, FlatCurveGivesAConstantForEveryNote)
{
    MidiMod pressure (MidiMod::aftertouch);
    // Both ends lie at 0.6, so the input level should make no difference.
    pressure.curve.setPoints ({ point (0.0f, 0.6f), point (1.0f, 0.6f) });

    AutoMod::ModState s;

    for (const float v : { 0.1f, 0.9f })
    {
        s.inputLevel = v;
        expectBlock (pressure, s, 16, 0.6f);
    }

    pressure.setEnabled (false);
    // The curve can only give 0.6, so a sample still at -1 proves that nothing was written.
    // Filling the output by hand also makes sure there is a sample to read.
    s.output.assign (4, -1.0f);
    s.blockSize = 4;
    pressure.process (s);
    EXPECT_EQ (s.output[0], -1.0f);      // a disabled MIDI source renders nothing
}

TEST (MidiMod, AHeldInputHearsEveryCurveEditAndEveryOtherSourceOnItsState)
{
    // A held note's level stays from block to block, and the value is kept meanwhile: an edit of
    // the points, a load of a curve, or another source taking the state must still be heard at
    // the next block.
    MidiMod velocity (MidiMod::velocity);
    AutoMod::ModState s;
    s.inputLevel = 0.5f;
    expectBlock (velocity, s, 16, 0.5f);
    // The same level a second time is the case where the kept value can serve, so the edits below
    // meet a state that already holds one.
    expectBlock (velocity, s, 16, 0.5f);

    velocity.curve.setPoints ({ point (0.0f, 0.2f), point (1.0f, 0.2f) });
    expectBlock (velocity, s, 16, 0.2f);

    // The line now runs from (0, 0.2) to (1, 1), which gives 0.6 at an input of 0.5.
    velocity.curve.setPoint (1, point (1.0f, 1.0f));
    expectBlock (velocity, s, 16, 0.6f);

    juce::ValueTree saved ("midiMod0");
    MidiMod flat (MidiMod::velocity);
    flat.curve.setPoints ({ point (0.0f, 0.9f), point (1.0f, 0.9f) });
    flat.saveState (saved);
    // This time the curve changes through a load and not through its own setters.
    velocity.loadState (saved);
    expectBlock (velocity, s, 16, 0.9f);

    MidiMod other (MidiMod::aftertouch);
    other.curve.setPoints ({ point (0.0f, 0.3f), point (1.0f, 0.3f) });
    expectBlock (other, s, 16, 0.3f);            // a fresh source on a state another source kept a value in

    s.inputLevel = 0.25f;
    // The loaded curve is flat, so the new level does not matter. The 0.3 that the other source
    // left in the state must be gone.
    expectBlock (velocity, s, 16, 0.9f);
    velocity.curve.setPoints ({ point (0.0f, 0.0f), point (1.0f, 1.0f) });
    // The level is still 0.25, so only the curve edit can turn 0.9 into 0.25.
    expectBlock (velocity, s, 16, 0.25f);
}

TEST (MidiMod, AHeldValueIsWrittenWholeAgainAfterAnythingElseWroteItsState)
{
    // A held note's block is not written again while it would not change: whatever else moves
    // the state's output in between must still leave a whole block of the value.
    struct Case
    {
        const char* what;
        // Run on the state between two stretches of held blocks, to disturb it or leave it alone.
        std::function<void (AutoMod::ModState&)> meanwhile;
        int nextBlockSize;
    };

    const Case cases[] = {
        { "nothing",                            [] (AutoMod::ModState&) {}, 16 },
        { "a longer block",                     [] (AutoMod::ModState&) {}, 40 },
        { "a shorter block",                    [] (AutoMod::ModState&) {}, 8 },
        { "its last value set",                 [] (AutoMod::ModState& s) { s.setLastOutput (0.9f); }, 16 },
        { "another source's samples",           [] (AutoMod::ModState& s)
                                                {
                                                    // Writes -0.3 over all 16 samples while the input
                                                    // level stays at 0.5, so the level gives no hint
                                                    // that the output has changed.
                                                    ConstantMod other (AutoMod::lfoType, -0.3f);
                                                    s.blockSize = 16;
                                                    other.process (s);
                                                }, 16 },
        { "an envelope's attack on the state",  [] (AutoMod::ModState& s)
                                                {
                                                    ADSRMod env;
                                                    env.setSampleRate (1000);
                                                    s.inputLevel = 1.0f;
                                                    s.blockSize = 16;
                                                    env.process (s);
                                                    // Back to the held level: the source meets the same
                                                    // input as before, yet the output now holds the
                                                    // envelope's samples.
                                                    s.inputLevel = 0.5f;
                                                }, 16 },
    };

    // The results must be the same with the render caches on and off, so each case runs both ways.
    for (const bool caches : { true, false })
    {
        const RenderCaches::ScopedSetting setting (caches);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            MidiMod velocity (MidiMod::velocity);
            AutoMod::ModState s;
            s.inputLevel = 0.5f;
            expectBlock (velocity, s, 16, 0.5f);
            // The first block works the value out. The second, at an unchanged level, is the one
            // that may leave the output alone.
            expectBlock (velocity, s, 16, 0.5f);

            c.meanwhile (s);
            // After 16 samples a block of 40 needs another 24 that were not part of the held
            // block, so keeping the old output would not be enough. The second call checks that
            // the value then holds at the new size.
            expectBlock (velocity, s, c.nextBlockSize, 0.5f);
            expectBlock (velocity, s, c.nextBlockSize, 0.5f);

            s.inputLevel = 0.75f;              // a new pressure, a new value: the whole block moves
            expectBlock (velocity, s, c.nextBlockSize, 0.75f);
        }
    }
}

TEST (MidiMod, StateRoundTripKeepsTypeAndCurve)
{
    MidiMod a (MidiMod::mpeY);
    a.curve.setPoints ({ point (0.0f, 1.0f), point (0.4f, 0.2f), point (1.0f, 0.0f) });

    juce::ValueTree saved ("midiMod3");
    a.saveState (saved);

    // Built with another type than the saved source, so the type checked below has to come from
    // the tree.
    MidiMod b (MidiMod::velocity);
    b.loadState (saved);
    juce::ValueTree again ("midiMod3");
    b.saveState (again);

    EXPECT_EQ (b.getMidiType(), MidiMod::mpeY);
    EXPECT_EQ (b.curve.getPoints(), a.curve.getPoints());
    EXPECT_EQ (toBytes (saved), toBytes (again));
}

TEST (MetaMod, OutputsItsKnobEvenWhenDisabled)
{
    // The knob's percentage is divided by 100, so -100 gives -1. The disabled case still gives
    // 0.25, unlike the MIDI source above, which writes nothing when disabled.
    const struct { float percent; float out; bool enabled; } cases[] = {
        { 50.0f, 0.5f, true }, { -100.0f, -1.0f, true }, { 100.0f, 1.0f, true }, { 25.0f, 0.25f, false },
    };

    for (const auto& c : cases)
    {
        MetaMod knob;
        knob.setEnabled (c.enabled);
        knob.meta->setPlainValue (c.percent);

        AutoMod::ModState s;
        expectBlock (knob, s, 64, c.out);
    }
}

TEST (MetaMod, KnobValueRoundTripsWithTheSource)
{
    MetaMod a;
    a.meta->setPlainValue (-37.0f);
    EXPECT_TRUE (a.meta->acceptsBlockModulation);

    juce::ValueTree saved ("metaMod0");
    a.saveState (saved);

    MetaMod b;
    b.loadState (saved);
    EXPECT_NEAR (b.meta->getPlainValue(), -37.0f, 1.0e-3f);

    MetaMod c;
    // Set by hand first, so a load that reset the knob for want of a saved value would be noticed.
    c.meta->setPlainValue (12.0f);
    c.loadState (juce::ValueTree ("metaMod0"));      // nothing saved: the knob stays
    EXPECT_NEAR (c.meta->getPlainValue(), 12.0f, 1.0e-3f);
}

} // namespace MidiAndMetaModTestFile
