/*
 * Checks a sequenced glitch effect that records the running bar and, on steps chosen by
 * probability, replays audio from one bar earlier over the dry signal. Most audio tests run a
 * known input through the fixture and subtract it from the output, which leaves the replay alone
 * to be compared by sample index or level. The fixture's run moves the transport after each block,
 * because step decisions and recording follow its position. Other tests cover the parameters
 * shared with the inner filter, its LFO and the envelope, the saved state, odd tempos and
 * allocation.
 */
#include "effects/processors/glitch/GlitchProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace GlitchProcessorTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int bar = 96000;          // 120 BPM in 4/4
    // 96000 / 16 = 6000 samples.
    constexpr int step = bar / 16;

    /** A prepared glitch machine on a scripted transport, its envelope gate open. */
    struct Glitch
    {
        explicit Glitch (int block = 512) : head (rate), blockSize (block)
        {
            processor.loadDefaultPresetOnPrepare = false;
            // Parameters have to be registered before param() can index them.
            processor.registerParameters();
            processor.setPlayHead (&head);
            processor.prepareToPlay (rate, block);
            // Keeps the envelope from shaping the replay, so that its samples can be compared with
            // the input. The steady-state allocation test switches the gate on again.
            processor.envelope->gateEnabled = false;
        }

        // Runs before the members are destroyed, so the processor lets go of the play head while
        // both still exist.
        ~Glitch()                                                { processor.setPlayHead (nullptr); }

        MidiParam& param (int index)                             { return *processor.params[index]; }

        /** Takes the filter out of the glitched path, so the replay's samples can be read as they are. */
        void bypassFilter()                                      { param (GlitchProcessor::firstFilterIndex).setPlainValue (0.0f); }

        /** Runs input through processInternal in blocks on the test's audio thread, moving the transport. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
        {
            // A copy, because the blocks are processed in place and the caller still needs the
            // untouched input to subtract.
            juce::AudioBuffer<float> output (input);
            juce::MidiBuffer midi;

            runOnAudioThread ([&]
            {
                for (int start = 0; start < input.getNumSamples(); start += blockSize)
                {
                    // The last block is shorter when the length is not a multiple of blockSize.
                    // The transport then moves by that shorter length, which keeps it level with
                    // the samples processed.
                    const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
                    juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
                    processor.processInternal (view, midi);
                    head.advance (n);
                }
            });

            return output;
        }

        ScriptedPlayHead head;
        int blockSize;
        GlitchProcessor processor;
    };

    /** Channel 0 and 1 hold (absolute sample index) x scale. */
    juce::AudioBuffer<float> rampInput (int samples, float scale = 1.0e-6f)
    {
        // Each value names its own position: sample 12000 holds 0.012. A replayed value divided by
        // the scale therefore tells which input sample was read, and a tolerance of 2.0e-6 means
        // two samples.
        juce::AudioBuffer<float> b (2, samples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, (float) i * scale);

        return b;
    }

    // Returns output minus input, which is the replay alone because the dry path passes at unity
    // gain. Both buffers need the same channels, and out must be at least as long as in.
    juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
    {
        juce::AudioBuffer<float> d (out);

        for (int c = 0; c < d.getNumChannels(); ++c)
            d.addFrom (c, 0, in, c, 0, in.getNumSamples(), -1.0f);

        return d;
    }
}

//==============================================================================
TEST (GlitchProcessor, ParametersAndFactory)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (GlitchProcessor::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Glitch Machine");

    auto& glitch = dynamic_cast<GlitchProcessor&> (*p);
    // Equal value objects mean that moving the parameter moves the node's own control as well,
    // with no copying in between.
    EXPECT_EQ (glitch.params[GlitchProcessor::enabledIndex]->getValueObject(), glitch.enabledParam.getValueObject());
    EXPECT_EQ (glitch.params[GlitchProcessor::wetIndex]->getValueObject(), glitch.wetNode.volume.getValueObject());
    EXPECT_EQ (glitch.params[GlitchProcessor::panIndex]->getValueObject(), glitch.wetNode.pan.getValueObject());
    EXPECT_FLOAT_EQ (glitch.params[GlitchProcessor::lengthIndex]->getPlainValue(), 0.5f);
    EXPECT_EQ (glitch.params[GlitchProcessor::lengthIndex]->getUnits(), "meas");
    EXPECT_FLOAT_EQ (glitch.params[GlitchProcessor::repeatsIndex]->getPlainValue(), 8.0f);
    EXPECT_FLOAT_EQ (glitch.params[GlitchProcessor::decayIndex]->getPlainValue(), 0.2f);
    EXPECT_FLOAT_EQ (glitch.params[GlitchProcessor::pitchRampIndex]->getPlainValue(), 50.0f);
    EXPECT_EQ (glitch.params[GlitchProcessor::adsrSustainIndex]->getValueObject(),
               glitch.envelope->getParam ("Sustain")->getValueObject());
    EXPECT_EQ (glitch.sequence.primaryColour, juce::Colours::darkblue);
    EXPECT_EQ (glitch.sequence.currentStep.load(), -1);
}

TEST (GlitchProcessor, FilterAndEnvelopeSharesFollowTheOwnParameters)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (GlitchProcessor::typeId));
    auto& glitch = dynamic_cast<GlitchProcessor&> (*p);
    auto& filter = glitch.filter;

    // The four envelope parameters end the list: they begin at 22, and 22 + 4 = 26.
    ASSERT_EQ (glitch.params.size(), 26);
    EXPECT_EQ (p->getParameters().size(), 26);

    // The order is that of the filter's own parameters, and the loop below reads one name for each
    // of them. A parameter added to the filter needs its name here too.
    const char* filterNames[] = { "Filter intPlugEna", "Filter Mix", "Filter Freq", "Filter Res", "Filter Drive",
                                  "Filter Slope", "Filter Mode", "Filter LFO Freq", "Filter LFO Amp",
                                  "Filter LFO Warp", "Filter LFO Phase" };

    for (int k = 0; k < FlowFilterProcessor::numParameters; ++k)
        EXPECT_EQ (glitch.params[GlitchProcessor::firstFilterIndex + k]->getName (100), filterNames[k]) << k;

    // Stops ahead of the LFO parameters, whose values belong to the modulator and are compared
    // with its controls further down.
    for (int k = 0; k < FlowFilterProcessor::lfoFreqIndex; ++k)
        EXPECT_EQ (glitch.params[GlitchProcessor::firstFilterIndex + k]->getValueObject(), filter.params[k]->getValueObject()) << k;

    // The filter's LFO is a permanent modulator of this processor, dedicated to its "Filter Freq".
    auto* freqShare = glitch.params[GlitchProcessor::filterFreqIndex];
    auto lfo = dynamic_cast<WaveGenMod*> (glitch.getModForParam (AutoMod::lfoType, freqShare).get());
    ASSERT_NE (lfo, nullptr);
    EXPECT_TRUE (lfo->fixed);
    EXPECT_EQ (lfo->dedicatedParam.get(), freqShare);

    // Order matters: entry k is compared with the parameter at filterLFOFreqIndex + k.
    const MidiParam* controls[] = { lfo->freq, lfo->amp, lfo->skew, lfo->phase };

    for (int k = 0; k < 4; ++k)
    {
        auto* share = glitch.params[GlitchProcessor::filterLFOFreqIndex + k];
        EXPECT_EQ (share->getValueObject(), controls[k]->getValueObject()) << k;
        EXPECT_EQ (share->getParamName(), controls[k]->getParamName()) << k;
    }

    const char* envelopeNames[] = { "Attack", "Decay", "Sustain", "Release" };

    for (int k = 0; k < 4; ++k)
    {
        auto* share = glitch.params[GlitchProcessor::adsrAttackIndex + k];
        EXPECT_EQ (share->getValueObject(), glitch.envelope->getParam (envelopeNames[k])->getValueObject()) << k;
        EXPECT_EQ (share->getParamName(), envelopeNames[k]) << k;
    }

    // Pins the position in the list: a parameter inserted anywhere before the envelope's would
    // shift it and fail here.
    EXPECT_EQ (GlitchProcessor::adsrAttackIndex, 22);
    EXPECT_FLOAT_EQ (filter.enabledParam.getPlainValue(), 1.0f);
    EXPECT_EQ (filter.filter.getFilterMode(), FilterModes::bandPass);
    EXPECT_FALSE (filter.loadDefaultPresetOnPrepare);
    EXPECT_TRUE (filter.alwaysMix);
}

TEST (GlitchProcessor, AllProbabilitiesZeroLeaveTheDrySignalBitExact)
{
    Glitch g;
    const auto input = rampInput (3 * bar);
    const auto out = g.run (input);

    // Compares bytes, not values, so even a change of sign on a zero would be noticed.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (out.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);
}

TEST (GlitchProcessor, ACertainStepReplaysTheAudioOfTheBarBefore)
{
    Glitch g;
    g.bypassFilter();
    // 0.0625 of a bar is 6000 samples, and with a single repeat the replay is one plain pass
    // without decay.
    g.param (GlitchProcessor::lengthIndex).setPlainValue (0.0625f);   // one step
    g.param (GlitchProcessor::repeatsIndex).setPlainValue (1.0f);
    g.processor.sequence.setStep (5, 1.0f);

    const auto input = rampInput (3 * bar);
    const auto glitch = difference (g.run (input), input);

    // Step 5 is decided in the first block whose end passes 5 steps; it then reads from the
    // step's start one bar earlier (in the first bar the write head is inside the segment, so
    // the ring's other half, still silent, is read).
    for (const auto barIndex : { 1, 2 })
    {
        // The integer division rounds down to a block start. For bar 1 the step begins at 126000,
        // and 126000 / 512 = 246 whole blocks, so the replay starts at 125952, 48 samples ahead of
        // the step.
        const auto triggerBlock = (barIndex * bar + 5 * step) / 512 * 512;
        // For bar 1 this is 30000, step 5 of the first bar; for bar 2 it is 126000.
        const auto readStart = (barIndex - 1) * bar + 5 * step;

        // The window begins 1000 samples in, away from the onset of the replay. At i = 1000 in bar
        // 1 the expected value is 31001 x 1.0e-6 = 0.031001.
        for (int i = 1000; i < 1400; ++i)
            EXPECT_NEAR (glitch.getSample (0, triggerBlock + i), (float) (readStart + 1 + i) * 1.0e-6f, 2.0e-6f) << barIndex << " " << i;
    }

    EXPECT_EQ (glitch.getMagnitude (0, 5 * step + 1000, 400), 0.0f) << "the first bar replays the silent half of the ring";
}

TEST (GlitchProcessor, EachRepeatIsDecayQuieterThanTheOneBefore)
{
    // Blocks of 500 divide a step evenly (12 to a step), which puts the start of the replay at a
    // round position.
    Glitch g (500);
    g.bypassFilter();
    // 1/64 of a bar, 96000 / 64 = 1500. Eight passes last 12000 samples, or two steps.
    g.param (GlitchProcessor::lengthIndex).setPlainValue (0.015625f);   // 1500 samples a pass
    g.param (GlitchProcessor::repeatsIndex).setPlainValue (8.0f);
    g.param (GlitchProcessor::decayIndex).setPlainValue (3.0f);
    g.processor.sequence.setStep (2, 1.0f);

    // A constant level in the first bar, silence in the second, which replays it.
    juce::AudioBuffer<float> input (2, 2 * bar);
    // A new AudioBuffer is not zeroed, and the second bar must be silent for the replay to stand
    // alone there.
    input.clear();

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.5f, bar);

    const auto glitch = difference (g.run (input), input);

    // Step 2 is decided in the block that ends at 2 steps (blocks of 500 align): passes of 1500 samples.
    const auto start = bar + 2 * step - 500;
    // Measures 100 samples from the middle of a pass, well clear of the joins at either end. The
    // replay starts at 96000 + 12000 - 500 = 107500, so pass 0 is read from 108200.
    auto passLevel = [&] (int pass) { return glitch.getMagnitude (0, start + pass * 1500 + 700, 100); };
    const auto first = passLevel (0);
    ASSERT_NEAR (first, 0.5f, 1.0e-6f);

    // The drop adds up in decibels: pass 1 lies 3 dB below the first and pass 7 lies 21 dB below.
    for (int pass = 1; pass < 8; ++pass)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (passLevel (pass) / first), -3.0f * (float) pass, 0.01f) << pass;

    EXPECT_EQ (glitch.getMagnitude (0, start + 8 * 1500 + 10, 1000), 0.0f) << "exactly eight passes";
    // With the last pass over, the sequence shows no active step.
    EXPECT_EQ (g.processor.sequence.currentStep.load(), -1);
}

TEST (GlitchProcessor, AnOctaveUpReadsTwiceAsFastOverATwiceLongerSegment)
{
    Glitch g (500);
    g.bypassFilter();
    g.param (GlitchProcessor::lengthIndex).setPlainValue (0.015625f);
    g.param (GlitchProcessor::repeatsIndex).setPlainValue (1.0f);
    // A chance of 100 makes the shift certain, so the test does not depend on the random source.
    g.param (GlitchProcessor::pitchChanceIndex).setPlainValue (100.0f);
    g.param (GlitchProcessor::pitchShiftIndex).setPlainValue (12.0f);
    // Without a ramp the full shift applies from the first sample, which the straight-line
    // expectation below relies on.
    g.param (GlitchProcessor::pitchRampIndex).setPlainValue (0.0f);
    g.processor.sequence.setStep (2, 1.0f);

    const auto input = rampInput (2 * bar);
    const auto glitch = difference (g.run (input), input);
    const auto start = bar + 2 * step - 500;

    // Twelve semitones double the reading speed, so an output of 1500 samples uses up 3000 of the
    // recording: 3000 / 48000 = 0.0625 s.
    EXPECT_EQ (g.processor.getTailLengthSeconds(), 3000.0 / rate) << "the segment spans 2 x 1500 samples";

    // Output sample i reads 2 x (i + 1) samples past the step's start. At i = 400 that is 12000 +
    // 802, giving 0.012802. The loop ends at 1300, before the pass of 1500 is over.
    for (int i = 400; i < 1300; i += 50)
        EXPECT_NEAR (glitch.getSample (0, start + i), (float) (2 * step + 2 * (i + 1)) * 1.0e-6f, 2.0e-6f) << i;
}

TEST (GlitchProcessor, WithTheTransportStoppedNothingIsRecordedAndTheStepStaysZero)
{
    Glitch g;
    g.head.setPlaying (false);

    // Every step is certain, so silence here can only come from the stopped transport and not from
    // chance.
    for (int k = 0; k < 16; ++k)
        g.processor.sequence.setStep (k, 1.0f);

    const auto input = rampInput (bar);
    const auto glitch = difference (g.run (input), input);

    EXPECT_EQ (g.processor.getCaptureWritePosition(), 0);
    EXPECT_EQ (g.processor.sequence.currentStep.load(), -1);
    EXPECT_EQ (glitch.getMagnitude (0, bar), 0.0f);
}

TEST (GlitchProcessor, StepProbabilitiesRoundTripThroughTheState)
{
    GlitchProcessor a, b;
    a.sequence.setStep (0, 0.0f);
    // 0, 0.5 and 1 are exact in both float and double, which allows exact comparison after the
    // round trip.
    a.sequence.setStep (1, 0.5f);
    a.sequence.setStep (2, 1.0f);

    juce::ValueTree state ("state");
    a.saveExtraState (state);
    EXPECT_EQ ((float) state["prob1"], 0.5f);
    EXPECT_EQ ((float) state["prob2"], 1.0f);
    EXPECT_TRUE (state.hasProperty ("prob15"));

    // A value already present in the receiver has to be replaced by the loaded one, not kept.
    b.sequence.setStep (7, 0.3f);
    b.loadExtraState (state);

    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (b.sequence.getStep (k), a.sequence.getStep (k)) << k;
}

TEST (GlitchProcessor, TheReplayIsHeardThroughTheFilter)
{
    // The first bar holds an 8 kHz tone; step 2 replays it in the second bar through the band-pass.
    auto replayLevel = [] (float filterFreq)
    {
        // Each call builds a new fixture, so no filter state or recording carries over from one
        // frequency to the other.
        Glitch g (500);
        g.param (GlitchProcessor::lengthIndex).setPlainValue (0.0625f);
        g.param (GlitchProcessor::repeatsIndex).setPlainValue (1.0f);
        g.param (GlitchProcessor::filterFreqIndex).setPlainValue (filterFreq);
        g.processor.sequence.setStep (2, 1.0f);

        juce::AudioBuffer<float> input (2, 2 * bar);
        input.clear();
        juce::AudioBuffer<float> tone (2, bar);
        fillSines (tone, 0, rate, 8000.0, 8000.0);

        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, tone, c, 0, bar);

        const auto glitch = difference (g.run (input), input);
        // The replay starts at 107500 and lasts 6000 samples. The window takes 2000 of them from
        // 109500, after the filter has had time to settle. The second bar of the input is silent,
        // so the level is the replay's alone.
        return glitch.getRMSLevel (0, bar + 2 * step - 500 + 2000, 2000);
    };

    // The second filter frequency lies a factor of 40 below the tone, more than five octaves, so a
    // band-pass there has to suppress it strongly.
    const auto onTone = replayLevel (8000.0f);
    const auto farBelow = replayLevel (200.0f);

    EXPECT_GT (onTone, 0.1f);
    EXPECT_LT (juce::Decibels::gainToDecibels (farBelow / onTone), -30.0f);
}

TEST (GlitchProcessor, TheFilterStateTravelsWithTheStepProbabilities)
{
    GlitchProcessor a, b;
    a.registerParameters();
    b.registerParameters();

    a.sequence.setStep (3, 0.25f);
    a.filter.setFilterMode (FilterModes::highPass);
    a.params[GlitchProcessor::filterFreqIndex]->setPlainValue (1234.0f);

    juce::ValueTree state (a.getStateTreeType());
    a.saveExtraState (state);
    // The filter's state is nested as a child under its own tree type, next to the step
    // probabilities.
    ASSERT_TRUE (state.getChildWithName (a.filter.getStateTreeType()).isValid());
    EXPECT_EQ ((int) state.getChildWithName (a.filter.getStateTreeType())["filterType"], FilterModes::highPass);

    // A broken range on the receiving side is set again by the load.
    b.params[GlitchProcessor::lengthIndex]->setRange (0.25f, 0.5f);
    b.loadExtraState (state);
    // The filter finishes loading on the message loop, so the loop has to run until the pending
    // flag clears; reading the filter's values earlier could show the old ones.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! b.filter.stateLoadPending.load(); }));

    EXPECT_EQ (b.sequence.getStep (3), 0.25f);
    EXPECT_EQ (b.filter.filter.getFilterMode(), FilterModes::highPass);
    EXPECT_NEAR (b.params[GlitchProcessor::filterFreqIndex]->getPlainValue(), 1234.0f, 0.5f);

    const auto& length = b.params[GlitchProcessor::lengthIndex]->getNormalisableRange();
    EXPECT_FLOAT_EQ (length.start, 0.015625f);
    EXPECT_FLOAT_EQ (length.end, 1.0f);
}

TEST (GlitchProcessor, TempoZeroAndTinyBlocksNeitherCrashNorAllocate)
{
    // Blocks of one and two samples test the per-block work at its smallest, and 512 gives a usual
    // size for comparison.
    for (const auto block : { 1, 2, 512 })
    {
        Glitch g (block);
        g.head.position.setBpm (0.0);
        g.head.moveTo (0);

        for (int k = 0; k < 16; ++k)
            g.processor.sequence.setStep (k, 1.0f);

        // With blocks of 512 this is 6048 samples, just past the first step boundary at 6000.
        const auto input = rampInput (4 * block + 4000);
        g.run (input);
        EXPECT_EQ (g.processor.getSamplesPerBar(), bar) << "tempo 0 counts as 120 BPM";

        // Tempo automation: the ring's length follows without allocating on the audio thread.
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;

        allocations = allocationsOnAudioThread ([] {}, [&]
        {
            // 60 BPM doubles the bar to 192000 samples and 240 halves it to 48000. The negative
            // and near-zero tempos are there to show that neither leads to an allocation.
            for (const auto bpm : { 60.0, 173.0, -5.0, 1.0e-9, 240.0 })
            {
                g.head.position.setBpm (bpm);
                // Each tempo gets one block over the same samples, and the transport stays where
                // it is.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, block);
                g.processor.processInternal (view, midi);
            }
        });

        EXPECT_EQ (allocations, 0u) << block;
        // Read after the loop, so this reflects the last tempo, 240.
        EXPECT_GE (g.processor.getSamplesPerBar(), GlitchProcessor::minBarSamples);
    }
}

TEST (GlitchProcessor, SteadyStateBlocksThroughTheFrameAllocateNothing)
{
    Glitch g (256);
    // Brings the envelope back into play, which the fixture had bypassed, so its processing is
    // counted too.
    g.processor.envelope->gateEnabled = true;

    for (int k = 0; k < 16; ++k)
        g.processor.sequence.setStep (k, 0.7f);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    auto runBlock = [&] (int index)
    {
        // processBlock overwrites the buffer, so it is filled anew each time; the start index 256
        // x index keeps the sines continuous across blocks.
        fillSines (block, 256 * index, rate, 440.0, 660.0);
        g.processor.processBlock (block, midi);
        g.head.advance (256);
    };

    // Block 0 is kept apart from the counted blocks, so work done only on the first call does not
    // enter the count.
    allocations = allocationsOnAudioThread ([&] { runBlock (0); }, [&]
    {
        // With block 0 this makes 800 x 256 = 204800 samples, over two bars, so steps also replay
        // material recorded in an earlier bar.
        for (int i = 1; i < 800; ++i)
            runBlock (i);
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace GlitchProcessorTestFile
