#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where a tempo-synced effect stands in the bar: the transport's bar length in samples, the
    position inside the bar and whether it plays.

    Read once per block from the effect's own play head, or from the shared transport when it has
    none. A tempo of 0 or below (or none) counts as 120 BPM, a missing time signature as 4/4, and
    numerators are kept within 2 .. 20 (as MySharedData::samplesPerBar counts them), so the bar is
    never empty or negative, and no longer than 1e9 samples. Real-time safe.
*/
struct TransportBar
{
    /** The bar of a position at a sample rate (44100 Hz for a rate of 0 or below). */
    static TransportBar of (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double sampleRate) noexcept;

    /** The bar of the play head's position, or of the fallback's (the shared transport) when
        head is null.
    */
    static TransportBar read (juce::AudioPlayHead* head, const juce::AudioPlayHead& fallback, double sampleRate);

    /** The bar length in samples, at least 1. */
    int samplesPerBar = 88200;

    /** The position inside the bar, 0 .. below 1 (0 without a PPQ position). */
    double phase = 0.0;

    bool isPlaying = false;
};
