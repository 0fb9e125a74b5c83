// Cost of the filter cascade and of CreativeFilter blocks, against JUCE's single TPT
// state-variable filter (one 12 dB section) on the same stereo 512-sample block, and against the
// limit of such a section: a plain per-sample TPT low-pass whose coefficients are computed once per
// sample for both channels.

#include <benchmark/benchmark.h>

#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/FilterMath.h"
#include "dsp/filters/LinearSVF.h"
#include "support/RatioReport.h"

#include <chrono>
#include <vector>

namespace
{
    // These two also set the real-time length of a block in reportBudgetShare: 512 / 48000, about
    // 10.67 ms.
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    // The same seed always gives the same samples, so benchmarks that share a seed filter
    // identical input. Values run from -1 up to, but not including, 1: a random 0.75 becomes 0.5.
    std::vector<float> noiseBlock (int seed)
    {
        juce::Random random (seed);
        std::vector<float> block (blockSize);

        for (auto& x : block)
            x = random.nextFloat() * 2.0f - 1.0f;

        return block;
    }

    /** A per-sample cutoff sweep of the kind an envelope produces. */
    std::vector<float> cutoffSweep (float start, float end)
    {
        std::vector<float> sweep (blockSize);

        // Dividing by the block size rather than by the last index means the end value is
        // approached but not reached. From 500 to 4000 the step is about 6.84 Hz and the last
        // sample gets about 3993 Hz.
        for (int i = 0; i < blockSize; ++i)
            sweep[(size_t) i] = start + (end - start) * (float) i / (float) blockSize;

        return sweep;
    }

    //==============================================================================
    /** Baseline: JUCE's TPT filter, stereo; arguments 1 and 2 modulate the cutoff every sample. */
    void BM_JuceTPT (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Arguments 1 and 2 take the same path here. Both are registered so that each modulated
        // form of the cascade has a baseline row with the same argument.
        const auto modulated = state.range (0) != 0;
        juce::dsp::StateVariableTPTFilter<float> filter;
        // One instance serves both channels, keeping separate state for each, whereas the cascade
        // benchmarks use one instance per channel.
        filter.prepare ({ rate, blockSize, 2 });
        filter.setCutoffFrequency (1000.0f);

        const auto input = noiseBlock (1);
        const auto sweep = cutoffSweep (500.0f, 4000.0f);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            // The filter overwrites the buffer, so the noise is copied in again for each
            // iteration; this copy is part of the measured time.
            buffer.copyFrom (0, 0, input.data(), blockSize);
            buffer.copyFrom (1, 0, input.data(), blockSize);

            if (modulated)
            {
                auto* left = buffer.getWritePointer (0);
                auto* right = buffer.getWritePointer (1);

                for (int i = 0; i < blockSize; ++i)
                {
                    // One call covers both channels, so a block costs 512 coefficient updates. It
                    // must come before the two processSample calls for the sample to use its own
                    // cutoff.
                    filter.setCutoffFrequency (sweep[(size_t) i]);
                    left[i] = filter.processSample (0, left[i]);
                    right[i] = filter.processSample (1, right[i]);
                }
            }
            else
            {
                juce::dsp::AudioBlock<float> block (buffer);
                filter.process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    /** The limit: one TPT low-pass section per channel, written out, coefficients shared by the
        two channels; arguments 1 and 2 recompute them every sample from the sweep.
    */
    void BM_TPTSharedCoefficientsLimit (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        const auto modulated = state.range (0) != 0;
        const auto input = noiseBlock (1);
        const auto sweep = cutoffSweep (500.0f, 4000.0f);
        std::vector<float> l (blockSize), r (blockSize);
        // Two integrator states per channel. They live outside the timed loop, so the filter runs
        // on across blocks instead of restarting from silence.
        float s1[2] {}, s2[2] {};
        // The damping, 1 / Q for a Q of 0.707, which matches the default resonance of the JUCE
        // filter in BM_JuceTPT.
        constexpr float k = 1.414f;

        for (auto _ : state)
        {
            l = input;
            r = input;

            // The cutoff is passed as a fraction of the sample rate, here 1000 / 48000 or about
            // 0.0208. In the steady case this warp and the division below happen once per block,
            // within the timed part.
            auto g = FilterMath::warp (1000.0f / (float) rate);
            auto norm = 1.0f / (1.0f + g * (g + k));

            for (int i = 0; i < blockSize; ++i)
            {
                if (modulated)
                {
                    // Done before the channel loop so that both channels share one warp and one
                    // division: 512 of each per block instead of 1024.
                    g = FilterMath::warp (sweep[(size_t) i] / (float) rate);
                    norm = 1.0f / (1.0f + g * (g + k));
                }

                float* channels[] = { l.data(), r.data() };

                for (int c = 0; c < 2; ++c)
                {
                    const auto x = channels[c][i];
                    // Solves the feedback loop for the high-pass output directly, so no one-sample
                    // delay is needed in the loop. With g = 1, zero states and x = 1, norm is
                    // about 0.293, and hp, bp and lp all come out as 0.293; hp + k * bp + lp then
                    // gives back 1.
                    const auto hp = (x - (g + k) * s1[c] - s2[c]) * norm;
                    const auto bp = g * hp + s1[c];
                    // The state may only change after bp has read its old value. Since bp already
                    // holds g * hp plus the old state, this adds 2 * g * hp to it. The second
                    // integrator follows the same order with lp and s2.
                    s1[c] = g * hp + bp;
                    const auto lp = g * bp + s2[c];
                    s2[c] = g * bp + lp;
                    channels[c][i] = lp;
                }
            }

            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (r.data());
            benchmark::ClobberMemory();
        }
    }

    /** The cascade at a slope, stereo (two instances); argument 1 modulates the cutoff every sample
        through the per-sample calls, argument 2 through the block call.
    */
    void runLinearSVF (benchmark::State& state, float slope)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Unlike in the two functions above, only argument 1 counts as modulated here; argument 2
        // is picked up by blockRun below, and argument 0 leaves both false.
        const auto modulated = state.range (0) == 1;
        LinearSVF left, right;
        right.setChannel (1.0f);

        // Both instances get the same settings, and the steady run relies on them for its whole
        // length. The resonance of 0.707 corresponds to the damping used in the limit benchmark.
        for (auto* svf : { &left, &right })
        {
            svf->prepare ({ rate, blockSize, 1 });
            svf->setFilterMode (1);
            svf->restartControlCounter();
            svf->setParameters (1000.0f, 0.707f, 0.0f, slope);
        }

        const auto input = noiseBlock (2);
        const auto sweep = cutoffSweep (500.0f, 4000.0f);
        std::vector<float> l (blockSize), r (blockSize);

        // Argument 2: the same sweep through the block call that takes the knob buffers.
        const auto blockRun = state.range (0) == 2;
        // Only the cutoff varies. The other three knobs are constant buffers holding the values
        // that the per-sample path passes to setParameters, so both modulated paths ask for the
        // same sound.
        const std::vector<float> resonances (blockSize, 0.707f), spreads (blockSize, 0.0f), slopes (blockSize, slope);
        // Flags all 512 samples as points where the knobs are set, the counterpart of calling
        // setParameters for every sample.
        const std::vector<juce::uint8> everySample (blockSize, 1);
        // The run holds raw pointers into the vectors above, so those must outlive the timed loop
        // and must not be resized. The entries follow the argument order of setParameters: cutoff,
        // resonance, spread, slope.
        FilterTopology::KnobRun run;
        run.values[0] = sweep.data();
        run.values[1] = resonances.data();
        run.values[2] = spreads.data();
        run.values[3] = slopes.data();
        run.setAt = everySample.data();

        for (auto _ : state)
        {
            l = input;
            r = input;

            if (blockRun)
            {
                // A single call on the left instance filters both channels, with the right
                // instance handed in as a pointer.
                left.processStereoRun (&right, l.data(), r.data(), blockSize, run);
            }
            else if (modulated)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    // Each instance is set separately, so a block makes 1024 setParameters calls,
                    // twice the number of cutoff updates in BM_JuceTPT.
                    left.setParameters (sweep[(size_t) i], 0.707f, 0.0f, slope);
                    right.setParameters (sweep[(size_t) i], 0.707f, 0.0f, slope);
                    l[(size_t) i] = left.processSample (l[(size_t) i]);
                    r[(size_t) i] = right.processSample (r[(size_t) i]);
                }
            }
            else
            {
                left.processBlock (l.data(), blockSize);
                right.processBlock (r.data(), blockSize);
            }

            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (r.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_LinearSVF12 (benchmark::State& state)    { runLinearSVF (state, 12.0f); }
    void BM_LinearSVF96 (benchmark::State& state)    { runLinearSVF (state, 96.0f); }
    void BM_LinearSVF24 (benchmark::State& state)    { runLinearSVF (state, 24.0f); }   // two sections, the voices' default

    //==============================================================================
    void prepareFilter (CreativeFilter& filter, float cutoff)
    {
        // One CreativeFilter takes both channels, hence the channel count of 2. The reset comes
        // last, once all the knobs have their values.
        filter.prepare ({ rate, blockSize, 2 });
        filter.setFilterMode (1);
        filter.setCutoff (cutoff);
        filter.setResonance (0.707f);
        filter.setDrive (0.0f);
        filter.setSlope (24.0f);
        filter.reset();
    }

    /** Baseline: a steady CreativeFilter block (argument unused, kept for the ratio). */
    void BM_CreativeFilterSteady (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        CreativeFilter filter;
        prepareFilter (filter, 1000.0f);
        const auto input = noiseBlock (3);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            buffer.copyFrom (0, 0, input.data(), blockSize);
            buffer.copyFrom (1, 0, input.data(), blockSize);
            // The block only refers to the buffer's memory, so process writes its result straight
            // back into the buffer.
            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    /** A block in which a type change commits and crossfades (two pairs of circuits running). */
    void BM_CreativeFilterCrossfade (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Declared before the filter that is constructed with it, so it is destroyed after the
        // filter.
        RetireList retired;
        CreativeFilter filter (retired);
        prepareFilter (filter, 1000.0f);
        const auto input = noiseBlock (4);
        juce::AudioBuffer<float> buffer (2, blockSize);
        int type = 0;

        for (auto _ : state)
        {
            // The type change and the input copy are kept out of the measured time. Pausing has a
            // cost of its own, which is why the ratio uses BM_CreativeFilterPausedSteady as its
            // baseline.
            state.PauseTiming();
            // Alternates 13, 0, 13 and so on, so each iteration asks for a type other than the one
            // before. Repeating a type would leave no change to crossfade.
            type = type == 0 ? 13 : 0;
            filter.setType (type);     // message-thread work, not part of the audio block
            // Called in every paused stretch, so that freeing is not timed and retired objects do
            // not pile up over the iterations.
            retired.freeRetired();
            buffer.copyFrom (0, 0, input.data(), blockSize);
            buffer.copyFrom (1, 0, input.data(), blockSize);
            state.ResumeTiming();

            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    /** Baseline for the crossfade with the same pause/resume overhead and no type change. */
    void BM_CreativeFilterPausedSteady (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        CreativeFilter filter;
        prepareFilter (filter, 1000.0f);
        // The same seed and the same knobs as the crossfade run, so the two differ only in the
        // type change.
        const auto input = noiseBlock (4);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            state.PauseTiming();
            buffer.copyFrom (0, 0, input.data(), blockSize);
            buffer.copyFrom (1, 0, input.data(), blockSize);
            state.ResumeTiming();

            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    constexpr int voices = 12;

    /** budgetShare: the fraction of the 512-sample block's real time at 48 kHz the work took. */
    void reportBudgetShare (benchmark::State& state, double seconds)
    {
        // The measured seconds divided by the audio time of all the blocks. For 1000 iterations
        // the audio lasts about 10.67 s, so 0.533 s of work gives 0.05, or 5 percent. A value
        // above 1 means the voices could not keep up with playback. The iteration count is
        // complete only after the timed loop, so call this afterwards.
        state.counters["budgetShare"] = seconds / ((double) state.iterations() * blockSize / rate);
    }

    // Gives each voice its own range, narrower for higher numbers: voice 0 goes from 300 towards
    // 5000 Hz, voice 11 from 1400 towards 2800 Hz. Both twelve-voice benchmarks use these sweeps,
    // so their cutoffs match.
    std::vector<float> voiceSweep (int v)   { return cutoffSweep (300.0f + 100.0f * (float) v, 5000.0f - 200.0f * (float) v); }

    /** Times blocks of twelve voices: each voice's stereo block is the same noise, filtered by
        filterVoice (voice, left, right).
    */
    template <typename FilterVoice>
    void timeTwelveVoices (benchmark::State& state, FilterVoice&& filterVoice)
    {
        const auto input = noiseBlock (5);
        juce::AudioBuffer<float> buffer (2, blockSize);
        double seconds = 0.0;

        for (auto _ : state)
        {
            // The elapsed time is also taken by hand because budgetShare needs it as a number of
            // seconds. It covers the input copies as well as the filtering, for both filters
            // alike.
            const auto start = std::chrono::steady_clock::now();

            for (int v = 0; v < voices; ++v)
            {
                // All voices share one buffer, so the noise is restored before each of them;
                // otherwise voice 1 would filter the output of voice 0.
                buffer.copyFrom (0, 0, input.data(), blockSize);
                buffer.copyFrom (1, 0, input.data(), blockSize);
                filterVoice (v, buffer);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }

            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        reportBudgetShare (state, seconds);
    }

    /** Twelve voices, each a stereo CreativeFilter at 24 dB with a per-sample cutoff sweep. */
    void BM_TwelveVoiceFilters (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Holding the filters by pointer lets the vector grow without moving them.
        std::vector<std::unique_ptr<CreativeFilter>> filters;
        std::vector<std::vector<float>> sweeps;

        for (int v = 0; v < voices; ++v)
        {
            filters.push_back (std::make_unique<CreativeFilter>());
            prepareFilter (*filters.back(), 1000.0f);
            sweeps.push_back (voiceSweep (v));
        }

        timeTwelveVoices (state, [&] (int v, juce::AudioBuffer<float>& buffer)
        {
            // Hands over the voice's sweep before each process call, with null for the other three
            // buffers, so the cutoff is the only knob given per-sample values. The sweeps vector
            // is complete by now and outlives the timed loop, so the pointer stays valid.
            filters[(size_t) v]->setModulationBuffers (sweeps[(size_t) v].data(), nullptr, nullptr, nullptr, blockSize);
            juce::dsp::AudioBlock<float> block (buffer);
            filters[(size_t) v]->process (juce::dsp::ProcessContextReplacing<float> (block));
        });
    }

    /** Baseline: the same twelve voices through JUCE's TPT filter, two sections (24 dB) per
        channel, the cutoff set every sample.
    */
    void BM_TwelveVoiceJuceTPT24 (benchmark::State& state)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Created at full size, with two sections in each array, so no filter has to be moved
        // later.
        std::vector<std::array<juce::dsp::StateVariableTPTFilter<float>, 2>> filters ((size_t) voices);
        std::vector<std::vector<float>> sweeps;

        for (int v = 0; v < voices; ++v)
        {
            for (auto& section : filters[(size_t) v])
            {
                section.prepare ({ rate, blockSize, 2 });
                // No cutoff is set here, because the loop below sets it before each section
                // processes a sample.
                section.setResonance (0.707f);
            }

            sweeps.push_back (voiceSweep (v));
        }

        timeTwelveVoices (state, [&] (int v, juce::AudioBuffer<float>& buffer)
        {
            auto* left = buffer.getWritePointer (0);
            auto* right = buffer.getWritePointer (1);
            const auto& sweep = sweeps[(size_t) v];

            for (int i = 0; i < blockSize; ++i)
            {
                // The sections run in series: the first writes its output to left[i] and right[i],
                // and the second reads it from there. With one cutoff update per section, a block
                // of twelve voices makes 12 * 512 * 2 = 12288 of them.
                for (auto& section : filters[(size_t) v])
                {
                    section.setCutoffFrequency (sweep[(size_t) i]);
                    left[i] = section.processSample (0, left[i]);
                    right[i] = section.processSample (1, right[i]);
                }
            }
        });
    }
}

// Each Arg adds a separate run, and the function reads its value through state.range (0).
BENCHMARK (BM_JuceTPT)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_TPTSharedCoefficientsLimit)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_LinearSVF12)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_LinearSVF96)->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_LinearSVF24)->Arg (0)->Arg (1)->Arg (2);
// The benchmarks from here on never read their argument, so one run each is enough.
BENCHMARK (BM_CreativeFilterSteady)->Arg (0);
BENCHMARK (BM_CreativeFilterPausedSteady)->Arg (0);
BENCHMARK (BM_CreativeFilterCrossfade)->Arg (0);
BENCHMARK (BM_TwelveVoiceFilters)->Arg (0);
BENCHMARK (BM_TwelveVoiceJuceTPT24)->Arg (0);

// The 12 dB cascade matches the single JUCE section in slope. The 96 dB ratio below uses that same
// single section, so it also includes the cost of an eight times steeper slope.
MORVEL_BENCHMARK_RATIO (BM_LinearSVF12, BM_JuceTPT);
MORVEL_BENCHMARK_RATIO (BM_LinearSVF96, BM_JuceTPT);
MORVEL_BENCHMARK_RATIO (BM_LinearSVF12, BM_TPTSharedCoefficientsLimit);
// Both sides carry the pause and resume overhead, so what remains is the added cost of the type
// change and its crossfade.
MORVEL_BENCHMARK_RATIO (BM_CreativeFilterCrossfade, BM_CreativeFilterPausedSteady);
MORVEL_BENCHMARK_RATIO (BM_TwelveVoiceFilters, BM_TwelveVoiceJuceTPT24);
