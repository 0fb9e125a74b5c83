#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** The instrument's held-chord job done naively, as a baseline: per voice, oscillators x unison
    linear reads of one 2048-sample frame, each panned into the voice's stereo buffer, then a
    stereo 24 dB low-pass (two cascaded trapezoidal state-variable low-passes per channel), all at
    the voices' rate, and the voices summed to stereo. No envelopes, no modulation, no band-limit
    levels: the least any implementation of the same job has to do.
*/
class NaiveInstrument
{
public:
    NaiveInstrument (int numVoices, int numOscillators, int unison, double voiceRate, int maxBlockSize)
        : frame (2048), voices ((size_t) numVoices)
    {
        for (int i = 0; i < 2048; ++i)
        {
            auto x = 0.0;

            for (int h = 1; h <= 32; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * h * i / 2048.0) / h;

            frame[(size_t) i] = (float) (0.5 * x);
        }

        const auto g = (float) std::tan (juce::MathConstants<double>::pi * 2000.0 / voiceRate);
        const auto k = 1.0f / 0.707f;

        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            voice.buffer.setSize (2, maxBlockSize);
            voice.a1 = 1.0f / (1.0f + g * (g + k));
            voice.a2 = g * voice.a1;
            voice.a3 = g * voice.a2;

            for (int o = 0; o < numOscillators; ++o)
                for (int j = 0; j < unison; ++j)
                {
                    const auto pan = j == 0 ? 0.0f : (j % 2 == 1 ? -1.0f : 1.0f) * (float) j / (float) unison;
                    const auto hz = 440.0 * std::exp2 ((45 + 3 * v + 7 * o - 69) / 12.0) * (1.0 + 0.001 * j);
                    voice.readers.push_back ({ j * 131.0, 2048.0 * hz / voiceRate, (1.0f - pan) * 0.5f, (1.0f + pan) * 0.5f });
                }
        }
    }

    /** Adds numSamples of every voice into left and right. */
    void render (float* left, float* right, int numSamples) noexcept
    {
        for (auto& voice : voices)
        {
            auto* l = voice.buffer.getWritePointer (0);
            auto* r = voice.buffer.getWritePointer (1);
            juce::FloatVectorOperations::clear (l, numSamples);
            juce::FloatVectorOperations::clear (r, numSamples);

            for (auto& reader : voice.readers)
                reader.render (frame.data(), l, r, numSamples);

            for (int stage = 0; stage < 2; ++stage)
            {
                voice.lowPass (l, voice.state[stage][0], numSamples);
                voice.lowPass (r, voice.state[stage][1], numSamples);
            }

            juce::FloatVectorOperations::add (left, l, numSamples);
            juce::FloatVectorOperations::add (right, r, numSamples);
        }
    }

private:
    struct Reader
    {
        double phase, increment;
        float left, right;

        void render (const float* table, float* l, float* r, int numSamples) noexcept
        {
            auto p = phase;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = (int) p;
                const auto t = (float) (p - (double) index);
                const auto a = table[index & 2047], b = table[(index + 1) & 2047];
                const auto y = a + t * (b - a);
                l[i] += left * y;
                r[i] += right * y;
                p += increment;
            }

            phase = std::fmod (p, 2048.0);
        }
    };

    struct Voice
    {
        std::vector<Reader> readers;
        juce::AudioBuffer<float> buffer;
        float a1 = 0, a2 = 0, a3 = 0;
        float state[2][2][2] {};     // stage, channel, (ic1eq, ic2eq)

        void lowPass (float* x, float* s, int numSamples) const noexcept
        {
            auto ic1 = s[0], ic2 = s[1];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto v3 = x[i] - ic2;
                const auto v1 = a1 * ic1 + a2 * v3;
                const auto v2 = ic2 + a2 * ic1 + a3 * v3;
                ic1 = 2.0f * v1 - ic1;
                ic2 = 2.0f * v2 - ic2;
                x[i] = v2;
            }

            s[0] = ic1;
            s[1] = ic2;
        }
    };

    std::vector<float> frame;
    std::vector<Voice> voices;
};
