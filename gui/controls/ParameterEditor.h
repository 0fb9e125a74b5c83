#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/controls/MidiMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A small panel for one parameter: a two-thumb slider that narrows its range, the MIDI monitor,
    a "learn" button that maps the message picked there to the parameter, and the list of the
    parameter's MIDI mappings, where a click switches a mapping between normal and fine control.

    Threads: message thread only; the monitor reads the shared lock-free MIDI history.
*/
class ParameterEditor : public juce::Component
{
public:
    explicit ParameterEditor (MidiParam* parameter);
    ~ParameterEditor() override;

    void resized() override;

    /** The range slider's thumbs as proportions: lo in 0..0.99, hi in 0.1..1, hi at least lo + 0.01. */
    static std::pair<double, double> limitThumbs (double lo, double hi) noexcept;

    /** Applies the range slider's thumbs to the parameter. */
    void applyRangeFromSlider();

    /** Maps the monitor's selected message (a controller or a note) to the parameter. */
    void learnSelectedMessage();

    //==============================================================================
    /** The parameter's MIDI mappings, one 22 px row each (green: fine). */
    class MidiMapUI : public juce::Component
    {
    public:
        explicit MidiMapUI (MidiParam* parameter) : param (parameter) {}

        static constexpr int rowHeight = 22;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        /** Switches the mapping of the row at y between normal and fine. */
        void toggleRowAt (int y);

    private:
        juce::WeakReference<MidiParam> param;
    };

    juce::Slider rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::TextButton learnButton { "learn" };
    MidiMonitor monitor;
    MidiMapUI mapList;

private:
    juce::WeakReference<MidiParam> param;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterEditor)
};
