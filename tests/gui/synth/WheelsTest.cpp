#include "gui/MouseDriver.h"
#include "gui/synth/PitchWheel.h"
#include "gui/synth/SynthEditorFixture.h"

namespace
{
    using Wheels = SynthEditorFixture;
}

TEST (PitchWheelPosition, TheCentreIsTheWheelsCentre)
{
    EXPECT_EQ (PitchWheel::wheelPosition (0.5f), 8192);
    EXPECT_EQ (PitchWheel::wheelPosition (0.0f), 0);
    EXPECT_EQ (PitchWheel::wheelPosition (1.0f), 16383);
}

TEST_F (Wheels, ThePitchWheelSpringsBackAndTheSynthesiserTakesItsMessagesOnTheAudioThread)
{
    for (const bool mpe : { false, true })
    {
        SCOPED_TRACE (mpe ? "MPE" : "legacy");
        synth->setMPEMode (mpe);

        auto* bend = synth->params[MorvelAP::pitchBendIndex];
        PitchWheel wheel ("Pitch", bend, synth.get());
        wheel.setSize (30, 137);
        MouseDriver mouse (wheel, { 10, 10 }, { 100, 200 });

        EXPECT_FALSE (wheel.isSpringing());

        // Up to full deflection and let go.
        mouse.press ({ 15.0f, 68.0f });
        mouse.drag ({ 15.0f, 0.0f });
        mouse.release ({ 15.0f, 0.0f });
        EXPECT_FLOAT_EQ (bend->getNormalisedValue(), 1.0f);
        ASSERT_TRUE (wheel.isSpringing());
        EXPECT_EQ (wheel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

        // A load the message loop started meanwhile must end first: a loading synthesiser takes
        // no queued input (it plays nothing).
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! synth->isLoading(); }, 5000));

        int ticks = 0;
        const auto perTick = mpe ? 1 : 16;

        while (wheel.isSpringing() && ticks < 100)
        {
            const auto pending = synth->getNumPendingEditorMidi();
            wheel.timerCallback();
            ++ticks;
            EXPECT_EQ (synth->getNumPendingEditorMidi() - pending, perTick);

            // The synthesiser takes them at its next block, on the audio thread.
            playBlock();
            EXPECT_EQ (synth->getNumPendingEditorMidi(), 0);
        }

        EXPECT_GE (ticks, 13);
        EXPECT_LE (ticks, 15);
        EXPECT_FLOAT_EQ (bend->getPlainValue(), 0.0f);
        EXPECT_FLOAT_EQ (bend->getNormalisedValue(), 0.5f);   // the centre, 8192: no residual bend
    }
}
