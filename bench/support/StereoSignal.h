#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** A stereo test signal (two slightly offset sines at -6 dB), the input of the frame and chain
    benchmarks. Their common baseline, BM_StereoCopyBaseline, copies such a buffer (bench/support).
*/
inline juce::AudioBuffer<float> makeStereoSignal (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i + c)));

    return buffer;
}
