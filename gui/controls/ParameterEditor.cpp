/*
 * Lets the user narrow one parameter's range and attach MIDI messages to it. Drags on the range
 * slider are limited, written back to the slider and then applied to the parameter; the learn
 * button takes the message selected in the monitor and adds it to the mappings that the list
 * draws. The editor and the list each hold the parameter weakly and look it up again on every
 * action, so both turn idle once it is deleted.
 */
#include "gui/controls/ParameterEditor.h"

#include "gui/look/StyleSheet.h"

ParameterEditor::ParameterEditor (MidiParam* parameter)
    : mapList (parameter), param (parameter)
{
    if (parameter != nullptr)
    {
        const auto& range = parameter->getCurrentRange();
        const auto& maxRange = parameter->getMaxRange();

        if (range.start < range.end)
            rangeSlider.setRange (range.start, range.end);

        // Values outside the slider's range are clamped, so a maximum range wider than the current
        // one puts the thumbs at the two ends.
        rangeSlider.setMinAndMaxValues (maxRange.start, maxRange.end, juce::dontSendNotification);
    }

    rangeSlider.onValueChange = [this]
    {
        // Changes that arrive with no mouse button held, such as those made by code, do not reach
        // the parameter.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            applyRangeFromSlider();
    };

    learnButton.onClick = [this] { learnSelectedMessage(); };

    addAndMakeVisible (rangeSlider);
    addAndMakeVisible (learnButton);
    addAndMakeVisible (monitor);
    addAndMakeVisible (mapList);

    monitor.startTimer (100);
    setSize (420, 400);
}

ParameterEditor::~ParameterEditor()
{
    monitor.stopTimer();
}

void ParameterEditor::resized()
{
    rangeSlider.setBounds (10, 10, 100, 20);
    learnButton.setBounds (10, 100, 60, 20);
    monitor.setBounds (4, 120, getWidth() / 2 - 8, 200);
    mapList.setBounds (getWidth() / 2, 120, getWidth() / 2 - 8, 200);
}

std::pair<double, double> ParameterEditor::limitThumbs (double lo, double hi) noexcept
{
    lo = juce::jlimit (0.0, 0.99, lo);
    hi = juce::jlimit (0.1, 1.0, hi);

    // Crossed thumbs push hi up: 0.5 and 0.3 become 0.5 and 0.51. As lo stops at 0.99, hi cannot
    // pass 1.
    if (lo >= hi)
        hi = lo + 0.01;

    return { lo, hi };
}

void ParameterEditor::applyRangeFromSlider()
{
    auto* p = param.get();

    if (p == nullptr || p->getValueObject() == nullptr)
        return;

    const auto [lo, hi] = limitThumbs (rangeSlider.valueToProportionOfLength (rangeSlider.getMinValue()),
                                       rangeSlider.valueToProportionOfLength (rangeSlider.getMaxValue()));
    // Shows the limited positions; without dontSendNotification this would call back into
    // onValueChange during a drag.
    rangeSlider.setMinAndMaxValues (rangeSlider.proportionOfLengthToValue (lo), rangeSlider.proportionOfLengthToValue (hi),
                                    juce::dontSendNotification);

    const auto& range = p->getCurrentRange();
    const auto low = range.convertFrom0to1 ((float) lo);
    const auto high = range.convertFrom0to1 ((float) hi);

    // A current range of zero length gives equal ends and is left alone.
    if (low < high)
        p->setRange (low, high);

    repaint();
}

void ParameterEditor::learnSelectedMessage()
{
    auto* p = param.get();
    const auto& m = monitor.selected;

    if (p == nullptr || ! (m.isController() || m.isNoteOnOrOff()))
        return;

    p->addMidiMapping (MidiLearner::makeMappingEntry (m, nullptr));
    mapList.repaint();
    repaint();
}

//==============================================================================
void ParameterEditor::MidiMapUI::paint (juce::Graphics& g)
{
    g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::black));

    auto* p = param.get();

    if (p == nullptr)
        return;

    // The 2 px offset and 20 px text keep each row inside the band that toggleRowAt divides by:
    // row 1 draws from 24 to 44 and answers clicks from 22 to 43.
    int y = 2;

    for (const auto& entry : p->getMappings())
    {
        g.setColour (entry.fine ? StyleSheet::fixedColour (*this, StyleSheet::confirmColourId)
                                : StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
        g.drawText (entry.message.getDescription(), 4, y, getWidth() - 8, 20, juce::Justification::centredLeft, true);
        y += rowHeight;
    }
}

void ParameterEditor::MidiMapUI::mouseDown (const juce::MouseEvent& e)
{
    toggleRowAt (e.getMouseDownY());
}

void ParameterEditor::MidiMapUI::toggleRowAt (int y)
{
    auto* p = param.get();

    // Integer division rounds towards zero, so without this test a y of -5 would toggle row 0.
    if (p == nullptr || y < 0)
        return;

    // A copy, so entry stays valid while toggleFine changes the parameter's own mappings.
    const auto mappings = p->getMappings();
    const auto row = y / rowHeight;

    if (juce::isPositiveAndBelow (row, (int) mappings.size()))
    {
        const auto& entry = mappings[(size_t) row];
        p->toggleFine (entry.message, ! entry.fine);
        repaint();
    }
}
