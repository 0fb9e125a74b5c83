#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "gui/graphs/XY_Graph.h"

#include <random>

/** The stereo phase display: left samples against right ones, read from two queues the audio
    thread fills. Each frame fades the previous picture, draws it back slightly rotated and zoomed,
    and adds the new samples as level-coloured pixels and a stroked path. While the host plays,
    rotation, zoom and persistence drift on the first beat of every bar.

    Threads: message thread only. The audio thread only pushes into the queues (single producer);
    a full queue drops, so the audio thread never waits for the display.
*/
class Goniometer : public XY_Graph
{
public:
    Goniometer (LockFreeQueue::Ptr left, LockFreeQueue::Ptr right);
    ~Goniometer() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void drawGraph() override;

    /** A new picture only once enough samples wait in the queues. */
    bool needsRepaint() override;

    /** One picture from the samples waiting in the queues (drawGraph without the display checks).
        Returns false when fewer than minSamples were waiting (nothing drawn).
    */
    bool drawFrame();

    /** Moves rotation, zoom and persistence by one random step (the first beat of a bar). */
    void drift();

    float getLevel() const noexcept                         { return level; }
    float getZoom() const noexcept                          { return zoom; }
    float getRotation() const noexcept                      { return rotation; }
    float getPersistence() const noexcept                   { return persistence; }

    static constexpr int minSamples = 20;

private:
    bool isOnFirstBeatWhilePlaying() const;
    juce::Colour sampleColour (juce::Colour text, float l, float r);

    LockFreeQueue::Ptr leftQueue, rightQueue;
    juce::Array<float> leftSamples, rightSamples;
    juce::Path path;
    float level = 0.0f;
    float zoom = 1.05f;
    float rotation = 0.0f;
    float persistence = 0.75f;
    std::minstd_rand random { 1234u };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Goniometer)
};
