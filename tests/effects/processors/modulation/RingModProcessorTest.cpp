/*
 * Checks the ring modulator's parameter list, its output against its own carrier, the mix of its
 * optional sections, its state handling and its allocation-free audio path. Most tests work on a
 * prepared wrapper: `run` processes a buffer in place, while `process` returns a new one. Where a
 * modulator's buffer is compared with the audio, the test settles the effect first and then sends
 * one block by hand, so that buffer and block line up. State tests save from one instance, or
 * build a tree by hand, and wait for the load to finish before they read anything.
 */
#include "effects/processors/modulation/RingModProcessor.h"

#include "effects/processors/ModulationEffectTestSupport.h"
#include "framework/processor/CustomPlayHead.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using RingMod = PreparedEffect<RingModProcessor>;

    // The channel number shifts the phase, so left and right differ and swapped channels would
    // show. The signal is deterministic: a second call gives back the untouched input after the
    // first buffer was overwritten.
    juce::AudioBuffer<float> tone (int channels, int samples)
    {
        return makeSignal (channels, samples, [] (int c, int i) { return 0.4f * (float) std::sin (0.07 * i + c); });
    }
}

//==============================================================================
TEST (RingModProcessor, FactoryMakesItWithTwentyParametersAndItsSectionsOff)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (RingModProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "RingMod");
    ASSERT_EQ (p->params.size(), (int) RingModProcessor::numParameters);

    // Listed in index order. The loop compares name i with parameter i, so a reordering fails here
    // as well as a renaming.
    const char* names[] = { "intPlugEnabled", "Mix", "Freq", "Skew", "Phase", "Tear", "Tone",
                            "Flanger Enable", "Flanger Mix", "Flanger F", "Flanger Feedback",
                            "Chorus Enable", "Chorus Mix", "Chorus F", "Chorus Depth",
                            "Stereo Enable", "Stereo Mix", "Stereo Width", "Stereo Min", "Stereo Max" };

    for (int i = 0; i < RingModProcessor::numParameters; ++i)
        EXPECT_EQ (p->params[i]->getName (100), names[i]) << i;

    auto& r = *dynamic_cast<RingModProcessor*> (p.get());
    EXPECT_EQ (r.params[RingModProcessor::enableIndex]->getValueObject(), r.enabledParam.getValueObject());

    for (auto index : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex, RingModProcessor::stereoEnableIndex })
        EXPECT_EQ (r.params[index]->getPlainValue(), 0.0f) << index;

    // Depth and spread have no entry in the list above, so they are read from the flanger itself.
    EXPECT_NEAR (r.getFlanger().getDepthMs(), 0.697f, 1e-4f);
    EXPECT_NEAR (r.params[RingModProcessor::flangerFeedbackIndex]->getPlainValue(), 10.0f, 1e-4f);
    EXPECT_NEAR (r.getFlanger().getSpreadPercent(), 1.0f, 1e-4f);
    EXPECT_NEAR (r.params[RingModProcessor::chorusDepthIndex]->getPlainValue(), 66.0f, 1e-3f);
    EXPECT_TRUE (r.getChorus().isStereo());
    EXPECT_NEAR (r.params[RingModProcessor::stereoWidthIndex]->getPlainValue(), 0.5f, 1e-6f);

    // "Flanger F" counts in measures, and the flanger's LFO reads it so.
    MySharedData::getInstance()->playHead.setBpm (120.0f);
    const auto* flangerRate = r.params[RingModProcessor::flangerFreqIndex];
    EXPECT_EQ (flangerRate->getUnits(), "meas");
    // At 120 BPM with 4 beats a measure lasts 4 x 60 / 120 = 2 s, so a value of 0.25 measures
    // means a period of 0.5 s, or 2 Hz. The tempo has to be set first, since the rate is worked
    // out from the play head's position.
    EXPECT_NEAR (r.flangerLfo.getRate (MySharedData::getInstance()->playHead.getPosition()), CustomPlayHead::measuresToHz (flangerRate->getPlainValue(), 120.0, 4.0), 1e-6);
}

TEST (RingModProcessor, WithItsSectionsOffTheOutputIsTwiceTheInputTimesTheCarrier)
{
    for (const auto channels : { 2, 1 })
    {
        RingMod r;
        auto signal = tone (channels, 8192 + 512);
        // A view on the first 8192 samples of `signal`, not a copy. The last 512 samples stay raw
        // input for the block that is measured.
        juce::AudioBuffer<float> head (signal.getArrayOfWritePointers(), channels, 0, 8192);
        r.run (head);

        const auto in = tone (channels, 8192 + 512);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, 8192, 512);
        juce::MidiBuffer midi;
        // A single call for all 512 samples, so that the carrier buffer read below matches this
        // block index for index.
        r.processor.processBlock (block, midi);

        // An input of 0.2 with the carrier at 0.5 must give 2 x 0.2 x 0.5 = 0.2.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (block.getSample (c, i), 2.0f * in.getSample (c, 8192 + i) * r.processor.carrier.getChannel (c)[i]) << i;
    }
}

TEST (RingModProcessor, ASectionsMixIsAppliedOnce)
{
    // `dry` has its sections off, `full` keeps the flanger's default mix and `half` sets it to 50.
    // With dry 0.2 and full 0.4 the half output must be 0.3; a mix applied twice would give 0.75 x
    // 0.2 + 0.25 x 0.4 = 0.25.
    RingMod dry, full, half;

    for (auto* r : { &full, &half })
    {
        r->param (RingModProcessor::flangerEnableIndex).setPlainValue (1.0f);
        r->param (RingModProcessor::flangerFreqIndex).setPlainValue (0.1f);
    }

    half.param (RingModProcessor::flangerMixIndex).setPlainValue (50.0f);

    // Prepared again so that each section's mix starts where it is set.
    for (auto* r : { &dry, &full, &half })
        r->processor.prepareToPlay (48000.0, 512);

    const auto in = tone (2, 20000);
    const auto outDry = dry.process (in), outFull = full.process (in), outHalf = half.process (in);

    for (int c = 0; c < 2; ++c)
        for (int i = settledAt48k; i < in.getNumSamples(); ++i)
            ASSERT_NEAR (outHalf.getSample (c, i), 0.5f * outDry.getSample (c, i) + 0.5f * outFull.getSample (c, i), 1e-5f) << c << " " << i;
}

TEST (RingModProcessor, StateKeepsTheCarrierAndEachSectionsLFO)
{
    RingMod a, b;
    // Three different wave types, so that an LFO restored into the wrong section cannot pass
    // unnoticed.
    a.processor.carrier.generator->setWaveType (2);
    a.processor.flangerLfo.generator->setWaveType (3);
    a.processor.chorusLfo.generator->setWaveType (4);
    a.param (RingModProcessor::flangerEnableIndex).setPlainValue (1.0f);
    a.param (RingModProcessor::chorusDepthIndex).setPlainValue (40.0f);
    a.param (RingModProcessor::stereoWidthIndex).setPlainValue (0.8f);
    a.param (RingModProcessor::tearIndex).setPlainValue (5.0f);

    const auto chunk = chunkOf (a.processor);
    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The load may still be under way when setStateInformation returns, so nothing in `b` is
    // compared before this wait succeeds.
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_EQ (b.processor.carrier.generator->getWaveType(), 2);
    EXPECT_EQ (b.processor.flangerLfo.generator->getWaveType(), 3);
    EXPECT_EQ (b.processor.chorusLfo.generator->getWaveType(), 4);
    EXPECT_EQ (b.param (RingModProcessor::flangerEnableIndex).getPlainValue(), 1.0f);
    EXPECT_NEAR (b.param (RingModProcessor::chorusDepthIndex).getPlainValue(), 40.0f, 1e-3f);
    EXPECT_NEAR (b.param (RingModProcessor::stereoWidthIndex).getPlainValue(), 0.8f, 1e-5f);
    EXPECT_NEAR (b.param (RingModProcessor::tearIndex).getPlainValue(), 5.0f, 1e-4f);
}

TEST (RingModProcessor, TheCarrierTakesItsSettingsFromAStateAndSavesWhatElseItHeldAsItCame)
{
    RingMod a, b;
    a.processor.carrier.amp->setPlainValue (60.0f);
    a.processor.carrier.pitchOffset->setPlainValue (-5.0f);
    a.param (RingModProcessor::flangerFreqIndex).setPlainValue (0.25f);

    // A carrier state whose parts that are not the LFO's own differ from a new carrier's.
    const auto chunk = chunkOf (a.processor);
    auto root = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    auto carrierState = root.getChildWithName ("RingMod").getChildWithName ("LFO");
    auto volume = carrierState.getChildWithName ("outNode").getChildWithName ("Volume");
    // A missing child gives an invalid tree, and looking further into that gives another invalid
    // one, so this single check covers the whole path from the root.
    ASSERT_TRUE (volume.isValid());
    // Value trees are handles on shared data, so this edit lands in `root` and thus in the bytes
    // made from it.
    volume.setProperty ("value", -6.0, nullptr);
    const auto edited = bytesOf (root);

    b.processor.setStateInformation (edited.getData(), (int) edited.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));

    EXPECT_NEAR (b.processor.carrier.amp->getPlainValue(), 60.0f, 1e-4f);
    // The offset counts in semitones: 2^(-5/12) is about 0.749.
    EXPECT_NEAR (b.processor.carrier.getSyncRatio(), std::exp2 (-5.0f / 12.0f), 1e-5f);
    // Compared byte for byte, so the edited volume must come back and nothing else in the state
    // may be rewritten on the way.
    EXPECT_TRUE (chunkOf (b.processor) == edited);
}

TEST (RingModProcessor, AnOlderStatesSharedLFOChildGoesToBothSections)
{
    RingMod r;
    juce::ValueTree old ("RingMod");
    juce::ValueTree lfo ("WaveGenProcessor");
    WaveGenerator generator;
    generator.setWaveType (3);
    generator.saveState (lfo);
    old.addChild (lfo, -1, nullptr);

    // Called directly, because the hand-built tree holds just the one generator child and neither
    // section has a child of its own.
    r.processor.loadExtraState (old);
    ASSERT_TRUE (waitUntilLoaded (r.processor));

    EXPECT_EQ (r.processor.flangerLfo.generator->getWaveType(), 3);
    EXPECT_EQ (r.processor.chorusLfo.generator->getWaveType(), 3);
}

TEST (RingModProcessor, AudioPathNeverAllocatesWithEverySectionOn)
{
    // Without a working counter a result of zero would prove nothing, so the test is skipped and
    // not passed.
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    RingMod r (48000.0, 512);

    // The sections are off in a new processor, so their code would not be measured without this.
    for (auto index : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex, RingModProcessor::stereoEnableIndex })
        r.param (index).setPlainValue (1.0f);

    EXPECT_EQ (allocationsWhileProcessing (r.processor, 512, { 120.0, 90.0 }), 0u);
}
