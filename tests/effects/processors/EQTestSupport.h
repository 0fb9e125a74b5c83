#pragma once

#include "framework/processor/InternalPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/** Steady-state level measurements for the equaliser tests. */
namespace EQTest
{
    /** The amplitude of the component at `hertz` in x[start..end), by correlation with a sine and a
        cosine over whole periods.
    */
    inline double amplitudeAt (const float* x, int start, int end, double hertz, double rate)
    {
        const auto period = rate / hertz;
        const auto cycles = std::floor ((double) (end - start) / period);
        const auto length = juce::jmax (1, (int) std::round (cycles * period));
        double s = 0.0, c = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * hertz * (double) (start + i) / rate;
            s += (double) x[start + i] * std::sin (phase);
            c += (double) x[start + i] * std::cos (phase);
        }

        return 2.0 * std::sqrt (s * s + c * c) / (double) length;
    }

    inline double toDb (double gain)                            { return 20.0 * std::log10 (gain); }

    /** A unit sine at `hertz` on both channels of a stereo buffer. */
    inline juce::AudioBuffer<float> sine (double hertz, double rate, int samples, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, samples);

        for (int i = 0; i < samples; ++i)
            for (int c = 0; c < channels; ++c)
                b.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * hertz * i / rate));

        return b;
    }

    /** Runs `process` over the buffer in blocks of `block` samples. */
    inline void inBlocks (juce::AudioBuffer<float>& buffer, int block, const std::function<void (juce::AudioBuffer<float>&)>& process)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const auto n = juce::jmin (block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            process (view);
        }
    }

    /** The gain in dB that a block processor applies to a sine at `hertz` on channel `channel`,
        measured over the second half of a one-second run.
    */
    inline double gainDbAt (double hertz, double rate, int block, int channel,
                            const std::function<void (juce::AudioBuffer<float>&)>& process)
    {
        const auto samples = (int) rate;
        auto buffer = sine (hertz, rate, samples);
        inBlocks (buffer, block, process);
        return toDb (amplitudeAt (buffer.getReadPointer (channel), samples / 2, samples, hertz, rate));
    }

    /** An equaliser made by the factory, prepared by the test, processed block by block through
        its processInternal (the frame's fades and mix left out).
    */
    template <typename Processor>
    struct FactoryEQ
    {
        explicit FactoryEQ (double rate = 48000.0, int block = 256) : sampleRate (rate), blockSize (block)
        {
            eq.reset (dynamic_cast<Processor*> (InternalPlugin::createProcessorOfType (Processor::typeId)));
        }

        void prepare()                                           { eq->prepareToPlay (sampleRate, blockSize); }
        void set (int index, float plain)                        { eq->params[index]->setPlainValue (plain); }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            inBlocks (buffer, blockSize, [&] (juce::AudioBuffer<float>& b) { eq->processInternal (b, midi); });
        }

        double gainDbAt (double hertz)
        {
            juce::MidiBuffer midi;
            return EQTest::gainDbAt (hertz, sampleRate, blockSize, 0, [&] (juce::AudioBuffer<float>& b) { eq->processInternal (b, midi); });
        }

        double sampleRate;
        int blockSize;
        std::unique_ptr<Processor> eq;
    };
}
