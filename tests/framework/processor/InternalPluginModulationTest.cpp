// The block frame runs the processor's modulation: an envelope on the gain processor's "Gain",
// gated by the processor's input level, moves the parameter and lets go of it when disabled; an
// audio follower on the input drives the input volume sample by sample.

#include "framework/modulation/AudioMod.h"
#include "framework/modulation/SourceTestSupport.h"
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

TEST_F (InternalPluginModulation, AnAudioFollowerOnTheInputDrivesTheInputVolumePerSample)
{
    gainParam().setPlainValue (0.0f);
    auto* volume = &gain.inNode.volume;
    auto source = gain.getModForParam (AutoMod::audioFollowerType, volume);
    auto* follower = dynamic_cast<AudioMod*> (source.get());
    ASSERT_NE (follower, nullptr);
    follower->depth->setPlainValue (100.0f);

    // A steady input of 0.5 pushes the volume half its travel up: to the top, +6 dB.
    std::size_t allocations = 0;

    SourceTest::onAudioThread ([&]
    {
        run (0.5f, 10);
        AllocationCounter counter;
        run (0.5f, 40);
        allocations = counter.count();
    });

    EXPECT_TRUE (volume->getValueObject()->modOutputValid.load());
    EXPECT_NEAR (volume->getValueObject()->modOutput[100], 6.0f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (0, 479), 0.5f * std::pow (10.0f, 6.0f / 20.0f), 1.0e-3f);
    EXPECT_NEAR (follower->displayMax.load() - follower->displayMin.load(), 0.0f, 1.0e-6f);
    EXPECT_EQ (allocations, 0u);

    // Without its source the volume is its own again.
    follower->setEnabled (false);
    run (0.5f, 30);
    EXPECT_NEAR (buffer.getSample (0, 479), 0.5f, 1.0e-3f);
}
