#pragma once

#include "core/dsp/LockFreeQueue.h"

#include <juce_core/juce_core.h>

/** The editor's own copy of a recording ring, made of the decimated samples a processor publishes
    through its display queue. The display never reads the processor's ring itself: drain places
    the values that arrived so that the newest lands where the processor's write position stands
    (as a proportion of its ring), so the picture lines up with the recording.

    Threads: message thread only (the queue's single reader). Allocates only at construction.
*/
class CaptureViewRing
{
public:
    explicit CaptureViewRing (int size);

    /** Reads every waiting value; the newest is written just before writeProportion (0 .. 1) of the
        ring, or, while that proportion stays where it was at the last drain, right after the
        values before. Returns how many arrived.
    */
    int drain (LockFreeQueue& queue, float writeProportion);

    /** Writes values (oldest first) ending just before ring index `end`. */
    void write (const float* values, int count, int end) noexcept;

    /** The RMS of `count` values from index start (wrapping); 0 for count below 1. */
    float rms (int start, int count) const noexcept;

    /** The RMS of column c of `columns` equal columns over the whole ring (each at least one value). */
    float columnRms (int c, int columns) const noexcept;

    int getSize() const noexcept                               { return values.size(); }
    int getWriteIndex() const noexcept                         { return writeIndex; }
    float getValue (int i) const noexcept                      { return values[juce::negativeAwareModulo (i, values.size())]; }

    /** The ring index of a proportion of the ring (0 .. 1). */
    int indexOf (float proportion) const noexcept;

private:
    juce::Array<float> values, scratch;
    int writeIndex = 0;
    float lastProportion = 0.0f;
};
