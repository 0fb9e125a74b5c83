// The three equalisers per stereo block at 48 kHz, each against the same number of JUCE IIR
// sections doing the same filtering work on the same data, and the crossover EQ gliding
// (coefficients at every sample) against the same EQ at rest (coefficients once per block).

#include <benchmark/benchmark.h>

#include "effects/processors/eq/GraphicEQProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <vector>

namespace
{
    // Runs each equaliser in place on a fresh copy of one stereo signal through runBlock, which
    // holds the timed loop for all three. The JUCE baselines have their own loops and build on
    // filterInPlace, with one filter object per section and channel because each keeps its own
    // history. Parameters, coefficients and buffers are set up before timing; the exception is the
    // gliding run, which changes a parameter before every block.
    constexpr double rate = 48000.0;

    using IIR = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The caller must have prepared the processor for work's length, and source needs two channels
    // of at least that many samples. beforeBlock may be empty; otherwise it gets the block number,
    // counted from 0, and its cost is part of the measured time.
    void runBlock (benchmark::State& state, InternalPlugin& processor, const juce::AudioBuffer<float>& source,
                   juce::AudioBuffer<float>& work, const std::function<void (int)>& beforeBlock = {})
    {
        const auto n = work.getNumSamples();
        juce::MidiBuffer midi;
        int iteration = 0;

        for (auto _ : state)
        {
            if (beforeBlock)
                beforeBlock (iteration++);

            // Processing overwrites work, so without this copy each block would filter the
            // previous block's output.
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            processor.processInternal (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    // The block is built on the address of the local pointer, as an array of one channel, so it
    // must not outlive this call. The filter carries its state from call to call, so one object
    // must serve only one channel.
    void filterInPlace (IIR& filter, float* data, int n)
    {
        juce::dsp::AudioBlock<float> block (&data, 1, (size_t) n);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    //==============================================================================
    void BM_GraphicEQ31Bands (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);

        GraphicEQProcessor eq (31);
        eq.loadDefaultPresetOnPrepare = false;

        // The values cycle from -3 to 3: band 0 gets -3, band 6 gets 3 and band 7 starts again at
        // -3.
        for (int b = 0; b < 31; ++b)
            eq.params[GraphicEQProcessor::firstBandIndex + b]->setPlainValue ((float) (b % 7) - 3.0f);

        eq.prepareToPlay (rate, n);
        runBlock (state, eq, source, work);
    }

    /** 31 parallel bands of JUCE IIR sections (60 per channel), each band copied and summed. */
    void BM_GraphicEQIIRBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n), band (2, n), sum (2, n);
        // 31 bands have 30 crossovers between them; the first index is the crossover, the second
        // the channel.
        std::vector<std::array<IIR, 2>> lowPass (30), highPass (30);

        for (int k = 0; k < 30; ++k)
            for (int c = 0; c < 2; ++c)
            {
                // Crossover k separates band k from band k + 1, so its low-pass belongs to the
                // lower band and its high-pass to the upper one.
                const auto fc = GraphicEQProcessor::crossoverFrequency (k, 31, rate);
                lowPass[(size_t) k][(size_t) c].coefficients = Coefficients::makeLowPass (rate, fc, 0.70710677f);
                highPass[(size_t) k][(size_t) c].coefficients = Coefficients::makeHighPass (rate, fc, 0.70710677f);
                // Resetting after the coefficients are assigned sizes the filter state for their
                // order, which keeps that allocation out of the timed loop.
                lowPass[(size_t) k][(size_t) c].reset();
                highPass[(size_t) k][(size_t) c].reset();
            }

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            sum.clear();

            for (int b = 0; b < 31; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    // Filtering is in place, so each band works on its own copy and work stays
                    // intact for the bands that follow.
                    band.copyFrom (c, 0, work, c, 0, n);

                    // The outermost bands have one neighbour and need one section, the 29 between
                    // them need two: 1 + 29 * 2 + 1 = 60.
                    if (b < 30) filterInPlace (lowPass[(size_t) b][(size_t) c], band.getWritePointer (c), n);
                    if (b > 0)  filterInPlace (highPass[(size_t) b - 1][(size_t) c], band.getWritePointer (c), n);

                    // A gain other than 1 makes addFrom multiply each sample as well as add it.
                    sum.addFrom (c, 0, band, c, 0, n, 0.9f);
                }

            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, sum, c, 0, n);

            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    void BM_TesselEQ10Bands (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);

        TesselEQAP eq (TesselEQAP::Role::embedded);

        for (auto& band : eq.bands)
            band.filter->bandSet = band.filter->bandEnabled = true;

        eq.prepareToPlay (rate, n);
        runBlock (state, eq, source, work);
    }

    /** Ten JUCE IIR peak sections in series per channel. */
    void BM_TesselIIRBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        std::vector<std::array<IIR, 2>> peaks (10);

        for (int b = 0; b < 10; ++b)
            for (auto& f : peaks[(size_t) b])
            {
                // Centres run from 100 Hz to 1000 Hz in steps of 100, with a Q of 2. The gain is
                // linear: 1.26 is about +2 dB.
                f.coefficients = Coefficients::makePeakFilter (rate, 100.0 * (b + 1), 2.0, 1.26f);
                f.reset();
            }

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
            {
                work.copyFrom (c, 0, source, c, 0, n);

                for (auto& band : peaks)
                    filterInPlace (band[(size_t) c], work.getWritePointer (c), n);
            }

            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    void runMultiBand (benchmark::State& state, bool glide)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);

        MultiBandEQProcessor eq;
        // The glide changes its parameter only after this call, so both runs start from the same
        // prepared state.
        eq.prepareToPlay (rate, n);

        // Gliding: every block asks for a new lower crossover, so the smoother never settles.
        runBlock (state, eq, source, work, [&] (int i)
        {
            // Block 0 asks for 300, block 1 for 200, and so on. The steady run makes the same
            // callback and skips the write, so the call overhead is in both timings.
            if (glide)
                eq.params[MultiBandEQProcessor::freqLoIndex]->setPlainValue (i % 2 == 0 ? 300.0f : 200.0f);
        });
    }

    void BM_MultiBandEQGliding (benchmark::State& state)   { runMultiBand (state, true); }
    void BM_MultiBandEQSteady (benchmark::State& state)    { runMultiBand (state, false); }
}

BENCHMARK (BM_GraphicEQ31Bands)->Arg (512);
BENCHMARK (BM_GraphicEQIIRBaseline)->Arg (512);
BENCHMARK (BM_TesselEQ10Bands)->Arg (512);
BENCHMARK (BM_TesselIIRBaseline)->Arg (512);
BENCHMARK (BM_MultiBandEQGliding)->Arg (512);
BENCHMARK (BM_MultiBandEQSteady)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_GraphicEQ31Bands, BM_GraphicEQIIRBaseline);
MORVEL_BENCHMARK_RATIO (BM_TesselEQ10Bands, BM_TesselIIRBaseline);
MORVEL_BENCHMARK_RATIO (BM_MultiBandEQGliding, BM_MultiBandEQSteady);
