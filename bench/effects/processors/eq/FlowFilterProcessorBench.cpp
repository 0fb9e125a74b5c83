// Twelve flow filters at 64-sample blocks (the synthesiser's voices), against the same twelve bare
// CreativeFilters on the same data: the ratio is the wrapper's overhead. With modulation, every
// knob of the flow filters and of the bare filters gets a per-sample buffer.

#include <benchmark/benchmark.h>

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
    // Each iteration runs one 64-sample stereo block through twelve separately prepared filters in
    // turn. The work buffer is refilled from the same source before each filter, because both
    // kinds process it in place. Arg 0 leaves the knobs alone, while arg 1 supplies per-sample
    // values of 1500, 1, 1 and 24 for four of them. The two benchmarks follow the same sequence of
    // copy, process and barrier, so a change to one loop needs the same change in the other for
    // the ratio to keep its meaning.
    constexpr int voices = 12;
    constexpr int blockSize = 64;
    constexpr double rate = 48000.0;

    /** Fills a knob's per-sample buffer, as the modulation pass does, for one block. */
    void modulate (FlowFilterProcessor& p, int knob, float value)
    {
        // knob counts from firstKnobIndex, so 0 to 3 address four consecutive parameters.
        auto* vo = p.params[FlowFilterProcessor::firstKnobIndex + knob]->getValueObject();
        // fill_n has no bounds check: modOutput must already hold at least 64 floats.
        std::fill_n (vo->modOutput.get(), blockSize, value);
        // Both flags are raised again with each fill, so the benchmark does not depend on whether
        // processing clears them.
        vo->modApplied = true;
        vo->modOutputValid = true;
    }

    void BM_FlowFilterVoices (benchmark::State& state)
    {
        const auto withModulation = state.range (0) != 0;
        const auto source = makeStereoSignal (blockSize);
        juce::AudioBuffer<float> work (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<std::unique_ptr<FlowFilterProcessor>> filters;

        for (int v = 0; v < voices; ++v)
        {
            filters.push_back (std::make_unique<FlowFilterProcessor>());
            filters.back()->loadDefaultPresetOnPrepare = false;
            filters.back()->prepareToPlay (rate, blockSize);
            // Voice 0 gets 1000 and voice 11 gets 1000 + 100 * 11 = 2100; the baseline spreads its
            // cutoffs by the same rule.
            filters.back()->params[FlowFilterProcessor::freqIndex]->setPlainValue (1000.0f + 100.0f * (float) v);
        }

        for (auto _ : state)
        {
            for (auto& f : filters)
            {
                if (withModulation)
                {
                    // The fills are inside the timed loop: 4 knobs of 64 floats make 256 writes
                    // per filter and 3072 per iteration.
                    modulate (*f, 0, 1500.0f);
                    modulate (*f, 1, 1.0f);
                    modulate (*f, 2, 1.0f);
                    modulate (*f, 3, 24.0f);
                }

                for (int c = 0; c < 2; ++c)
                    work.copyFrom (c, 0, source, c, 0, blockSize);

                f->processInternal (work, midi);
                benchmark::DoNotOptimize (work.getReadPointer (0));
            }

            benchmark::ClobberMemory();
        }
    }

    void BM_CreativeFilterVoicesBaseline (benchmark::State& state)
    {
        const auto withModulation = state.range (0) != 0;
        const auto source = makeStereoSignal (blockSize);
        juce::AudioBuffer<float> work (2, blockSize);
        std::vector<std::unique_ptr<CreativeFilter>> filters;
        // The same four values in the same knob order as the flow filters get. The filters are
        // handed raw pointers into these vectors, so the vectors must stay alive and unresized
        // while the loop runs.
        std::array<std::vector<float>, 4> knobs { std::vector<float> (blockSize, 1500.0f), std::vector<float> (blockSize, 1.0f),
                                                  std::vector<float> (blockSize, 1.0f), std::vector<float> (blockSize, 24.0f) };

        for (int v = 0; v < voices; ++v)
        {
            filters.push_back (std::make_unique<CreativeFilter>());
            filters.back()->prepare ({ rate, (juce::uint32) blockSize, 2 });
            filters.back()->setFilterMode (FilterModes::lowPass);
            filters.back()->setCutoff (1000.0f + 100.0f * (float) v);
            filters.back()->setSlope (24.0f);
        }

        for (auto _ : state)
        {
            for (auto& f : filters)
            {
                if (withModulation)
                    f->setModulationBuffers (knobs[0].data(), knobs[1].data(), knobs[2].data(), knobs[3].data(), blockSize);

                for (int c = 0; c < 2; ++c)
                    work.copyFrom (c, 0, source, c, 0, blockSize);

                // The block only refers to the samples of work, so the replacing context writes
                // its result back there.
                juce::dsp::AudioBlock<float> block (work);
                f->process (juce::dsp::ProcessContextReplacing<float> (block));
                benchmark::DoNotOptimize (work.getReadPointer (0));
            }

            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_FlowFilterVoices)->Arg (0)->Arg (1);
BENCHMARK (BM_CreativeFilterVoicesBaseline)->Arg (0)->Arg (1);

MORVEL_BENCHMARK_RATIO (BM_FlowFilterVoices, BM_CreativeFilterVoicesBaseline);
