/*
 * Tests a filter processor whose circuit (topology) and mode decide what its four knobs are
 * called, which ranges they have and when their values are reset. Expected labels, ranges and
 * defaults come from CreativeFilter's own descriptors, so the tests follow that table instead of
 * copying it. Most of the label and state checks need no audio, whereas a topology change reaches
 * the filter itself only when a block is processed. Flow supplies those blocks from an audio
 * thread with a running sample position, and ChangeCounter runs the message loop to collect
 * notifications.
 */
#include "effects/processors/eq/FlowFilterProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace FlowFilterProcessorTestFile
{
namespace
{
    constexpr double rate = 44100.0;
    // The processor is prepared with this length and run() feeds the same length, so each block is
    // a full one.
    constexpr int block = 64;

    /** A flow filter whose "loading" state a test can set. */
    struct TestFlowFilter : FlowFilterProcessor
    {
        // The flag can only add a loading state; a real load in the base class still counts when
        // it is false.
        bool isLoading() override                                { return loading || FlowFilterProcessor::isLoading(); }
        bool loading = false;
    };

    struct Flow
    {
        Flow()
        {
            // Cleared before prepareToPlay, the call it applies to, so the knobs keep the values
            // they were constructed with.
            processor.loadDefaultPresetOnPrepare = false;
            processor.prepareToPlay (rate, block);
        }

        MidiParam& param (int index)                             { return *processor.params[index]; }
        // k counts from the first knob, not from the first parameter: 0 is Freq, 1 Res, 2 Drive
        // and 3 Slope, and knob 0 sits at parameter index 2.
        MidiParam& knob (int k)                                  { return param (FlowFilterProcessor::firstKnobIndex + k); }

        /** Runs blocks of sines (left f0, right f1) on a thread of its own; returns the output of
            the last quarter of them.
        */
        juce::AudioBuffer<float> run (int numBlocks, double f0 = 1000.0, double f1 = 1000.0, float level = 0.5f)
        {
            // At least one block is kept, so run (1) still returns audio although 1 / 4 is 0. run
            // (200) keeps the last 50 blocks.
            const auto kept = juce::jmax (1, numBlocks / 4);
            juce::AudioBuffer<float> buffer (2, block), tail (2, kept * block);

            runOnAudioThread ([&]
            {
                juce::MidiBuffer midi;

                for (int b = 0; b < numBlocks; ++b)
                {
                    // The sines start at the running position, so they continue without a phase
                    // jump from block to block and from one run() to the next.
                    fillSines (buffer, position, rate, f0, f1, level);
                    processor.processBlock (buffer, midi);
                    position += block;

                    // Negative for the blocks before the kept part. With 200 blocks and 50 kept,
                    // block 149 gives -64 and is skipped, and block 150 gives 0, the start of
                    // tail.
                    if (const auto at = (b - (numBlocks - kept)) * block; at >= 0)
                        for (int c = 0; c < 2; ++c)
                            tail.copyFrom (c, at, buffer, c, 0, block);
                }
            });

            return tail;
        }

        TestFlowFilter processor;
        // Samples fed so far over the whole life of the fixture; run() advances it and nothing
        // resets it.
        juce::int64 position = 0;
    };

    /** Counts the change messages a broadcaster delivers on the message thread. */
    struct ChangeCounter : juce::ChangeListener
    {
        // Holds a reference and unregisters in the destructor, so the broadcaster must outlive the
        // counter. Declare the counter after it.
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)   { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override                                               { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override         { ++count; }

        // Change messages arrive asynchronously, so the count means nothing until the message loop
        // has run. The return value is the total since construction, not the number since the last
        // call.
        int settle()                                                            { runMessageLoopFor (50); return count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    float rmsDb (const juce::AudioBuffer<float>& buffer, int channel)
    {
        // Silence reads as -200 dB, low enough that a very quiet output is still told apart from
        // the limits tested here.
        return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, 0, buffer.getNumSamples()), -200.0f);
    }

    /** A topology whose knob k has a different label from topology 13's in the low-pass mode,
        and one where it has the same; -1 when there is none.
    */
    int topologyWithLabel (int k, bool same)
    {
        const auto reference = CreativeFilter::getParameterInfoForType (k, CreativeFilter::defaultType, FilterModes::lowPass).getLabel();

        // Tries all 19 topologies and returns the lowest match, so the result is the same on each
        // run.
        for (int t = 0; t < 19; ++t)
        {
            const auto label = CreativeFilter::getParameterInfoForType (k, t, FilterModes::lowPass).getLabel();

            // Comparing the equality with same serves both searches: same = true wants equal
            // labels, false wants different ones. The default topology and empty labels never
            // qualify.
            if (t != CreativeFilter::defaultType && label.isNotEmpty() && (label == reference) == same)
                return t;
        }

        return -1;
    }
}

//==============================================================================
TEST (FlowFilterProcessor, HasElevenParametersAPermanentLFOAndAnEmptySlot)
{
    std::unique_ptr<InternalPlugin> made (InternalPlugin::createProcessorOfType (FlowFilterProcessor::typeId));
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->getName(), "FlowFilter");
    EXPECT_NE (dynamic_cast<FlowFilterProcessor*> (made.get()), nullptr);

    FlowFilterProcessor p;
    const char* names[] = { "intPlugEnabled", "Mix", "Freq", "Res", "Drive", "Slope", "Mode",
                            "LFO Freq", "LFO Amp", "LFO Warp", "LFO Phase" };
    // Must hold before the loop, which uses the parameter count to index names.
    ASSERT_EQ (p.params.size(), (int) std::size (names));

    for (int i = 0; i < p.params.size(); ++i)
        EXPECT_EQ (p.params[i]->getName (100), juce::String (names[i])) << i;

    // A parameter has two names: getName gives the fixed one from the list above, "LFO Amp", while
    // getParamName gives the displayed one, which can differ and is what relabelling changes.
    EXPECT_EQ (p.params[FlowFilterProcessor::lfoAmpIndex]->getParamName(), "LFO %");
    EXPECT_EQ (p.params[FlowFilterProcessor::lfoWarpIndex]->getParamName(), "LFO Skew");
    EXPECT_FLOAT_EQ (p.params[FlowFilterProcessor::mixIndex]->getDefaultValue(), 1.0f);
    EXPECT_EQ (p.params[FlowFilterProcessor::slopeIndex]->getUnits(), "dB");

    // One fixed LFO that is enabled but linked to nothing, followed by the empty slot.
    ASSERT_EQ (p.modulation.getNumMods(), 2);
    auto lfo = p.modulation.getMod (0);
    // The unchecked static_cast further down relies on this assertion.
    ASSERT_NE (dynamic_cast<WaveGenMod*> (lfo.get()), nullptr);
    EXPECT_TRUE (lfo->fixed);
    EXPECT_TRUE (lfo->isEnabled());
    EXPECT_EQ (lfo->getNumLinks(), 0);
    EXPECT_EQ (p.modulation.getMod (1)->getModType(), AutoMod::emptySlotType);

    // The LFO's controls are the processor's parameters 7..10.
    p.params[FlowFilterProcessor::lfoAmpIndex]->setNormalisedValue (0.25f, false, 0.0f);
    EXPECT_FLOAT_EQ (static_cast<WaveGenMod&> (*lfo).amp->getNormalisedValue(), 0.25f);

    EXPECT_EQ (p.getTopology(), CreativeFilter::defaultType);
    EXPECT_EQ (p.filter.getFilterMode(), FilterModes::lowPass);
}

TEST (FlowFilterProcessor, KnobsCarryTheLowPassDescriptorsOfTheDefaultCircuit)
{
    FlowFilterProcessor p;

    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
    {
        const auto d = CreativeFilter::getParameterInfoForType (k, CreativeFilter::defaultType, FilterModes::lowPass);

        // An empty label means this circuit describes no such knob, so there is no name or range
        // to compare with.
        if (d.getLabel().isEmpty())
            continue;

        auto& knob = *p.params[FlowFilterProcessor::firstKnobIndex + k];
        EXPECT_EQ (knob.getParamName(), d.getLabel()) << k;
        EXPECT_FLOAT_EQ (knob.getCurrentRange().start, d.min) << k;
        EXPECT_FLOAT_EQ (knob.getCurrentRange().end, d.max) << k;
    }
}

//==============================================================================
TEST (FlowFilterProcessor, ExtraStateRoundTripsAndMendsOldStates)
{
    // A void var stands for a property that is absent from the tree, and a wantSlope of -1 for a
    // slope that is not checked.
    struct Case { juce::var topology, filterType, order; int wantTopology, wantMode; float wantSlope; };
    // Topology 0 and a missing topology both end at the default circuit, a missing filterType at
    // low-pass, and an order of 48 arrives as a slope of 48 dB.
    const Case cases[] =
    {
        { 0,           {},  {},    CreativeFilter::defaultType, FilterModes::lowPass,  -1.0f },
        { {},          {},  {},    CreativeFilter::defaultType, FilterModes::lowPass,  -1.0f },
        { 4,           2,   {},    4,                           FilterModes::highPass, -1.0f },
        { 13,          {},  48.0f, CreativeFilter::defaultType, FilterModes::lowPass,  48.0f },
    };

    for (const auto& c : cases)
    {
        FlowFilterProcessor p;
        // Starts away from the defaults, so in the second case, with an empty tree, ending at the
        // default circuit and low-pass proves that the load set them and did not just leave them.
        p.setTopology (7);
        p.setFilterMode (FilterModes::bandPass);

        juce::ValueTree tree ("state");

        if (! c.topology.isVoid())    tree.setProperty ("topology", c.topology, nullptr);
        if (! c.filterType.isVoid())  tree.setProperty ("filterType", c.filterType, nullptr);
        if (! c.order.isVoid())       tree.setProperty ("order", c.order, nullptr);

        p.loadExtraState (tree);
        EXPECT_EQ (p.getTopology(), c.wantTopology);
        EXPECT_EQ (p.filter.getFilterMode(), c.wantMode);

        if (c.wantSlope > 0.0f)
            EXPECT_FLOAT_EQ (p.params[FlowFilterProcessor::slopeIndex]->getPlainValue(), c.wantSlope);

        juce::ValueTree saved ("state");
        p.saveExtraState (saved);
        EXPECT_EQ ((int) saved["topology"], c.wantTopology);
        EXPECT_EQ ((int) saved["filterType"], c.wantMode);
        // The order is accepted on load but not written back, as its value now lives in the slope
        // parameter.
        EXPECT_FALSE (saved.hasProperty ("order"));
    }
}

//==============================================================================
TEST (FlowFilterProcessor, TopologyChangeRelabelsAtOnceAndSwitchesTheAudioAtTheNextBlock)
{
    Flow flow;
    flow.run (4);

    ChangeCounter changes (flow.processor);
    // Setting the topology already in use must send no message.
    flow.processor.setTopology (CreativeFilter::defaultType);
    EXPECT_EQ (changes.settle(), 0);

    const auto other = topologyWithLabel (0, false);
    ASSERT_GE (other, 0);

    // From here until the next block two answers differ: getTopology and the labels already show
    // the new circuit, while the filter still runs the old one.
    flow.processor.setTopology (other);
    EXPECT_EQ (flow.knob (0).getParamName(),
               CreativeFilter::getParameterInfoForType (0, other, FilterModes::lowPass).getLabel());
    EXPECT_EQ (flow.processor.getTopology(), other);
    EXPECT_EQ (flow.processor.filter.getCurrentType(), CreativeFilter::defaultType);
    // At least one, not exactly one: a ChangeBroadcaster may merge several changes into one
    // message, so the exact number is not fixed.
    EXPECT_GE (changes.settle(), 1);

    // A single block is enough to make the filter take over the new circuit.
    flow.run (1);
    EXPECT_EQ (flow.processor.filter.getCurrentType(), other);
}

TEST (FlowFilterProcessor, ModeChangeResetsEveryKnobNotLabelledByItsOwnName)
{
    FlowFilterProcessor p;
    // The names the knobs are constructed with. A knob whose new label equals its own name here is
    // not reset by the mode change.
    const char* constructed[] = { "Freq", "Res", "Drive", "Slope" };
    const auto mode = FilterModes::highPass;

    // Moves the knobs to 0.9 so that a kept value can be told from one put back to its default.
    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        p.params[FlowFilterProcessor::firstKnobIndex + k]->setNormalisedValue (0.9f, false, 0.0f);

    p.setFilterMode (mode);

    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
    {
        const auto d = CreativeFilter::getParameterInfoForType (k, CreativeFilter::defaultType, mode);
        auto& knob = *p.params[FlowFilterProcessor::firstKnobIndex + k];

        // With an empty label or its own name the knob keeps 0.9; with another label it goes to
        // the descriptor's default. That check allows a thousandth of the knob's range, since
        // ranges differ widely between labels.
        if (d.getLabel().isEmpty() || d.getLabel() == constructed[k])
            EXPECT_FLOAT_EQ (knob.getNormalisedValue(), 0.9f) << k;
        else
            EXPECT_NEAR (knob.getPlainValue(), d.defaultValue, 1.0e-3f * (d.max - d.min)) << k;
    }
}

TEST (FlowFilterProcessor, TopologyChangeResetsOnlyKnobsWhoseLabelChanges)
{
    for (const bool same : { true, false })
    {
        const auto topology = topologyWithLabel (0, same);

        // Either kind of topology may not exist; that half of the test is then skipped.
        if (topology < 0)
            continue;

        FlowFilterProcessor p;
        auto& freq = *p.params[FlowFilterProcessor::freqIndex];
        freq.setNormalisedValue (0.9f, false, 0.0f);
        // Taken in plain units before the change, because the same label can come with another
        // range and the normalised position would then mean something else.
        const auto before = freq.getPlainValue();

        p.setTopology (topology);
        const auto d = CreativeFilter::getParameterInfoForType (0, topology, FilterModes::lowPass);

        // With an unchanged label the plain value survives, clipped to the new range if it falls
        // outside; with a changed label the old value is dropped for the default.
        if (same)
            EXPECT_NEAR (freq.getPlainValue(), juce::jlimit (d.min, d.max, before), 1.0e-2f * (d.max - d.min));
        else
            EXPECT_NEAR (freq.getPlainValue(), d.defaultValue, 1.0e-3f * (d.max - d.min));
    }
}

TEST (FlowFilterProcessor, RelabellingDuringALoadKeepsTheValues)
{
    TestFlowFilter p;
    // Has to be set before the relabelling calls. The same kind of calls reset knobs in the two
    // tests above when no load is in progress.
    p.loading = true;

    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        p.params[FlowFilterProcessor::firstKnobIndex + k]->setNormalisedValue (0.9f, false, 0.0f);

    p.setFilterMode (FilterModes::highPass);
    p.setTopology (topologyWithLabel (0, false));

    // Checks the normalised position, which is what a load in progress has to keep even when the
    // relabelling gives the knob a new range.
    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        EXPECT_NEAR (p.params[FlowFilterProcessor::firstKnobIndex + k]->getNormalisedValue(), 0.9f, 1.0e-4f) << k;
}

//==============================================================================
TEST (FlowFilterProcessor, ResponseCurveHasAtMostFiveHundredPointsAboveTheFloor)
{
    Flow flow;
    // Three points are too few for a curve, and the result is an empty vector.
    flow.processor.refreshResponseCurve (3);
    EXPECT_TRUE (flow.processor.filter.responseCurve.empty());

    flow.processor.refreshResponseCurve (1000);
    // Refers to the filter's own vector, so after the second refresh below it shows the new curve
    // without being fetched again.
    const auto& curve = flow.processor.filter.responseCurve;
    ASSERT_EQ (curve.size(), 500u);

    // The values are attenuation in dB, positive downwards, and are clipped at 24, so the floor is
    // the largest value.
    for (auto v : curve)
        EXPECT_LE (v, 24.0 + 1.0e-3);

    // A low-pass: no attenuation at the bottom of the range, the floor at the top.
    flow.knob (0).setPlainValue (1000.0f);
    flow.processor.filter.setCutoff (1000.0f);
    flow.processor.filter.setDisplayParameters (1000.0f, 0.707f, 1.0f, 24.0f);
    // Raised by hand because no block runs here; the last check expects the refresh to have
    // lowered it again.
    flow.processor.filter.responseChanged = true;
    flow.processor.refreshResponseCurve (500);
    // The curve runs from the lowest frequency to the highest: about 0 dB well under the 1 kHz
    // cutoff, and the clipped 24 dB at the far end.
    EXPECT_NEAR (curve.front(), 0.0, 1.0);
    EXPECT_NEAR (curve.back(), 24.0, 1.0e-3);
    EXPECT_FALSE (flow.processor.filter.responseChanged);
}

//==============================================================================
TEST (FlowFilterProcessor, BusLayouts)
{
    FlowFilterProcessor p;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo(),
               none = juce::AudioChannelSet::disabled(), quad = juce::AudioChannelSet::quadraphonic();

    struct Case { juce::AudioChannelSet in, out, sidechain; bool supported; };
    // Main input and output must match and be mono or stereo. The sidechain may be mono, stereo or
    // disabled whatever the main width is.
    const Case cases[] =
    {
        { mono,   mono,   mono,   true  },
        { stereo, stereo, stereo, true  },
        { stereo, stereo, mono,   true  },
        { mono,   mono,   stereo, true  },
        { stereo, stereo, none,   true  },
        { mono,   stereo, stereo, false },
        { stereo, mono,   none,   false },
        { quad,   quad,   quad,   false },
        { stereo, stereo, quad,   false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The order gives the buses their roles: the main input is bus 0 and the sidechain bus 1.
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}

//==============================================================================
TEST (FlowFilterProcessor, LowPassPassesTheBandAndCutsAboveTheCutoff)
{
    Flow flow;
    // The cutoff lies a decade from both test tones, 100 Hz on the left and 10 kHz on the right,
    // so each channel tests one side of the filter.
    flow.knob (0).setPlainValue (1000.0f);
    flow.knob (3).setPlainValue (24.0f);

    const auto out = flow.run (200, 100.0, 10000.0);
    // A sine of amplitude 0.5 has an RMS of about 0.354, or -9 dB. The left channel must stay
    // within 1 dB of that and the right one fall under about -49 dB.
    EXPECT_NEAR (rmsDb (out, 0), juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f)), 1.0f);
    EXPECT_LT (rmsDb (out, 1), juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f)) - 40.0f);
}

TEST (FlowFilterProcessor, ANonMasterProcessorDoesNotLimit)
{
    Flow flow;
    // Puts the cutoff far above the 50 Hz tone, so the filter itself takes nothing off the level.
    flow.knob (0).setPlainValue (20000.0f);

    // The input peaks at 2.0, twice full scale. A limiter holding the output at 1.0 would fail the
    // 1.5 check below.
    const auto out = flow.run (200, 50.0, 50.0, 2.0f);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 1.5f);
}

TEST (FlowFilterProcessor, SwitchesEveryCircuitAndModeOfflineWithFiniteOutput)
{
    Flow flow;
    const int modes[] = { FilterModes::lowPass, FilterModes::highPass, FilterModes::bandPass, FilterModes::notch };

    for (int topology = 0; topology < 19; ++topology)
    {
        for (auto mode : modes)
        {
            // One fixture goes through all 19 * 4 = 76 combinations, so each circuit starts from
            // whatever the one before it left behind, as in a live switch.
            flow.processor.setTopology (topology);
            flow.processor.setFilterMode (mode);

            for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
            {
                const auto label = CreativeFilter::getParameterInfoForType (k, topology, mode).getLabel();

                if (label.isNotEmpty())
                    EXPECT_EQ (flow.knob (k).getParamName(), label) << topology << " " << mode << " " << k;
            }

            // Eight blocks return the last two, so 128 samples per channel are checked, after the
            // switch has taken place.
            const auto out = flow.run (8);
            EXPECT_EQ (flow.processor.filter.getCurrentType(), topology);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << topology << " " << mode;
        }
    }
}

TEST (FlowFilterProcessor, SteadyStateBlocksAllocateNothing)
{
    Flow flow;
    auto* lfo = flow.processor.modulation.getMod (0).get();
    // Links the LFO to the first knob so that the measured blocks include modulation work; without
    // a link that path would go untested.
    lfo->addLink (&flow.knob (0), 0.5f);
    // Fifty blocks of warm-up keep allocations made on first use out of the count.
    flow.run (50);

    // The buffers are created outside the counted function, so their own memory is not charged to
    // the processor.
    juce::AudioBuffer<float> buffer (2, block);
    size_t allocations = 1;

    juce::MidiBuffer midi;

    allocations = allocationsOnAudioThread ([] {}, [&]
    {
        for (int b = 0; b < 100; ++b)
        {
            fillSines (buffer, b * block, rate, 440.0, 660.0);
            flow.processor.processBlock (buffer, midi);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace FlowFilterProcessorTestFile
