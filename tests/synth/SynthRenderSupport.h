#pragma once

#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

/** Whole-synthesiser renders for the voice tests: blocks played on an audio thread that holds the
    processor's callback lock, as hosts do, and the level of one partial of the result.
*/
namespace synth_render
{
    /** A host transport the test moves by hand. */
    struct HostTransport : public juce::AudioPlayHead
    {
        HostTransport (double bpm, int numerator, int denominator)
        {
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { numerator, denominator });
            info.setPpqPosition (0.0);
            info.setPpqPositionOfLastBarStart (0.0);
            info.setIsPlaying (true);
        }

        juce::Optional<PositionInfo> getPosition() const override   { return info; }

        PositionInfo info;
    };

    /** Plays numBlocks blocks of blockSize samples; midiFor fills each block's MIDI (block index,
        buffer) and afterBlock (if any) looks at the synthesiser after each block. Returns channel 0.
    */
    inline std::vector<float> play (MorvelAP& synth, int numBlocks, int blockSize,
                                    const std::function<void (int, juce::MidiBuffer&)>& midiFor,
                                    const std::function<void (int)>& afterBlock = {})
    {
        std::vector<float> out ((size_t) (numBlocks * blockSize), 0.0f);

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int b = 0; b < numBlocks; ++b)
            {
                midi.clear();
                midiFor (b, midi);
                buffer.clear();

                {
                    const juce::ScopedLock hostLock (synth.getCallbackLock());
                    synth.processBlock (buffer, midi);
                }

                std::copy_n (buffer.getReadPointer (0), blockSize, out.begin() + (std::ptrdiff_t) b * blockSize);

                if (afterBlock != nullptr)
                    afterBlock (b);
            }
        });

        return out;
    }

    /** The level (dB, relative to a full-scale sine) of the strongest partial within 1 % of hz in
        samples [start, start + length): a Blackman-Harris window, so partials 100 Hz away and
        90 dB louder do not leak in.
    */
    inline double partialLevelDb (const std::vector<float>& samples, int start, int length, double sampleRate, double hz)
    {
        std::vector<double> window ((size_t) length);
        double windowSum = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto x = juce::MathConstants<double>::twoPi * i / (length - 1);
            window[(size_t) i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
            windowSum += window[(size_t) i];
        }

        double strongest = 0.0;

        for (int step = -10; step <= 10; ++step)
        {
            const auto f = hz * (1.0 + 0.001 * step);
            const auto w = juce::MathConstants<double>::twoPi * f / sampleRate;
            double re = 0.0, im = 0.0;

            for (int i = 0; i < length; ++i)
            {
                const auto v = window[(size_t) i] * samples[(size_t) (start + i)];
                re += v * std::cos (w * i);
                im -= v * std::sin (w * i);
            }

            strongest = std::max (strongest, 2.0 * std::sqrt (re * re + im * im) / windowSum);
        }

        return 20.0 * std::log10 (std::max (strongest, 1.0e-12));
    }
}
