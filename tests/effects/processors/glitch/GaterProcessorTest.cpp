/*
 * Drives a sixteenth-step chance gate with a scripted transport and checks when it opens, closes
 * or holds. A test sets step probabilities, places the transport and pushes blocks of constant
 * level through processInternal; it then reads the envelope's stage and the sequence's current
 * step, or measures the output. Decisions depend on the step at the transport's position, so the
 * position has to be set before a block is processed. Further tests cover the factory defaults,
 * the saved state and allocation on the audio thread.
 */
#include "effects/processors/glitch/GaterProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace GaterProcessorTestFile
{
namespace
{
    using P = GaterProcessor;

    constexpr double rate = 48000.0;
    // A beat lasts 24000 samples at this tempo, and a quarter of it is 6000.
    constexpr int sixteenth = 6000;      // 120 BPM at 48 kHz
    constexpr int blockLength = 1500;    // four blocks a step

    /** A prepared gate on a scripted transport from position 0 (short attack and release), its
        own processing driven block by block.
    */
    struct Gate
    {
        explicit Gate (int block = blockLength) : head (rate), blockSize (block)
        {
            // Cleared ahead of prepareToPlay, because a preset loaded there could replace the
            // values the tests rely on.
            gate.loadDefaultPresetOnPrepare = false;
            gate.prepareToPlay (rate, block);
            gate.params[P::attackIndex]->setPlainValue (1.0f);
            gate.params[P::releaseIndex]->setPlainValue (5.0f);
            head.moveTo (0);
        }

        void setAll (float probability)
        {
            for (int k = 0; k < ChanceSequence::numSteps; ++k)
                gate.sequence.setStep (k, probability);
        }

        /** One block of a constant 0.5 at the transport's position; the transport then moves on
            by the block unless it is stopped.
        */
        juce::AudioBuffer<float> block (bool moveOn = true)
        {
            // With a constant input, the output divided by 0.5 is directly the gain of the gate.
            auto b = makeSignal (2, blockSize, [] (int, int) { return 0.5f; });
            juce::MidiBuffer midi;
            gate.processInternal (b, midi);

            if (moveOn)
                head.advance (blockSize);

            return b;
        }

        int stage() const                                        { return gate.envelope->getCurrentState()->stage; }
        // A gate in its release stage counts as closed even while it is still fading. Decay needs
        // no mention, since this envelope runs with hasDecay off.
        bool open() const                                        { return stage() == ADSRMod::attackStage || stage() == ADSRMod::sustainStage; }

        ScriptedPlayHead head;
        int blockSize;
        P gate;
    };
}

//==============================================================================
TEST (GaterProcessor, FactoryMakesItWithTheEnvelopesAttackAndRelease)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (P::typeId));
    ASSERT_NE (p, nullptr);
    auto& gate = dynamic_cast<P&> (*p);

    EXPECT_EQ (gate.getName(), "Chance Gate");
    ASSERT_EQ (gate.params.size(), (int) P::numParameters);
    EXPECT_EQ (gate.params[P::attackIndex]->getName (100), "Attack");
    EXPECT_EQ (gate.params[P::releaseIndex]->getName (100), "Release");
    // Comparing value objects rather than values shows that the parameter and the envelope share
    // one value, so neither can drift from the other.
    EXPECT_EQ (gate.params[P::attackIndex]->getValueObject(), gate.envelope->attack->getValueObject());
    EXPECT_EQ (gate.params[P::releaseIndex]->getValueObject(), gate.envelope->release->getValueObject());
    EXPECT_FALSE (gate.envelope->hasDecay.load());
    EXPECT_EQ (gate.mixParam.getNormalisedValue(), 1.0f);
    EXPECT_EQ (gate.sequence.primaryColour, juce::Colours::darkblue);
    EXPECT_EQ (gate.sequence.secondaryColour, juce::Colours::orange);
    EXPECT_EQ (gate.sequence.currentStep.load(), -1);

    for (int k = 0; k < ChanceSequence::numSteps; ++k)
        EXPECT_EQ (gate.sequence.getStep (k), 0.0f);
}

TEST (GaterProcessor, StepsAreSixteenthsOfAFourQuarterCycle)
{
    struct Case { double ppq; int step; };

    // The position is multiplied by 4, truncated toward zero and reduced by 16 with the sign kept.
    // So 4.5 gives 18 and then 2, -0.2 gives -0.8 and then 0, and -4.3 gives -17 and then -1. The
    // 1.0e12 case has a step count beyond 32 bits, and NaN has to fall back to 0.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.2499, 0 }, Case { 0.25, 1 }, Case { 3.99, 15 }, Case { 4.0, 0 },
                           Case { 4.5, 2 }, Case { -0.2, 0 }, Case { -0.25, -1 }, Case { -4.3, -1 },
                           Case { 1.0e12 + 0.5, 2 }, Case { std::nan (""), 0 } })
        EXPECT_EQ (P::stepAt (c.ppq), c.step) << c.ppq;
}

TEST (GaterProcessor, PlaybackFromZeroTakesItsFirstDecisionAtStepOne)
{
    Gate g;
    g.setAll (1.0f);

    // Four blocks cover samples 0 to 5999, all inside step 0. Every probability is 1, so a
    // decision taken here would show up as an open gate.
    for (int b = 0; b < sixteenth / blockLength; ++b)
    {
        g.block();
        EXPECT_EQ (g.stage(), ADSRMod::idle) << "step 0 is not decided";
        EXPECT_EQ (g.gate.sequence.currentStep.load(), -1);
    }

    g.block();
    EXPECT_EQ (g.gate.sequence.currentStep.load(), 1);
    EXPECT_TRUE (g.open());
}

TEST (GaterProcessor, AStoppedTransportTakesNoDecisions)
{
    Gate g;
    g.setAll (1.0f);
    // Position 18100 lies 100 samples inside step 3, so a decision does not need a block that
    // begins exactly on a step boundary.
    g.head.moveTo (3 * sixteenth + 100);
    g.block (false);
    ASSERT_EQ (g.gate.sequence.currentStep.load(), 3);

    // Everything closes from now on: a decision would release the gate.
    g.setAll (0.0f);
    g.head.setPlaying (false);

    for (int b = 0; b < 40; ++b)
        g.block (false);

    // The gate keeps the result of its last decision: it stays in sustain instead of falling back
    // to idle.
    EXPECT_EQ (g.stage(), ADSRMod::sustainStage);
    EXPECT_NEAR (g.gate.gateNode.volume.getNormalisedValue(), g.gate.envelope->sustainLevel.load(), 1e-6f);
}

TEST (GaterProcessor, ProbabilitiesOneAndZeroAlwaysOpenAndClose)
{
    // Several gates: their random sources are seeded differently, the outcome is the same.
    for (int run = 0; run < 4; ++run)
    {
        Gate g;

        // Steps 0, 3, 6, 9, 12 and 15 open. Steps 15 and 0 are neighbours across the wrap, so the
        // pattern also holds two opening steps in a row.
        for (int k = 0; k < ChanceSequence::numSteps; ++k)
            g.gate.sequence.setStep (k, k % 3 == 0 ? 1.0f : 0.0f);

        g.gate.sequence.random.setSeed (run * 7919 + 13);

        // 3 x 16 x 4 = 192 blocks, which is three full cycles.
        for (int b = 0; b < 3 * 16 * (sixteenth / blockLength); ++b)
        {
            const auto startsStep = (b * blockLength) % sixteenth == 0;
            const auto step = (b * blockLength / sixteenth) % 16;
            g.block();

            // The first block is left out because playback from zero takes no decision at step 0.
            // From the second cycle on, step 0 is checked like the others.
            if (startsStep && b > 0)
            {
                EXPECT_EQ (g.open(), step % 3 == 0) << "run " << run << ", step " << step;

                if (step % 3 == 0)
                    EXPECT_EQ (g.gate.sequence.currentStep.load(), step);
            }
        }
    }
}

TEST (GaterProcessor, ANegativePositionReleasesTheGate)
{
    Gate g;
    // A long release keeps the envelope in its release stage through the next block; with the
    // fixture's short one it might already be idle.
    g.gate.params[P::releaseIndex]->setPlainValue (500.0f);
    g.setAll (1.0f);
    g.head.moveTo (5 * sixteenth);
    g.block (false);
    ASSERT_TRUE (g.open());

    // Pre-roll: 1.5 sixteenths before 0 gives step -1, whose probability reads as 0.
    g.head.moveTo (-9000);
    g.block (false);
    EXPECT_EQ (g.stage(), ADSRMod::releaseStage);
    // The closing decision leaves currentStep at the step that last opened the gate.
    EXPECT_EQ (g.gate.sequence.currentStep.load(), 5);
}

TEST (GaterProcessor, AClosedGateSettlesAtTheBottomOfTheStripsRange)
{
    Gate g (512);
    g.setAll (0.0f);
    juce::AudioBuffer<float> out;

    // 200 blocks of 512 are 102400 samples, a little over one cycle of 96000, so every step has
    // been passed once.
    for (int b = 0; b < 200; ++b)
        out = g.block();

    // The level below is 0.5 x 0.0001 = 0.00005. Its tolerance is one percent of that, so a fully
    // silent output would fail.
    EXPECT_EQ (g.gate.gateNode.volume.getNormalisedValue(), 0.0f);

    // -80 dB: the strip's floor, not silence.
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (out.getSample (c, 511), 0.5f * 1.0e-4f, 0.5e-6f) << c;
}

TEST (GaterProcessor, MixIsHeldAtFullyWet)
{
    Gate g;
    g.gate.mixParam.setNormalisedValue (0.3f, false, 0.0f);
    g.block();
    EXPECT_EQ (g.gate.mixParam.getNormalisedValue(), 1.0f);
}

TEST (GaterProcessor, MissingStepProbabilitiesReadAsZero)
{
    P gate;
    // Step 3 starts at 1 so that the 0 expected after loading can only come from the load itself.
    gate.sequence.setStep (3, 1.0f);

    juce::ValueTree state ("state");

    for (int k = 0; k < ChanceSequence::numSteps; ++k)
        if (k != 3)
            state.setProperty ("prob" + juce::String (k), 0.25 + k * 0.01, nullptr);

    gate.loadExtraState (state);
    EXPECT_EQ (gate.sequence.getStep (3), 0.0f);
    EXPECT_FLOAT_EQ (gate.sequence.getStep (4), 0.29f);

    juce::ValueTree saved ("state");
    gate.saveExtraState (saved);
    EXPECT_EQ (saved.getNumProperties(), ChanceSequence::numSteps);
    // A step of probability 0 is still written, and as a double, so a saved state holds all the
    // steps.
    EXPECT_TRUE (saved["prob3"].isDouble());
    EXPECT_EQ ((double) saved["prob3"], 0.0);
}

TEST (GaterProcessor, StateRoundTripsByteForByte)
{
    PreparedEffect<P> a, b;
    a.param (P::attackIndex).setPlainValue (40.0f);
    a.param (P::releaseIndex).setPlainValue (250.0f);

    for (int k = 0; k < ChanceSequence::numSteps; ++k)
        a.processor.sequence.setStep (k, (float) k / 15.0f);

    const auto chunk = chunkOf (a.processor);
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The load may finish after setStateInformation returns, so b is read only once the wait
    // succeeds.
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_FLOAT_EQ (b.processor.sequence.getStep (15), 1.0f);
    EXPECT_NEAR (b.processor.envelope->release->getPlainValue(), 250.0f, 1e-2f);
    EXPECT_EQ (chunkOf (b.processor), chunk);
}

TEST (GaterProcessor, ProcessesEveryBlockLengthWithoutAllocating)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    PreparedEffect<P> g (rate, 256);
    ScriptedPlayHead head (rate);
    head.moveTo (0);

    for (int k = 0; k < ChanceSequence::numSteps; ++k)
        g.processor.sequence.setStep (k, 0.5f);

    std::size_t allocations = 1;

    auto input = makeSignal (2, 1024, [] (int c, int i) { return 0.25f * (float) std::sin (0.01 * i + c); });
    juce::MidiBuffer midi;

    allocations = allocationsOnAudioThread ([&] { g.processor.processBlock (input, midi); }, [&]
    {
        for (int i = 0; i < 400; ++i)
        {
            // Lengths run 1, 38, 75 and so on, wrapping at 1024: i = 27 gives 1000 and i = 28
            // gives 13. Since 37 and 1024 share no factor, the 400 lengths all differ, and many
            // exceed the prepared 256.
            const auto n = 1 + (i * 37) % 1024;
            // Every fifth block is mono. The view refers to input's own samples, so each block
            // processes what earlier blocks left there.
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), i % 5 == 0 ? 1 : 2, 0, n);
            g.processor.processBlock (view, midi);
            head.advance (n);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace GaterProcessorTestFile
