#pragma once

#include "gui/look/SyncRepaintComponent.h"

#include <vector>

class VorlaneAP;

/** The curve dynamics' band strip: the spectrum of the processor's tap (6 ms frames) with the
    chosen band left clear between the two crossovers. Dragging inside the band moves it, near an
    edge moves that edge; dragging down widens the band and up narrows it. The lower edge stays
    0.01 (normalised) below the upper one. Each drag is a host gesture on the crossovers.

    Threads: message thread; the tap's magnitudes are read through its reader interface.
*/
class VorlaneBandStrip : public SyncRepaintComponent
{
public:
    explicit VorlaneBandStrip (VorlaneAP& processor);
    ~VorlaneBandStrip() override;

    static constexpr int pixelsPerBand = 6;
    static constexpr float peakDecay = 0.66f;
    static constexpr float minimumBandWidth = 0.01f;

    enum class Grip { none, lower, upper, band };
    Grip gripAt (float x) const;

    /** The crossovers (normalised) for a drag of (dx, dy) px from a press at (lo, hi). */
    static std::pair<float, float> dragBand (Grip grip, float lo, float hi, float dx, float dy, float width) noexcept;

    /** Takes the tap's newest magnitudes (linear) into the held peaks; returns the band count. */
    int takeMagnitudes();
    const std::vector<float>& getPeaks() const noexcept     { return peaks; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    VorlaneAP& processor;
    std::vector<float> magnitudes, peaks;
    float loAtDown = 0.0f, hiAtDown = 0.0f;
    Grip grip = Grip::none;
    int lastReady = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneBandStrip)
};
