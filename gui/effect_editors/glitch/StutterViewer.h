#pragma once

#include "gui/effect_editors/glitch/CaptureViewRing.h"
#include "gui/look/ColorShiftingComponent.h"

class GlitchProcessor;

/** The glitch machine's two-bar recording as a mirrored level envelope (one RMS per pixel
    column), with the replayed segment's ends marked and the rest shaded (a segment that wraps
    past the bar's end shades the middle), the play position within the bar, and "Input".

    It draws its own copy of the recording (CaptureViewRing, fed by the processor's display
    queue); positions come from the processor's atomics. A 100 ms timer drains the queue and
    repaints only when samples arrived or a mark moved, so a stopped transport costs nothing.

    Threads: message thread only.
*/
class StutterViewer : public ColorShiftingComponent,
                      private juce::Timer
{
public:
    explicit StutterViewer (GlitchProcessor& processor);
    ~StutterViewer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer tick: takes new samples and repaints when anything changed. Returns whether it did. */
    bool update();

    /** The level 0 .. 1 an RMS draws at (log2 scale over 15 octaves from 2^-9 down); a non-finite
        or zero RMS gives 0.
    */
    static float levelOf (float rms) noexcept;

    /** The shaded parts outside a segment from xs to xe on a w x h view (wrapping when xs > xe). */
    static juce::Array<juce::Rectangle<float>> shadedAreas (float xs, float xe, float w, float h);

    /** The mirrored envelope of the ring for a w x h view; a NaN level ends it early. */
    static juce::Path buildEnvelope (const CaptureViewRing& ring, float w, float h);

    CaptureViewRing& getRing() noexcept                        { return ring; }

    static constexpr int minWidth = 50, minHeight = 10;

private:
    void timerCallback() override                              { update(); }
    void renderEnvelope();

    GlitchProcessor& processor;
    CaptureViewRing ring;
    juce::Image envelope;
    float paintedPhase = -1.0f;
    int paintedStart = -1, paintedEnd = -1;
    bool envelopeDirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterViewer)
};
