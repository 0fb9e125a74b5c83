// The block frame runs the processor's modulation: an envelope on the gain processor's "Gain",
// gated by the processor's input level, moves the parameter and lets go of it when disabled.

#include "framework/processor/GainProcessor.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

namespace
{
    class InternalPluginModulation : public ::testing::Test
    {
    protected:
        InternalPluginModulation()
        {
            gain.loadDefaultPresetOnPrepare = false;
            gain.inEffectSlot = true;      // processors in effect slots run their own modulation
            gain.prepareToPlay (48000.0, 480);
            gainParam().setPlainValue (-100.0f);
        }

        MidiParam& gainParam()                                   { return *gain.params[0]; }

        void run (float input, int blocks = 1)
        {
            for (int i = 0; i < blocks; ++i)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, buffer.getNumSamples());

                gain.processBlock (buffer, midi);
            }
        }

        GainProcessor gain;
        juce::AudioBuffer<float> buffer { 2, 480 };
        juce::MidiBuffer midi;
    };
}

TEST_F (InternalPluginModulation, AnEnvelopeOnGainFollowsTheInputAndLetsGoWhenDisabled)
{
    auto* envelope = dynamic_cast<ADSRMod*> (gain.getModForParam (AutoMod::adsrType, &gainParam()).get());
    ASSERT_NE (envelope, nullptr);
    envelope->attack->setPlainValue (1.0f);
    envelope->sustain->setPlainValue (100.0f);

    run (0.0f, 4);
    EXPECT_NEAR (gainParam().getValueObject()->getPlainValue(), -100.0f, 1e-3f);

    run (0.9f, 20);     // above the envelope's trigger level of 0.5
    EXPECT_GT (gainParam().getValueObject()->getPlainValue(), 0.0f);

    envelope->setEnabled (false);
    run (0.9f, 2);
    EXPECT_NEAR (gainParam().getValueObject()->getPlainValue(), -100.0f, 1e-3f);
}

TEST_F (InternalPluginModulation, ModulatedBlocksDoNotAllocateOnTheAudioThread)
{
    // Steady state on a thread of its own, with a mapped controller and host automation.
    gain.getModForParam (AutoMod::adsrType, &gainParam());
    gain.mixParam.addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 21, 64), {}));
    midi.ensureSize (1024);
    auto blockIndex = 0;

    const auto blocks = [&]
    {
        for (int i = 0; i < 25; ++i, ++blockIndex)
        {
            fillDrivingMidi (midi, blockIndex, 21);
            gain.enabledParam.setValue (1.0f);
            gain.outNode.pan.setValue ((float) (blockIndex % 10) / 10.0f);
            run (0.9f);
        }
    };

    EXPECT_EQ (allocationsOnAudioThread (blocks), 0u);
}
