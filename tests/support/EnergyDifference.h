#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** The energy of (render - reference) against the reference's energy, in dB, over the
    reference's channels and samples (render holds at least as many).
*/
inline double differenceDecibels (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& reference)
{
    double difference = 0.0, energy = 0.0;

    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const auto r = (double) reference.getSample (ch, i);
            const auto d = (double) render.getSample (ch, i) - r;
            difference += d * d;
            energy += r * r;
        }

    return 10.0 * std::log10 (std::max (difference, 1.0e-30) / std::max (energy, 1.0e-30));
}
