#pragma once

#include "framework/state/MySharedData.h"
#include "support/AudioThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <thread>

/** A host transport that a test moves by hand: 120 BPM in 4/4 from sample 0 unless told otherwise.
    advance() moves it by a block and copies it into the shared transport, as a master processor does.
*/
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    explicit ScriptedPlayHead (double rate = 44100.0) : sampleRate (rate)
    {
        position.setBpm (120.0);
        position.setTimeSignature (TimeSignature { 4, 4 });
        position.setIsPlaying (true);
        moveTo (0);
    }

    juce::Optional<PositionInfo> getPosition() const override   { return position; }

    void moveTo (juce::int64 samples)
    {
        position.setTimeInSamples (samples);
        position.setPpqPosition ((double) samples / sampleRate * *position.getBpm() / 60.0);
        MySharedData::getInstance()->playHead.syncFromHost (this);
    }

    void advance (int samples)                                  { moveTo (*position.getTimeInSamples() + samples); }

    void setPlaying (bool playing)
    {
        position.setIsPlaying (playing);
        MySharedData::getInstance()->playHead.syncFromHost (this);
    }

    PositionInfo position;
    double sampleRate;
};

/** Fills a stereo block with sines: left at f0, right at f1 (Hz), continuing from sample start. */
inline void fillSines (juce::AudioBuffer<float>& buffer, juce::int64 start, double rate, double f0, double f1, float level = 0.5f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = (double) (start + i) / rate;
        buffer.setSample (0, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * f0 * t));

        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * f1 * t));
    }
}
