#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Block copies between a processor's block buffer and a ring buffer, with a linear gain ramp.

    The ring is an AudioBuffer used as a circular buffer of its full length L. Sample i of an
    n-sample block is multiplied by startGain + i * (endGain - startGain) / n (as
    AudioBuffer::copyFromWithRamp does), and the ramp stays continuous where the copy wraps at the
    ring's end. Only the channels both buffers have are copied.

    Neither function allocates, locks, or keeps a position: callers own their read and write
    positions and advance them by the block length modulo L. Both are real-time safe.
*/

/** Writes all of source into ring from writePos on, replacing what the ring held there.

    Any writePos is accepted: it is reduced into 0 .. L - 1. A block longer than the ring keeps
    wrapping until it is written, so the ring ends up holding the block's last L samples. An
    empty ring does nothing.
*/
void writeCircularWithRamp (juce::AudioBuffer<float>& ring, int writePos,
                            const juce::AudioBuffer<float>& source,
                            float startGain, float endGain) noexcept;

/** Fills dest (its full length) from ring, starting at readPos, replacing what dest held.

    A readPos outside 0 .. L - 1 is ignored and leaves dest as it was. A dest longer than the ring
    keeps wrapping, so it repeats the ring.
*/
void readCircularWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                           int readPos, float startGain, float endGain) noexcept;

/** Adds n = dest's length samples of ring, from readPos on, into dest with the ramp. A readPos
    outside 0 .. L - 1 is ignored.
*/
void addFromCircularWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                              int readPos, float startGain, float endGain) noexcept;

/** Adds all of source into ring from writePos on, with the ramp. A writePos outside 0 .. L - 1 is
    ignored.
*/
void addIntoCircularWithRamp (juce::AudioBuffer<float>& ring, int writePos,
                              const juce::AudioBuffer<float>& source,
                              float startGain, float endGain) noexcept;
