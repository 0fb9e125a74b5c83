#pragma once

#include "framework/state/MySharedData.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Lists the last MIDI messages the product received (newest on top) and lets the user pick one,
    for the MIDI-learn editor of a parameter. Its owner starts the timer (100 ms), which repaints.
*/
class MidiMonitor : public juce::Component,
                    public juce::Timer
{
public:
    explicit MidiMonitor (std::shared_ptr<MySharedData> sharedData = MySharedData::getInstance());

    static constexpr int rowHeight = 20;
    static constexpr int numRows = 10;

    /** The row painted at a y position: painting and picking use the same row height. */
    static int rowAt (int y) noexcept                           { return y / rowHeight; }

    /** Selects the message of the row at y (the empty message when that row shows none). */
    void selectRowAt (int y);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override         { selectRowAt (e.getPosition().y); }
    void timerCallback() override                               { repaint(); }

    std::shared_ptr<MySharedData> shared;
    juce::MidiMessage selected;

private:
    bool isHighlighted (const juce::MidiMessage& m) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
