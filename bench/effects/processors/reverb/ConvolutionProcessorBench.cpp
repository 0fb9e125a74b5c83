// The impulse-response convolution per stereo block at 48 kHz with a 3 s stereo impulse (one
// response for both channels, trimmed and normalised), 64- and 512-sample blocks, against a bare
// juce::dsp::Convolution loaded with the same response in the same way: the wrapper's overhead.

#include <benchmark/benchmark.h>

#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
    // A decaying noise impulse is generated, written to a WAV file and loaded by both the
    // processor and the bare convolution. The response reaches a running engine only some time
    // after the load call, so each benchmark first pushes silent blocks through until the engine
    // reports nearly the full length. Only then does runBlocks start timing, with the same copy
    // and barriers for both. If the response does not arrive in time, the benchmark is skipped
    // with an error instead of timing an engine without it.
    constexpr double rate = 48000.0;
    constexpr double impulseSeconds = 3.0;

    juce::AudioBuffer<float> makeImpulse()
    {
        // The fixed seed gives the same noise, and so the same impulse, on each run.
        juce::Random random (11);
        const auto length = (int) (rate * impulseSeconds);
        juce::AudioBuffer<float> ir (2, length);

        // The envelope exp (-4 i / length) starts at 1, is about 0.135 halfway and about 0.018
        // (-35 dB) at the end. The tail is still well above silence there, so trimming has little
        // to remove.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ir.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-4.0 * i / (double) length));

        return ir;
    }

    /** The impulse as a 32-bit float WAV file in the temporary folder, written once. */
    const juce::File& impulseFile()
    {
        // The lambda runs on the first call only; later calls in the same process return the same
        // file.
        static const juce::File file = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-bench-3s-stereo.wav");
            // A JUCE file output stream starts at the end of an existing file, so a leftover from
            // an earlier run would have the new WAV data appended to it.
            f.deleteFile();
            const auto ir = makeImpulse();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (f.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            // The writer now owns the stream and deletes it; without the release it would be
            // deleted twice.
            stream.release();
            writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
            // The writer is destroyed on leaving the lambda, which completes the WAV header and
            // closes the file before a caller can open it.
            return f;
        }();

        return file;
    }

    /** Calls step until done() or 30 s; false when the engine never came. */
    bool stepUntil (const std::function<void()>& step, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        // done() is asked first, so an engine that is already ready gets no step at all.
        while (! done() && std::chrono::steady_clock::now() < end)
        {
            step();
            // The pause leaves time for the loading that goes on in the background between steps.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // Asked once more, so that a last step which succeeds just as the time runs out still
        // counts.
        return done();
    }

    template <typename ProcessFn>
    void runBlocks (benchmark::State& state, int n, ProcessFn&& process)
    {
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            process (work);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_ConvolutionProcessor (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        ConvolutionProcessor processor;
        processor.sharedData->setProcessingSpec (rate, n);
        processor.prepareToPlay (rate, n);
        processor.loadImpulse (impulseFile());

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence (2, n);
        const auto expected = (int) (rate * impulseSeconds);

        // expected is 48000 * 3 = 144000, so the wait ends at 143936 samples or more; the margin
        // of 64 allows for samples trimmed off the ends. The buffer is cleared before each step
        // because processing overwrites it.
        if (! stepUntil ([&] { silence.clear(); processor.processInternal (silence, midi); },
                         [&] { return processor.getEngineImpulseLength() >= expected - 64; }))
        {
            state.SkipWithError ("the impulse response never reached the engine");
            return;
        }

        runBlocks (state, n, [&] (juce::AudioBuffer<float>& work) { processor.processInternal (work, midi); });
    }

    void BM_BareConvolutionBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        juce::dsp::Convolution convolution;
        convolution.prepare ({ rate, (juce::uint32) n, 2 });

        // Read as the processor reads it: the file's first channel, at most 3 s at 48 kHz.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (impulseFile()));
        juce::AudioBuffer<float> ir (1, (int) reader->lengthInSamples);
        reader->read (&ir, 0, ir.getNumSamples(), 0, true, false);
        // The buffer is moved in and must not be used afterwards. The rate given is the one the
        // file was written at, equal to the engine's, so no resampling is needed.
        convolution.loadImpulseResponse (std::move (ir), rate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);

        const auto process = [&] (juce::AudioBuffer<float>& work)
        {
            juce::dsp::AudioBlock<float> block (work);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        };

        juce::AudioBuffer<float> silence (2, n);
        const auto expected = (int) (rate * impulseSeconds);

        if (! stepUntil ([&] { silence.clear(); process (silence); },
                         [&] { return convolution.getCurrentIRSize() >= expected - 64; }))
        {
            state.SkipWithError ("the impulse response never reached the engine");
            return;
        }

        runBlocks (state, n, process);
    }
}

BENCHMARK (BM_ConvolutionProcessor)->Arg (64)->Arg (512);
BENCHMARK (BM_BareConvolutionBaseline)->Arg (64)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_ConvolutionProcessor, BM_BareConvolutionBaseline);
