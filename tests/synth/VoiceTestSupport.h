#pragma once

#include "dsp/ReadyWavetables.h"
#include "framework/modulation/AudioMod.h"
#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace voice_test
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;

    inline std::unique_ptr<MorvelAP> makeSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (rate, block);
        return synth;
    }

    /** A voice the test starts and renders itself, linked to a synthesiser's parameters and
        modulation the way the synthesiser links its own.
    */
    struct TestVoice : public MorvelVoice
    {
        TestVoice (MorvelAP& synth, int voiceIndex) : MorvelVoice (voiceIndex)
        {
            setOwner (&synth);
            linkModulation (&synth.modulation);
            synth.updateAudioTaps();          // the oscillators' order, as every block makes it

            for (int j = 0; j < numSharedParams; ++j)
                params[j]->shareValueWith (synth.params[j + 1], true);

            setCurrentSampleRate (rate);
        }

        void start (int noteNumber, float velocity)
        {
            currentlyPlayingNote = juce::MPENote (1, noteNumber, juce::MPEValue::from7BitInt ((int) std::lround (velocity * 127.0f)),
                                                  juce::MPEValue::centreValue(), juce::MPEValue::minValue(),
                                                  juce::MPEValue::centreValue(), juce::MPENote::keyDown);
            currentlyPlayingNote.totalPitchbendInSemitones = 0.0;     // the constructor leaves it unset
            noteStarted();
        }

        void setNote (const juce::MPENote& n)                 { currentlyPlayingNote = n; }

        juce::AudioBuffer<float> render (int numBlocks)
        {
            juce::AudioBuffer<float> out (2, block * numBlocks);
            out.clear();

            runOnAudioThread ([&]
            {
                for (int b = 0; b < numBlocks && isActive(); ++b)
                    renderNextBlock (out, b * block, block);
            });

            return out;
        }
    };

    /** The frequency of the strongest spectral peak (Hann window, parabolic interpolation). */
    inline double peakFrequency (const float* samples, int numSamples, double sampleRate)
    {
        constexpr int order = 14;
        constexpr int size = 1 << order;
        std::vector<float> data (2 * size, 0.0f);

        for (int i = 0; i < std::min (numSamples, size); ++i)
            data[(size_t) i] = samples[i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size));

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());

        int best = 1;

        for (int k = 2; k < size / 2 - 1; ++k)
            if (data[(size_t) k] > data[(size_t) best])
                best = k;

        const auto a = std::log (data[(size_t) best - 1] + 1.0e-12), b = std::log (data[(size_t) best] + 1.0e-12),
                   c = std::log (data[(size_t) best + 1] + 1.0e-12);
        const auto offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        return (best + offset) * sampleRate / size;
    }

    /** A follower of one oscillator (0..2) with its depth and time; links come with linkFollower. */
    inline AudioMod* addOscillatorFollower (MorvelAP& synth, int oscillator, float depthPercent, float timeMs = 0.0f)
    {
        auto* follower = dynamic_cast<AudioMod*> (synth.createMod (AutoMod::audioFollowerType).get());
        std::vector<AudioMod::SourceEntry> entries (5);
        entries[2].isVoiceSource = entries[3].isVoiceSource = entries[4].isVoiceSource = true;
        follower->setAudioSources (entries);
        follower->setSourceIndex (oscillator + 2);
        follower->depth->setPlainValue (depthPercent);
        follower->speed->setPlainValue (timeMs);
        return follower;
    }

    /** Links a follower to voice parameter voiceParam (the processor's parameter voiceParam + 1). */
    inline void linkFollower (MorvelAP& synth, AudioMod& follower, int voiceParam, float depth = 1.0f)
    {
        auto* target = synth.params[voiceParam + 1];
        target->getValueObject()->prepareModulationBuffers();
        follower.addLink (target, depth);
    }
}
