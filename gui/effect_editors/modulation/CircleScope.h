#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "gui/look/SyncRepaintComponent.h"

/** A round oscilloscope: the newest samples of a display queue drawn as a closed ring whose
    radius swings with the signal, over a dark disc.

    A minimal version of the generative scope of the analysis displays: just the ring. It paints
    only when samples arrived since the last frame (the display refresh paces it).

    Threads: message thread only; the queue's producer is the audio thread and this scope its
    only reader.
*/
class CircleScope : public SyncRepaintComponent
{
public:
    explicit CircleScope (LockFreeQueue::Ptr queue);

    void paint (juce::Graphics&) override;
    bool hasNewFrame() override;

    /** The ring for the given samples (oldest first from `start`) on a w x h scope. */
    static juce::Path buildRing (const juce::Array<float>& samples, int start, float w, float h);

    static constexpr int ringSize = 512;

private:
    LockFreeQueue::Ptr queue;
    juce::Array<float> samples;
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleScope)
};
