#pragma once

#include "support/SpectrumPeak.h"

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
        return strongestFrequency (samples, numSamples, sampleRate, 20.0, 0.45 * sampleRate, 14);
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
