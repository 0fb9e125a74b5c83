/*
 * Times the work parameters do during a block against bare loops that touch a matching number of
 * events, pointers or floats. ParamBank supplies the parameters and one fixed MIDI buffer to the
 * MIDI and value-setting cases, and ModulationFixture supplies a value object with a filled
 * modulation input to the per-sample ones. All set-up is done before the timed loops. The MIDI and
 * value-setting cases report the same item counts as their baselines, while the modulation cases
 * report plain time per block of n samples. The pairs to compare are listed at the end.
 */
#include <benchmark/benchmark.h>

#include "framework/parameters/MidiParam.h"
#include "support/RatioReport.h"

#include <atomic>
#include <memory>
#include <vector>

// The audio thread's parameter work: a block of 32 MIDI events offered to 256 parameters (mapped
// to the block's controllers, or without mappings), setNormalisedValue from the audio thread, and
// per-sample modulation over a skewed range. No message manager runs here, so the parameters
// take their audio-thread paths (atomics only; the state tree waits for the message thread).

namespace
{
    constexpr int numParams = 256;
    constexpr int numEvents = 32;

    struct ParamBank
    {
        explicit ParamBank (bool mapped)
        {
            for (int i = 0; i < numParams; ++i)
            {
                params.push_back (std::make_unique<MidiParam> ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 100.0f)));

                // Gives each parameter its own channel and controller: parameter 130 gets channel
                // 2, controller 10. Dividing by 120 keeps to controllers 0 to 119, because MIDI
                // reserves 120 to 127 for channel mode messages.
                if (mapped)
                    params.back()->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1 + i / 120, i % 120, 0), {}));
            }

            // Event e carries the channel and controller given to parameter e * 8, so in a mapped
            // bank the events belong to 32 of the 256 parameters. Event 15 has index 120, hence
            // channel 2, controller 0. Values wrap below 128, and the positions run from 0 to 496
            // in steps of 16.
            for (int e = 0; e < numEvents; ++e)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (e * 8) / 120, (e * 8) % 120, (e * 37) % 128), e * 16);
        }

        void processBlock()
        {
            // Each parameter is handed the whole buffer, so the work grows with events times
            // parameters: 32 x 256 = 8192 pairs per block.
            for (auto& p : params)
                p->processMidiMessage (midi, out, {}, -1.0f);
        }

        std::vector<std::unique_ptr<MidiParam>> params;
        juce::MidiBuffer midi, out;
    };

    void reportPerEventAndParameter (benchmark::State& state)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * numEvents * numParams);
        state.counters["events x params"] = numEvents * numParams;
    }
}

/** Baseline: reading the block's events once per parameter, without doing anything with them. */
static void MidiBlockScanBaseline (benchmark::State& state)
{
    // Only the bank's MIDI buffer is read here, so the parameters need no mappings.
    ParamBank bank (false);

    for (auto _ : state)
    {
        int sum = 0;

        // Adds up the second byte of each message, its controller number, so that the reads have a
        // result the compiler must keep.
        for (int p = 0; p < numParams; ++p)
            for (const auto event : bank.midi)
                sum += event.data[1];

        benchmark::DoNotOptimize (sum);
    }

    reportPerEventAndParameter (state);
}

/** Baseline of the unmapped case, which reads no event: per parameter, one acquire load of a
    mapping list's pointer and a check that the list is empty.
*/
static void MappingListCheckBaseline (benchmark::State& state)
{
    std::vector<std::vector<int>> lists ((size_t) numParams);
    // Sized once at construction, because atomics can be neither copied nor moved and the vector
    // could not grow later. The stored pointers stay valid as long as lists is not resized either.
    std::vector<std::atomic<const std::vector<int>*>> published ((size_t) numParams);

    for (size_t p = 0; p < lists.size(); ++p)
        published[p].store (&lists[p]);

    for (auto _ : state)
    {
        int mapped = 0;

        // All lists are empty, so the count stays 0 and what is timed is the load and the check.
        for (auto& list : published)
            mapped += list.load (std::memory_order_acquire)->empty() ? 0 : 1;

        benchmark::DoNotOptimize (mapped);
    }

    reportPerEventAndParameter (state);
}

static void ProcessMidiMessageMapped (benchmark::State& state)
{
    ParamBank bank (true);

    for (auto _ : state)
        bank.processBlock();

    reportPerEventAndParameter (state);
}

static void ProcessMidiMessageUnmapped (benchmark::State& state)
{
    // Uses the same 32 events as the mapped case; the missing mappings are the only difference.
    ParamBank bank (false);

    for (auto _ : state)
        bank.processBlock();

    reportPerEventAndParameter (state);
}

/** Baseline: storing one float per parameter into an atomic. */
static void AtomicStoreBaseline (benchmark::State& state)
{
    std::vector<std::atomic<float>> values (numParams);
    float v = 0.0f;

    for (auto _ : state)
    {
        // Climbs in steps of 0.01 and returns to 0 once above 0.9, so each pass writes a value
        // different from the one before. A setter that skips unchanged values would therefore gain
        // nothing.
        v = v > 0.9f ? 0.0f : v + 0.01f;

        for (auto& value : values)
            value.store (v, std::memory_order_relaxed);

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * numParams);
}

static void SetNormalisedValueAudioThread (benchmark::State& state)
{
    ParamBank bank (false);
    float v = 0.0f;

    for (auto _ : state)
    {
        v = v > 0.9f ? 0.0f : v + 0.01f;

        // All parameters receive the same value, following the same sequence as
        // AtomicStoreBaseline.
        for (auto& p : bank.params)
            p->setNormalisedValue (v, true, 0.0f);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * numParams);
}

//==============================================================================
namespace
{
    struct ModulationFixture
    {
        explicit ModulationFixture (float skew)
        {
            // The skew decides how costly the mapping is. With 0.3, a normalised 0.5 maps to about
            // 2002, using 0.5 to the power 1/0.3; with 1.0 the range is linear and 0.5 maps to
            // 10010.
            value.setUnitRange (0, juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, skew), 0, 1);
            // Must come before the loop below, which writes into modInput.
            value.prepareModulationBuffers();
            value.sampleModEnabled = true;
            value.setPlainValue (1000.0f, false);

            // Fills the input up to maxModSamples, so the benchmarks may use block sizes up to
            // that limit and no more. The sine stays within -0.3 to 0.3 and repeats about every
            // 628 samples.
            for (int i = 0; i < ParameterValueObject::maxModSamples; ++i)
                value.modInput[(size_t) i] = 0.3f * std::sin ((float) i * 0.01f);
        }

        ParameterValueObject value;
    };
}

/** Baseline: copying the modulation input to the output. */
static void ModulationCopyBaseline (benchmark::State& state)
{
    // The copy does not look at the range, so the skew chosen here has no effect on it.
    ModulationFixture f (0.3f);
    const auto n = (int) state.range (0);

    for (auto _ : state)
    {
        juce::FloatVectorOperations::copy (f.value.modOutput.get(), f.value.modInput.get(), n);
        benchmark::ClobberMemory();
    }
}

static void ApplyModulationSkewed (benchmark::State& state)
{
    ModulationFixture f (0.3f);
    const auto n = (int) state.range (0);

    for (auto _ : state)
    {
        // Cleared before each call so that no pass starts with the flag left by the one before.
        f.value.modApplied = false;
        f.value.applyModulation (n);
        benchmark::ClobberMemory();
    }
}

static void ApplyModulationLinear (benchmark::State& state)
{
    // A skew of 1.0 makes the range linear; everything else matches the skewed case, so the
    // difference between the two is the cost of the skew.
    ModulationFixture f (1.0f);
    const auto n = (int) state.range (0);

    for (auto _ : state)
    {
        f.value.modApplied = false;
        f.value.applyModulation (n);
        benchmark::ClobberMemory();
    }
}

BENCHMARK (MidiBlockScanBaseline);
BENCHMARK (ProcessMidiMessageMapped);
BENCHMARK (MappingListCheckBaseline);
BENCHMARK (ProcessMidiMessageUnmapped);
BENCHMARK (AtomicStoreBaseline);
BENCHMARK (SetNormalisedValueAudioThread);
BENCHMARK (ModulationCopyBaseline)->Arg (512)->Arg (8192);
BENCHMARK (ApplyModulationSkewed)->Arg (512)->Arg (8192);
BENCHMARK (ApplyModulationLinear)->Arg (512)->Arg (8192);

MORVEL_BENCHMARK_RATIO (ProcessMidiMessageMapped, MidiBlockScanBaseline);
MORVEL_BENCHMARK_RATIO (ProcessMidiMessageUnmapped, MappingListCheckBaseline);
MORVEL_BENCHMARK_RATIO (SetNormalisedValueAudioThread, AtomicStoreBaseline);
MORVEL_BENCHMARK_RATIO (ApplyModulationSkewed, ModulationCopyBaseline);
MORVEL_BENCHMARK_RATIO (ApplyModulationLinear, ModulationCopyBaseline);
