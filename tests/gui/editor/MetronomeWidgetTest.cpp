/*
 * Checks the tempo widget's tapping, typing and label, and how many segments its beat display
 * lights. Times are passed in as numbers of milliseconds, so the tap cases run without waiting,
 * and the resulting tempo is read back from the play head the widget was given. Each play head is
 * declared before its widget and so outlives it.
 */
#include "framework/processor/CustomPlayHead.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/MetronomeWidget.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    // Both the position and its tempo are optional values read unchecked, so the play head must
    // supply them.
    double bpmOf (const CustomPlayHead& p)
    {
        return *p.getPosition()->getBpm();
    }
}

TEST (MetronomeWidget, TwoTapsSetTheTempoFromTheirDistance)
{
    // The tempo is 60000 divided by the gap: 500 ms gives 120. A gap of 100 would give 600 and is
    // held at 300. After 5000 the first tap no longer counts, so the 90 set beforehand stays.
    struct Case { double gapMs; double bpm; };

    // A tap older than two seconds is dropped, so the second tap starts a new pair.
    for (const auto c : { Case { 500.0, 120.0 }, Case { 100.0, 300.0 }, Case { 1000.0, 60.0 }, Case { 5000.0, 90.0 } })
    {
        SCOPED_TRACE (c.gapMs);
        CustomPlayHead playHead;
        playHead.setBpm (90.0f);
        MetronomeWidget widget (playHead);

        widget.tap (10000.0);
        // Updates the widget just before the second tap; with the 5000 gap the first tap is then
        // 4999 ms old.
        widget.update (10000.0 + c.gapMs - 1.0);
        widget.tap (10000.0 + c.gapMs);

        EXPECT_NEAR (bpmOf (playHead), c.bpm, 1e-3);
        // A completed pair leaves no tap waiting, while a second tap that came too late waits as
        // the first of a new pair.
        EXPECT_EQ (widget.isTapPending(), c.gapMs > 2000.0);
    }
}

TEST (MetronomeWidget, TypedTempiAreClampedAndTextIsRefused)
{
    // Numbers are held between 20 and 300; no value means that the text was refused.
    struct Case { const char* text; std::optional<double> bpm; };

    for (const auto& c : { Case { "10", 20.0 }, Case { "140", 140.0 }, Case { "900", 300.0 }, Case { "abc", std::nullopt }, Case { "", std::nullopt } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (MetronomeWidget::parseTempo (c.text), c.bpm);
    }

    CustomPlayHead playHead;
    MetronomeWidget widget (playHead);
    widget.bpmLabel.setText ("abc", juce::sendNotificationSync);
    // Refused text leaves the tempo alone, and the label goes back to showing it.
    EXPECT_EQ (widget.bpmLabel.getText(), "120");
    EXPECT_NEAR (bpmOf (playHead), 120.0, 1e-6);

    widget.bpmLabel.setText ("10", juce::sendNotificationSync);
    EXPECT_NEAR (bpmOf (playHead), 20.0, 1e-6);
    // The label shows the tempo that was set, not the 10 that was typed.
    EXPECT_EQ (widget.bpmLabel.getText(), "20");
}

TEST (MetronomeWidget, TheLabelShowsTheWholeTempo)
{
    CustomPlayHead playHead;
    MetronomeWidget widget (playHead);
    playHead.setBpm (97.6f);
    widget.update (0.0);
    // The fraction is cut off: rounding would show 98.
    EXPECT_EQ (widget.bpmLabel.getText(), "97");
}

TEST (MetronomeDisplay, LightsOneSegmentPerBeatOfTheBar)
{
    // The position within the bar, rounded down, plus one: 5.5 in four is 1.5 into the bar and
    // lights 2, while in three it is 2.5 and lights 3. A numerator of zero or less gives the same
    // result here as four.
    struct Case { double ppq; int numerator; int lit; };

    for (const auto c : { Case { 5.5, 4, 2 }, Case { 3.99, 4, 4 }, Case { 0.0, 4, 1 }, Case { 5.5, 3, 3 },
                          Case { 5.5, 0, 2 }, Case { 5.5, -2, 2 } })
    {
        SCOPED_TRACE (juce::String (c.ppq) + " in " + juce::String (c.numerator));
        EXPECT_EQ (MetronomeDisplay::getLitSegments (c.ppq, c.numerator), c.lit);
    }
}

TEST (MetronomeWidget, Snapshot)
{
    ScopedStyleSheet sheet;
    CustomPlayHead playHead;
    // These samples last one second, which at the initial 120 beats per minute is two whole beats.
    playHead.advance (44100, 44100.0f);   // into the third beat
    MetronomeWidget widget (playHead);
    widget.setSize (130, 21);
    EXPECT_TRUE (saveComponentSnapshot (widget, getSnapshotFolder().getChildFile ("MetronomeWidget.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (widget, getSnapshotFolder().getChildFile ("MetronomeWidget@2x.png"), 2.0f));
}
