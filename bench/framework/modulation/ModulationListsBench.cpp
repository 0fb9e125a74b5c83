// Cost of a block of modulation (16 sources x 8 links: render, accumulate, write back) against
// writing the same number of values with a plain loop; and the voices' per-sample multiply-add,
// vectorised, against a scalar loop.

#include <benchmark/benchmark.h>

#include "framework/modulation/ModulationLists.h"
#include "support/RatioReport.h"

#include <vector>

namespace
{
    // With 8 links per source this makes 128 links. There are also numSources parameters, so the
    // same constant sizes both sides of the links.
    constexpr int numSources = 16;
    constexpr int linksPerSource = 8;

    /** A source rendering a slowly moving value (what an LFO costs at most, without its maths). */
    class RampMod : public AutoMod
    {
    public:
        // The type matches the one this class is registered for in Processor, where the maker for
        // lfoType returns a RampMod.
        RampMod()   { setModType (lfoType); }

        void process (ModState& state) override
        {
            // The length must be set first, because the loop below covers whatever size output
            // has.
            state.setOutputLength (state.blockSize);

            // Ramps upwards and drops by 2 on passing 1, so the values stay within -1 to 1: a
            // phase of 1.00005 becomes -0.99995. A full sweep takes about 20000 samples, far more
            // than one block.
            for (auto& v : state.output)
                v = (phase += 0.0001f) > 1.0f ? (phase -= 2.0f) : phase;

            pushDisplayValue (&state);
        }

        // Held by the source rather than by the state, so the ramp carries on from one block to
        // the next.
        float phase = 0.0f;
    };

    // Builds the parameters, then the lists over them, then the sources and their links. The order
    // matters: links point at parameters that must already exist, and the LFO maker has to be
    // registered before the first LFO is created.
    struct Processor
    {
        Processor()
        {
            for (int i = 0; i < numSources; ++i)
            {
                auto* p = owner.params.add (std::make_unique<MidiParam> ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
                p->acceptsBlockModulation = true;
            }

            lists = std::make_unique<ModulationLists> (owner);
            lists->setSourceMaker (AutoMod::lfoType, [] { return AutoMod::Ptr (new RampMod()); });
            lists->prepare (48000.0);

            for (int s = 0; s < numSources; ++s)
            {
                // Even numbers become envelopes and odd ones LFOs, eight of each. Only the LFO
                // type gets a maker here, so the envelopes are not replaced by ramps.
                auto source = lists->createMod (s % 2 == 0 ? AutoMod::adsrType : AutoMod::lfoType);

                // The targets are shifted by one per source and wrap around: source 0 reaches
                // parameters 0 to 7, source 15 reaches 15 and then 0 to 6. Each parameter
                // therefore ends up with exactly eight links.
                for (int k = 0; k < linksPerSource; ++k)
                    source->addLink (owner.params[(s + k) % numSources], 0.1f);
            }

            context.runsProcessorPasses = true;
            context.isInstrument = true;
            context.activeNotes = 1;
        }

        // Declared before lists, which is constructed from it. Members are destroyed in reverse
        // order, so the lists go first and the parameters outlive them.
        ObjectWithParamArray owner;
        std::unique_ptr<ModulationLists> lists;
        ModulationLists::BlockContext context;
    };

    void BM_ModulationBlock (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        Processor processor;
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();

        for (auto _ : state)
        {
            // The three passes share one unchanged context and run in this order in each
            // iteration. The buffer was cleared once before the loop, and its refill is not part
            // of the timing.
            processor.lists->processModulation (buffer, processor.context);
            processor.lists->processAudioRateModulation (buffer, processor.context);
            processor.lists->applyBlockModulation (processor.context);
            benchmark::ClobberMemory();
        }

        // Counts one item per link and sample, as the plain loop below does: 16 x 8 x 64 = 8192
        // for the smaller block.
        state.SetItemsProcessed ((int64_t) state.iterations() * numSources * linksPerSource * n);
    }

    /** The same number of values written by a plain loop: one per link and sample. */
    void BM_PlainLinkWriteBaseline (benchmark::State& state)
    {
        const auto n = (size_t) state.range (0);
        std::vector<float> source (n, 0.25f);
        std::vector<std::vector<float>> targets ((size_t) numSources, std::vector<float> (n));

        for (auto _ : state)
        {
            for (int l = 0; l < numSources * linksPerSource; ++l)
            {
                // 128 links share 16 targets, so each target is written eight times per pass. The
                // values are assigned, not summed, which leaves out the accumulation that real
                // links need.
                auto& out = targets[(size_t) l % targets.size()];

                for (size_t i = 0; i < n; ++i)
                    out[i] = source[i] * 0.1f;
            }

            benchmark::DoNotOptimize (targets.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * numSources * linksPerSource * (int64_t) n);
    }

    //==============================================================================
    void BM_VoiceMultiplyAddVectorised (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        std::vector<float> output ((size_t) n, 0.5f), target ((size_t) n, 0.0f);

        for (auto _ : state)
        {
            // The target is not reset between passes and grows by 0.15 each time. It cannot
            // overflow: once a float is large enough, adding 0.15 no longer changes it.
            juce::FloatVectorOperations::addWithMultiply (target.data(), output.data(), 0.3f, n);
            benchmark::DoNotOptimize (target.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    // The optimize attribute makes GCC keep this loop scalar. Without noinline the body could be
    // merged into the caller, which is compiled with the ordinary settings.
    __attribute__ ((noinline, optimize ("no-tree-vectorize")))
    void scalarMultiplyAdd (float* dest, const float* src, float depth, int n)
    {
        for (int i = 0; i < n; ++i)
            dest[i] += src[i] * depth;
    }

    // Uses the same lengths, start values and depth as the vectorised case, so the loop itself is
    // what differs.
    void BM_VoiceMultiplyAddScalar (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        std::vector<float> output ((size_t) n, 0.5f), target ((size_t) n, 0.0f);

        for (auto _ : state)
        {
            scalarMultiplyAdd (target.data(), output.data(), 0.3f, n);
            benchmark::DoNotOptimize (target.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }
}

BENCHMARK (BM_ModulationBlock)->Arg (64)->Arg (512);
BENCHMARK (BM_PlainLinkWriteBaseline)->Arg (64)->Arg (512);
BENCHMARK (BM_VoiceMultiplyAddVectorised)->Arg (64)->Arg (512);
BENCHMARK (BM_VoiceMultiplyAddScalar)->Arg (64)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_ModulationBlock, BM_PlainLinkWriteBaseline);
MORVEL_BENCHMARK_RATIO (BM_VoiceMultiplyAddVectorised, BM_VoiceMultiplyAddScalar);
