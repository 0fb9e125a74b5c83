#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "gui/graphs/DisplayFeed.h"
#include "gui/look/SyncRepaintComponent.h"

#include <array>
#include <vector>

/** A horizontal oscilloscope with an afterglow: a ring of the newest samples of a display queue
    (the output strip's channel 0), drawn left to right and scaled to their own peak (at least
    0.2), over the previous pictures fading by 10 % per paint.

    Louder signals draw a brighter, more saturated and hue-turned trace (traceLook). The ring
    holds min (width / 2, 1024) samples; a scope smaller than 50 x 50 keeps its ring and pictures.
    Samples arrive at the queue's pace (a few per paint), so the ring fills over several paints.

    A hidden scope does nothing; one that only receives silence stops repainting once its
    afterglow has settled, and wakes up with the next signal.

    Threads: message thread only; the samples come through the process's DisplayFeed of the
    queue (the audio thread is the queue's producer).
*/
class OscScope : public SyncRepaintComponent
{
public:
    explicit OscScope (LockFreeQueue::Ptr queue);
    ~OscScope() override;

    /** The trace's colour terms for a ring peak: d = clamp (peak / 2, 0.2, 1), brightness
        0.5 d + 0.5, saturation 0.6 d + 0.4, hue turn 0.2 d.
    */
    struct TraceLook { float d, brightness, saturation, hue; };
    static TraceLook traceLook (float peak) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    /** Drains the waiting samples into the ring (the oldest skipped when more wait than it holds);
        returns how many were taken.
    */
    int takeSamples();

    /** The ring's peak, at least 0.2. */
    float getPeak() const noexcept;

    bool isRingSilent() const noexcept;

    /** The trace of the ring in time order, scaled into (0, 0.05 h, w, 0.9 h). */
    juce::Path buildTrace (float w, float h) const;

    int getRingSize() const noexcept                        { return (int) ring.size(); }
    int getWritePosition() const noexcept                   { return writePos; }
    float getRingValue (int i) const noexcept               { return ring[(size_t) i]; }
    const juce::Image& getPicture() const noexcept          { return images[(size_t) (flip ? 1 : 0)]; }
    bool isSteady() const noexcept                          { return quietPaints >= quietPaintsUntilSteady; }

    static constexpr int maxRing = 1024;
    static constexpr int quietPaintsUntilSteady = 60;

private:
    LockFreeQueue::Ptr queue;
    DisplayFeed::Ptr feed;
    DisplayFeed::Cursor cursor;
    std::vector<float> ring, incoming;
    std::vector<float*> destinations;
    int writePos = 0;
    int quietPaints = 0;
    std::array<juce::Image, 2> images;
    bool flip = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscScope)
};
