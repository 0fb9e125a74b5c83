/*
 * Checks the editor for one parameter's range and MIDI mappings: its fixed layout, the two thumbs
 * that narrow the range, and learning a controller from the list of received messages. The tests
 * call the editor's own steps directly after setting the slider or selecting a row, so they need
 * no mouse. The learn test depends on the MIDI history shared through MySharedData, which it
 * empties before and after use.
 */
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/ParameterEditor.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

TEST (ParameterEditor, LaysOutItsPartsIn420By400)
{
    MidiParam p ("Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f));
    ParameterEditor editor (&p);

    EXPECT_EQ (editor.getWidth(), 420);
    EXPECT_EQ (editor.getHeight(), 400);
    EXPECT_EQ (editor.rangeSlider.getBounds(), juce::Rectangle<int> (10, 10, 100, 20));
    EXPECT_EQ (editor.monitor.getBounds(), juce::Rectangle<int> (4, 120, 202, 200));
    EXPECT_EQ (editor.mapList.getBounds(), juce::Rectangle<int> (210, 120, 202, 200));
    EXPECT_EQ (editor.rangeSlider.getMinValue(), 20.0);
    EXPECT_EQ (editor.rangeSlider.getMaxValue(), 20000.0);
}

TEST (ParameterEditor, TheThumbsKeepAGapOfAHundredth)
{
    struct Case { double lo, hi, expectedLo, expectedHi; };

    // Crossed thumbs keep the lower one and push the upper to 0.51; at the top end there is no
    // room above, so the lower gives way to 0.99.
    for (const auto& c : { Case { 0.5, 0.3, 0.5, 0.51 }, Case { 1.0, 1.0, 0.99, 1.0 }, Case { 0.0, 0.0, 0.0, 0.1 }, Case { 0.2, 0.8, 0.2, 0.8 } })
    {
        const auto [lo, hi] = ParameterEditor::limitThumbs (c.lo, c.hi);
        EXPECT_NEAR (lo, c.expectedLo, 1.0e-9);
        EXPECT_NEAR (hi, c.expectedHi, 1.0e-9);
        // The tiny allowance covers rounding, as 0.51 - 0.5 need not be exactly 0.01 in a double.
        EXPECT_GE (hi - lo, 0.01 - 1.0e-9);
    }
}

TEST (ParameterEditor, TheRangeSliderNarrowsTheParametersRange)
{
    MidiParam p ("Level", juce::NormalisableRange<float> (0.0f, 100.0f));
    ParameterEditor editor (&p);

    // Without a notification the parameter's range changes only through the explicit call that
    // follows.
    editor.rangeSlider.setMinAndMaxValues (20.0, 60.0, juce::dontSendNotification);
    editor.applyRangeFromSlider();

    EXPECT_FLOAT_EQ (p.getMaxRange().start, 20.0f);
    EXPECT_FLOAT_EQ (p.getMaxRange().end, 60.0f);

    // Equal thumbs are spread by a hundredth of the full 0 to 100, giving 70 to 71. That lies
    // outside the 20 to 60 set before, so the limits are still those of the original range.
    editor.rangeSlider.setMinAndMaxValues (70.0, 70.0, juce::dontSendNotification);
    editor.applyRangeFromSlider();
    EXPECT_FLOAT_EQ (p.getMaxRange().start, 70.0f);
    EXPECT_FLOAT_EQ (p.getMaxRange().end, 71.0f);
}

TEST (ParameterEditor, LearnMapsTheSelectedControllerAndAClickTogglesFine)
{
    auto shared = MySharedData::getInstance();
    // Messages left in the shared history would shift the rows selected below.
    shared->midiHistory.clear();
    shared->midiHistory.record (juce::MidiMessage::controllerEvent (1, 74, 64));
    shared->midiHistory.record (juce::MidiMessage::pitchWheel (1, 8192));

    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    ParameterEditor editor (&p);

    editor.monitor.selectRowAt (0);       // the pitch wheel: not learnable
    editor.learnSelectedMessage();
    EXPECT_TRUE (p.getMappings().empty());

    // The newest message is on top, so the controller recorded first is in the second row, which
    // begins at y = rowHeight.
    editor.monitor.selectRowAt (MidiMonitor::rowHeight);
    editor.learnSelectedMessage();
    // Stops the test before the indexing below could reach into an empty list.
    ASSERT_EQ (p.getMappings().size(), 1u);
    EXPECT_TRUE (p.getMappings()[0].message.isControllerOfType (74));
    EXPECT_FALSE (p.getMappings()[0].fine);

    editor.mapList.toggleRowAt (5);
    EXPECT_TRUE (p.getMappings()[0].fine);
    editor.mapList.toggleRowAt (5);
    EXPECT_FALSE (p.getMappings()[0].fine);
    editor.mapList.toggleRowAt (ParameterEditor::MidiMapUI::rowHeight);   // no second row
    EXPECT_FALSE (p.getMappings()[0].fine);

    ScopedStyleSheet sheet;
    editor.sendLookAndFeelChange();
    EXPECT_TRUE (saveComponentSnapshot (editor, getSnapshotFolder().getChildFile ("ParameterEditor.png"), 1.0f));
    shared->midiHistory.clear();
}
