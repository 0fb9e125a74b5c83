/*
 * Holds the circuits that the topology factory builds to one shared contract: bounded output,
 * sound knob descriptors, no allocation while running, recovery from non-finite samples, and the
 * same samples whichever way a run is rendered. Most tests build a circuit by index, prepare it,
 * choose a mode, restart its control counter and only then set the knobs, usually from the
 * descriptor defaults for that mode. The comparison tests put two or more circuits through
 * matching set-ups, feed them equal noise and demand exact equality. For these, index 1 is built
 * directly with a fixed argument, since two factory-made instances need not match.
 */
#include <gtest/gtest.h>

#include "dsp/filters/AdvancedComb.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/CombResonator.h"
#include "dsp/filters/FilterMeasurement.h"
#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopologyFactory.h"
#include "dsp/filters/FormantFilter.h"
#include "dsp/filters/Korg35Filter.h"
#include "dsp/filters/LadderFilter.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/MetamorphFilter.h"
#include "dsp/filters/MirrorSVF.h"
#include "dsp/filters/ModernLadderFilter.h"
#include "dsp/filters/MorphFilter.h"
#include "dsp/filters/MultiPeakFilter.h"
#include "dsp/filters/OberheimFilter.h"
#include "dsp/filters/SallenKeyFilter.h"
#include "dsp/filters/SaturatedStageSVF.h"
#include "dsp/filters/SaturatedSVF.h"
#include "dsp/filters/SkewedMirror.h"
#include "dsp/filters/UnifiedSVF.h"
#include "support/AllocationCounter.h"
#include "support/RenderBothWays.h"

#include <thread>

#include <typeinfo>

namespace
{
    namespace AnalogNoise
    {
        std::vector<float> make (int length)
        {
            // The seed is fixed, so each call with the same length returns the same samples,
            // between -0.5 and 0.5. The held-run test relies on this when it makes its input a
            // second time for comparison.
            juce::Random random (11);
            std::vector<float> samples ((size_t) length);

            for (auto& x : samples)
                x = random.nextFloat() - 0.5f;

            return samples;
        }
    }

    // The modes to try for an index: 9 to 11 for the circuits with morph modes, 1 to 7 for the
    // others. The first entry serves as the starting mode in several tests, so the list must not
    // be empty.
    std::vector<int> offeredModes (int index)
    {
        if (filterTopologyHasMorphModes (index))
            return { 9, 10, 11 };

        return { 1, 2, 3, 4, 5, 6, 7 };
    }

    /** Knob values at the descriptor defaults of the set the mode uses. */
    std::array<float, 4> defaultKnobs (const FilterTopology& circuit, int mode)
    {
        std::array<float, 4> values {};

        // Knobs 0 to 3 follow the order of setParameters: cutoff, resonance, drive, slope.
        for (int k = 0; k < 4; ++k)
            values[(size_t) k] = circuit.getKnobDescriptor (k, mode).defaultValue;

        return values;
    }
}

//==============================================================================
TEST (FilterTopologyFactory, BuildsTheCircuitOfEachIndexAndFallsBackToCleanSVF)
{
    // A type_info cannot be copied, so the pairs hold references, which stay valid for the whole
    // program. The last four rows lie outside the range on both sides, near and far.
    const std::pair<int, const std::type_info&> cases[] = {
        { 0, typeid (CleanSVF) }, { 1, typeid (SaturatedSVF) }, { 2, typeid (SaturatedStageSVF) }, { 3, typeid (UnifiedSVF) },
        { 4, typeid (OberheimFilter) }, { 5, typeid (Korg35Filter) }, { 6, typeid (BiquadFilter) }, { 7, typeid (SallenKeyFilter) },
        { 8, typeid (MultiPeakFilter) }, { 9, typeid (CombResonator) }, { 10, typeid (AdvancedComb) }, { 11, typeid (LadderFilter) },
        { 12, typeid (ModernLadderFilter) }, { 13, typeid (LinearSVF) }, { 14, typeid (MetamorphFilter) }, { 15, typeid (FormantFilter) },
        { 16, typeid (MirrorSVF) }, { 17, typeid (SkewedMirror) }, { 18, typeid (MorphFilter) },
        { -1, typeid (CleanSVF) }, { 19, typeid (CleanSVF) }, { 1000, typeid (CleanSVF) }, { -1000, typeid (CleanSVF) }
    };

    for (const auto& [index, type] : cases)
    {
        const auto circuit = createFilterTopology (index);
        // Applied to the object and not to the pointer, typeid gives the type the circuit was
        // really built as.
        EXPECT_EQ (typeid (*circuit), type) << index;
        // A new circuit starts in mode 1 on channel 0 before anything is set; later tests that
        // never choose a mode therefore run in mode 1.
        EXPECT_EQ (circuit->getFilterMode(), 1) << index;
        EXPECT_EQ (circuit->getChannel(), 0.0f) << index;
    }

    EXPECT_EQ (normaliseFilterTopologyIndex (18), 18);
    // An index past the end goes to 0 and is not clamped to the last valid index, 18.
    EXPECT_EQ (normaliseFilterTopologyIndex (19), 0);
    EXPECT_EQ (normaliseFilterTopologyIndex (-1), 0);

    // The loop goes one step past each end, where the answer must be no, in line with the fallback
    // to circuit 0.
    for (int index = -1; index <= 19; ++index)
        EXPECT_EQ (filterTopologyHasMorphModes (index), index == 14 || index == 18) << index;

    EXPECT_STREQ (getFilterTopologyDiagnosticName (6), "Basic");
    // An index without a diagnostic name must give an empty string and not a null pointer, which
    // this comparison would reject.
    EXPECT_STREQ (getFilterTopologyDiagnosticName (13), "");
}

// Each pair of circuit and mode gets a fresh instance, which is checked in two ways: the response
// it reports at 200 frequencies, and one second of full-scale noise through its block path.
TEST (FilterTopologyFactory, EveryCircuitGivesABoundedResponseAndOutputInEveryOfferedMode)
{
    juce::Random random (5);
    std::vector<float> noise (44100);

    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    for (int index = 0; index < numFilterTopologies; ++index)
    {
        for (const auto mode : offeredModes (index))
        {
            SCOPED_TRACE ("index " + juce::String (index) + " mode " + juce::String (mode));

            auto circuit = createFilterTopology (index);
            circuit->prepare ({ 44100.0, 512, 1 });
            circuit->setFilterMode (mode);
            // The defaults are looked up for the chosen mode, because a knob's descriptor can
            // depend on it.
            const auto knobs = defaultKnobs (*circuit, mode);
            circuit->restartControlCounter();
            circuit->setParameters (knobs[0], knobs[1], knobs[2], knobs[3]);

            for (int i = 0; i < 200; ++i)
            {
                // Equal ratios from 20 Hz at i = 0 to 20 kHz at i = 199.
                const auto f = 20.0f * std::pow (1000.0f, (float) i / 199.0f);
                const auto m = circuit->getMagnitudeForFrequency (f, 44100.0f);
                // The upper limit of 100 is a gain of 40 dB.
                ASSERT_TRUE (std::isfinite (m) && m >= 0.0f && m <= 100.0f) << f << " Hz: " << m;
            }

            // The block is processed in place, so a copy keeps the noise the same for the next
            // circuit and mode.
            auto out = noise;
            circuit->processBlock (out.data(), (int) out.size());

            for (const auto y : out)
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 100.0f) << y;
        }
    }
}

TEST (FilterTopologyFactory, EveryCircuitFiltersAndFollowsItsKnobsWithoutAllocating)
{
    // On a thread of its own, as the audio thread runs them: knob sweeps every sample that cross
    // the combs' clearing step, mode changes, the non-finite guards and resets.
    for (int index = 0; index < numFilterTopologies; ++index)
    {
        // The circuit, the mode list and the knob values are made before the thread starts, so
        // that their own allocations stay out of the count.
        auto circuit = createFilterTopology (index);
        circuit->prepare ({ 48000.0, 512, 1 });
        const auto modes = offeredModes (index);
        const auto mode = modes.front();
        circuit->setFilterMode (mode);
        const auto knobs = defaultKnobs (*circuit, mode);
        std::size_t count = 0;

        // The thread writes the count and the test reads it only after the join, so the two need
        // no lock.
        std::thread audio ([&]
        {
            AllocationCounter allocations;

            for (int block = 0; block < 8; ++block)
            {
                // The modes are taken in turn, one for each block: a list of seven is back at its
                // first mode in block 7, a list of three in block 3.
                circuit->setFilterMode (modes[(size_t) block % modes.size()]);

                for (int i = 0; i < 512; ++i)
                {
                    // Rises from 50 Hz to just under 10 kHz over 512 steps. Each block starts 97
                    // steps further on, so from block 1 the sweep also jumps from the top back to
                    // 50 Hz inside a block: in block 1 at sample 415.
                    const auto sweep = 50.0f * std::pow (200.0f, (float) ((i + 97 * block) % 512) / 512.0f);
                    // The slope steps through its default, 12 above it and 24 above it from block
                    // to block.
                    circuit->setParameters (sweep, knobs[1], knobs[2], knobs[3] + (float) (block % 3) * 12.0f);
                    circuit->processSample (i == 100 && block == 5 ? std::numeric_limits<float>::quiet_NaN() : 0.1f);
                }
            }

            // The reset comes before the count is read, so it must not allocate either.
            circuit->reset();
            count = allocations.count();
        });

        audio.join();
        EXPECT_EQ (count, 0u) << index;
    }
}

TEST (FilterTopologyFactory, DescriptorsAreConsistent)
{
    for (int index = 0; index < numFilterTopologies; ++index)
    {
        const auto circuit = createFilterTopology (index);

        // Asks in two different modes, since a circuit may describe its knobs differently from one
        // mode to another.
        for (const auto mode : { 1, 5 })
        {
            for (int k = 0; k < 4; ++k)
            {
                const auto& d = circuit->getKnobDescriptor (k, mode);
                SCOPED_TRACE ("index " + juce::String (index) + " knob " + d.getLabel());

                EXPECT_FALSE (d.getLabel().isEmpty());
                EXPECT_LT (d.min, d.max);
                EXPECT_TRUE (d.defaultValue >= d.min && d.defaultValue <= d.max);
                // A mid of -1 is accepted whatever the range; any other value must lie strictly
                // between the ends.
                EXPECT_TRUE (d.mid == -1.0f || (d.mid > d.min && d.mid < d.max));
                // The help text must have at least one line break.
                EXPECT_TRUE (d.getHelp().contains ("\n"));
            }
        }
    }
}

//==============================================================================
namespace
{
    /** The analog-style circuits: each clears itself after a non-finite value. */
    constexpr int analogCircuits[] { 1, 2, 4, 5, 7, 11, 12 };

    // Builds a circuit ready to play, with the first three knobs at the defaults of the given mode
    // and the slope chosen by the caller. The mode is set before the knobs, as it decides which
    // defaults apply.
    std::unique_ptr<FilterTopology> preparedCircuit (int index, int mode, float slope)
    {
        auto circuit = createFilterTopology (index);
        circuit->prepare ({ 44100.0, 512, 1 });
        circuit->setFilterMode (mode);
        circuit->restartControlCounter();
        const auto knobs = defaultKnobs (*circuit, mode);
        circuit->setParameters (knobs[0], knobs[1], knobs[2], slope);
        return circuit;
    }
}

TEST (FilterTopologyFactory, AnalogCircuitsSilenceANonFiniteSampleAndRecoverAtOnce)
{
    for (const auto index : analogCircuits)
    {
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE ("index " + juce::String (index) + " input " + juce::String (bad));
            auto circuit = preparedCircuit (index, 1, 24.0f);
            juce::Random random (3);

            for (int i = 0; i < 4000; ++i)
            {
                // One bad sample, at 1000, in the middle of ordinary noise. The output must be
                // exactly zero at that sample and finite from the next one on, with no reset from
                // outside.
                const auto x = i == 1000 ? bad : 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                const auto y = circuit->processSample (x);
                ASSERT_TRUE (std::isfinite (y)) << i;

                if (i == 1000)
                    EXPECT_EQ (y, 0.0f);
            }

            // Still filtering: the circuit did not stay silent.
            std::vector<float> tail (2000);

            for (auto& y : tail)
                y = circuit->processSample (0.5f * (random.nextFloat() * 2.0f - 1.0f));

            // The noise going in has an RMS of about 0.29, so this floor lies roughly 29 dB below
            // it: low enough for a filter that removes much of the signal, but out of reach for
            // one stuck at zero.
            EXPECT_GT (FilterMeasurement::rms (tail.data(), (int) tail.size()), 0.01);
        }
    }
}

TEST (FilterTopologyFactory, AnalogCircuitsStayFiniteForAnyFiniteInput)
{
    // Runs from the largest finite float down to a subnormal, 1.0e-40, and zero.
    const float extremes[] { 1.0e6f, -1.0e6f, 1.0e30f, -std::numeric_limits<float>::max(), 1.0e-40f, 0.0f };

    for (const auto index : analogCircuits)
    {
        for (const auto mode : offeredModes (index))
        {
            auto circuit = preparedCircuit (index, mode, 48.0f);
            // Replaces the defaults with high resonance and full drive.
            circuit->setParameters (2000.0f, 10.0f, 100.0f, 48.0f);

            for (int i = 0; i < 3000; ++i)
            {
                // Each value is held for 7 samples while the sign flips at every sample, so the
                // six values repeat every 42 samples and large jumps meet tiny inputs again and
                // again.
                const auto y = circuit->processSample (extremes[(size_t) (i / 7) % std::size (extremes)] * (i % 2 == 0 ? 1.0f : -1.0f));
                ASSERT_TRUE (std::isfinite (y)) << "index " << index << " mode " << mode << " sample " << i;
            }
        }
    }
}

TEST (FilterTopologyFactory, AnalogCircuitsGiveSilenceOrBoundedNoiseForSilence)
{
    for (const auto index : analogCircuits)
    {
        for (const auto drive : { 0.0f, 50.0f, 100.0f })
        {
            auto circuit = createFilterTopology (index);
            circuit->prepare ({ 44100.0, 512, 1 });
            circuit->restartControlCounter();
            circuit->setParameters (1000.0f, 10.0f, drive, 24.0f);

            // The ladders add a trace of noise scaled by their feedback; the others are exact.
            const auto ladder = index == 11 || index == 12;
            std::vector<float> out (44100, 0.0f);
            circuit->processBlock (out.data(), (int) out.size());

            // A limit of zero demands exact silence, so even a tiny remainder fails. For the
            // ladders the limit of 1.0e-5 is -100 dB.
            for (const auto y : out)
                ASSERT_LE (std::abs (y), ladder ? 1.0e-5f : 0.0f) << "index " << index << " drive " << drive;
        }
    }
}

TEST (FilterTopologyFactory, AnalogCircuitsNeverAllocateOnTheAudioThread)
{
    for (const auto index : analogCircuits)
    {
        auto circuit = preparedCircuit (index, 1, 36.0f);
        auto block = AnalogNoise::make (512);
        // Starts at 1 so that the test fails if the thread never stores its count.
        std::size_t allocations = 1;

        std::thread audio ([&]
        {
            AllocationCounter counter;

            for (int i = 0; i < 512; ++i)
            {
                // The cutoff moves by 1 Hz at each sample, from 500 Hz to 1011 Hz, so the knobs
                // never rest while allocations are counted.
                circuit->setParameters (500.0f + (float) i, 5.0f, 40.0f, 36.0f);
                block[(size_t) i] = circuit->processSample (block[(size_t) i]);
            }

            // The mode change and the block path that follows it are counted as well.
            circuit->setFilterMode (5);
            circuit->processBlock (block.data(), (int) block.size());
            allocations = counter.count();
        });

        audio.join();
        EXPECT_EQ (allocations, 0u) << "index " << index;
    }
}

TEST (FilterTopologyFactory, AnalogCircuitsFollowANewSampleRateWithTheirKnobs)
{
    const auto input = AnalogNoise::make (2048);

    // Fixed component tolerances for the "Analog" cascade, so that two instances match.
    const auto make = [] (int index) -> std::unique_ptr<FilterTopology>
    {
        if (index == 1)
            return std::make_unique<SaturatedSVF> (9);

        return createFilterTopology (index);
    };

    for (const auto index : analogCircuits)
    {
        // Prepared again at a new rate after its knobs were set, and set afresh at that rate.
        auto reprepared = make (index), fresh = make (index);
        const auto knobs = defaultKnobs (*fresh, 1);

        reprepared->prepare ({ 44100.0, 512, 1 });
        reprepared->restartControlCounter();
        reprepared->setParameters (knobs[0], knobs[1], knobs[2], 24.0f);
        // Neither the knobs nor the control counter are touched after this second call, so prepare
        // alone must bring the stored knob values to the new rate.
        reprepared->prepare ({ 96000.0, 512, 1 });

        fresh->prepare ({ 96000.0, 512, 1 });
        fresh->restartControlCounter();
        fresh->setParameters (knobs[0], knobs[1], knobs[2], 24.0f);

        auto a = input, b = input;
        reprepared->processBlock (a.data(), (int) a.size());
        fresh->processBlock (b.data(), (int) b.size());
        // Compares every sample exactly, with no tolerance: a coefficient left over from 44.1 kHz
        // would show here.
        EXPECT_EQ (a, b) << "index " << index;
    }
}

TEST (FilterTables, ButterworthQualitiesAndBoundedReads)
{
    // The first argument is the number of second-order sections and the second picks one of them.
    // The expected values follow Q = 1 / (2 cos ((2k + 1) pi / 4n)): for n = 2, the angles 22.5
    // and 67.5 degrees give 0.5412 and 1.3066.
    const auto& tables = FilterTables::get();

    EXPECT_NEAR (tables.butterworthQ (1, 0), 0.70711f, 1e-5f);
    EXPECT_NEAR (tables.butterworthQ (2, 0), 0.54120f, 1e-5f);
    EXPECT_NEAR (tables.butterworthQ (2, 1), 1.30656f, 1e-5f);
    EXPECT_NEAR (tables.butterworthQ (8, 7), 5.10115f, 1e-4f);

    // Counts and sections outside the table read its edges.
    EXPECT_EQ (tables.butterworthQ (12, 11), tables.butterworthQ (8, 7));
    // A count of 0 reads as 1, and a section of -3 as 0.
    EXPECT_EQ (tables.butterworthQ (0, -3), tables.butterworthQ (1, 0));

    EXPECT_NEAR (tables.qRoot (0, 255), 20.0f, 1e-4f);
    EXPECT_NEAR (tables.qRoot (1, 0), std::sqrt (0.1f), 1e-6f);
    EXPECT_EQ (tables.melPosition (0), 0.0f);
    EXPECT_NEAR (tables.melPosition (255), 1.0f, 1e-6f);
    // Position 400 reads the last entry, 255.
    EXPECT_EQ (tables.melPosition (400), tables.melPosition (255));
}

TEST (FilterTopologyFactory, EveryCircuitPreparedWithoutARateKeepsTheRateBefore)
{
    const auto input = AnalogNoise::make (2048);

    for (int index = 0; index < numFilterTopologies; ++index)
    {
        SCOPED_TRACE ("index " + juce::String (index));

        // Fixed component tolerances for the "Analog" cascade, so that two instances match.
        const auto make = [index]() -> std::unique_ptr<FilterTopology>
        {
            return index == 1 ? std::make_unique<SaturatedSVF> (9) : createFilterTopology (index);
        };

        auto kept = make(), prepared = make();
        const auto knobs = defaultKnobs (*kept, 1);

        // Both circuits go through the same first set-up at 96 kHz, so the second prepare is the
        // only place where they differ.
        for (auto* circuit : { kept.get(), prepared.get() })
        {
            circuit->prepare ({ 96000.0, 512, 1 });
            circuit->restartControlCounter();
            circuit->setParameters (knobs[0], knobs[1], knobs[2], 24.0f);
        }

        // A rate of 0 must count as the 96 kHz from before. The other circuit is prepared again
        // too, so that whatever a second prepare does to the state happens to both.
        kept->prepare ({ 0.0, 512, 1 });
        prepared->prepare ({ 96000.0, 512, 1 });

        // The reported response must agree exactly, as well as the samples below.
        EXPECT_EQ (kept->getMagnitudeForFrequency (1000.0f, 96000.0f), prepared->getMagnitudeForFrequency (1000.0f, 96000.0f));

        auto a = input, b = input;
        kept->processBlock (a.data(), (int) a.size());
        prepared->processBlock (b.data(), (int) b.size());
        EXPECT_EQ (a, b);
    }
}

namespace
{
    /** One call of held knobs: its length, the knobs as moved from their defaults, and whether
        they are set at its first sample.
    */
    struct HeldCall
    {
        int length;
        // The cutoff is multiplied by its factor, while resonance and slope have their steps
        // added. Drive has no entry and stays at its default.
        float cutoffFactor, resonanceStep, slopeStep;
        bool set;
    };

    // The calls add up to 420 samples and include one of a single sample. The third repeats the
    // knobs before it without setting them; the sixth passes new values without setting them, and
    // both renders must treat that alike.
    constexpr HeldCall heldCalls[] { { 64, 1.0f, 0.0f, 0.0f, true }, { 37, 1.5f, 0.0f, 0.0f, true }, { 100, 1.5f, 0.0f, 0.0f, false },
                                     { 1, 0.5f, 0.5f, 0.0f, true }, { 64, 0.5f, 0.5f, 12.0f, true }, { 90, 2.0f, 0.0f, 12.0f, false },
                                     { 64, 0.8f, 0.0f, 0.0f, true } };
}

// A run in which every knob holds one value plays as the run of those values at every sample, set
// at its first sample or not at all, in the plain render: the same samples, stereo and mono.
TEST (FilterTopologyFactory, EveryCircuitPlaysAHeldRunAsTheRunOfItsValues)
{
    constexpr int rounds = 3;      // control ticks pass between the calls
    int total = 0;

    // Three rounds of 420 samples make 1260 for each channel.
    for (const auto& call : heldCalls)
        total += rounds * call.length;

    for (int index = 0; index < numFilterTopologies; ++index)
    {
        for (const auto stereo : { false, true })
        {
            SCOPED_TRACE ("index " + juce::String (index) + (stereo ? ", stereo" : ", mono"));

            // Builds one channel's circuit, always in the same way, so that a difference between
            // two of them can only come from how they are rendered.
            const auto make = [index] (float channel)
            {
                auto circuit = index == 1 ? std::make_unique<SaturatedSVF> (9) : createFilterTopology (index);
                circuit->setChannel (channel);
                circuit->prepare ({ 48000.0, 512, 1 });
                circuit->setFilterMode (offeredModes (index).front());
                circuit->restartControlCounter();
                const auto knobs = defaultKnobs (*circuit, circuit->getFilterMode());
                circuit->setParameters (knobs[0], knobs[1], knobs[2], knobs[3]);
                return circuit;
            };

            auto heldLeft = make (0.0f), heldRight = make (1.0f), runLeft = make (0.0f), runRight = make (1.0f);
            const auto defaults = defaultKnobs (*heldLeft, heldLeft->getFilterMode());
            // The first half of each buffer is the left channel and the second half the right. In
            // mono the second half is never processed and stays equal in both.
            auto held = AnalogNoise::make (2 * total);
            auto run = held;
            int start = 0;

            for (int round = 0; round < rounds; ++round)
            {
                for (const auto& call : heldCalls)
                {
                    const std::array knobs { defaults[0] * call.cutoffFactor, defaults[1] + call.resonanceStep,
                                             defaults[2], defaults[3] + call.slopeStep };
                    const auto n = (size_t) call.length;
                    // In mono the right samples are null, as is the right circuit passed with
                    // them.
                    auto* heldRightSamples = stereo ? held.data() + total + start : nullptr;
                    auto* runRightSamples = stereo ? run.data() + total + start : nullptr;

                    heldLeft->processStereoHeldRun (stereo ? heldRight.get() : nullptr, held.data() + start, heldRightSamples,
                                                    call.length, knobs, call.set);

                    std::array<std::vector<float>, 4> values;

                    // Spreads each held value over an array as long as the call, which gives the
                    // per-sample run the same knobs as the held run.
                    for (size_t k = 0; k < 4; ++k)
                        values[k].assign (n, knobs[k]);

                    // Only the first sample can be marked as setting the knobs; the zeros after it
                    // mean that nothing is set there.
                    std::vector<juce::uint8> setAt (n, 0);
                    setAt[0] = call.set ? 1 : 0;

                    // Lives until the end of this pass of the loop. The held run above comes
                    // before it, and the next one follows its destruction, so only the per-sample
                    // run is rendered under this setting.
                    const RenderCaches::ScopedSetting plain (false);
                    runLeft->processStereoRun (stereo ? runRight.get() : nullptr, run.data() + start, runRightSamples, call.length,
                                               { { values[0].data(), values[1].data(), values[2].data(), values[3].data() }, setAt.data() });
                    // Circuits keep their state from call to call, so each call carries on where
                    // the one before it ended.
                    start += call.length;
                }
            }

            EXPECT_EQ (firstDifference (held, run), -1);
            // Two renders that both left the input as it was would also be equal, so the result
            // must differ from freshly made input.
            EXPECT_NE (held, AnalogNoise::make (2 * total));     // it filtered
        }
    }
}
