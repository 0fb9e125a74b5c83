#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <array>

class MidiParam;

class MBandCompressorProcessor;

/** Three rows, one per band (Hi at the top, Lo at the bottom), each with a bar that starts where
    the band's threshold stands and is shaded by its ratio. Dragging in a row sets that band's
    threshold, inside a host gesture; rows beyond the top or bottom take the nearest band.

    Threads: message thread. A 50 ms timer repaints only when a band's values changed.
*/
class BandedAudioLevelIndicators : public ColorShiftingComponent,
                                   private juce::Timer
{
public:
    explicit BandedAudioLevelIndicators (MBandCompressorProcessor& processor);
    ~BandedAudioLevelIndicators() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The band a row of the display edits (row 0 at the top is Hi), for any y. */
    static int bandForRow (int y, int height) noexcept;

    /** The x where a band's bar starts. */
    float barStart (int band) const;

private:
    void timerCallback() override;
    MidiParam* thresholdOf (int band) const;
    MidiParam* ratioOf (int band) const;

    MBandCompressorProcessor& processor;
    MidiParam* dragged = nullptr;
    std::array<float, 6> drawn {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandedAudioLevelIndicators)
};
