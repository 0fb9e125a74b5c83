/*
 * Checks the stutter effect's panel and its bar view: layout, the dynamics switch, playing with
 * the mouse, incremental drawing and the finished picture. Panel tests open the editor through the
 * processor, while view tests build a MeasureViewer directly on a StutterProcessor; either way the
 * processor is declared before them and destroyed after them. Samples reach the view by two paths:
 * through the processor's displayQueue, which update() picks up, or written straight into the
 * view's ring, after which drawTo() renders up to a given ring index.
 */
#include "effects/processors/glitch/StutterProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/glitch/StutterUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    // The returned pointer owns the panel. The cast gives null if the processor makes some other
    // kind of editor, so the layout test asserts on the result before using it.
    std::unique_ptr<StutterUI> openStutterPanel (StutterProcessor& stutter)
    {
        return std::unique_ptr<StutterUI> (dynamic_cast<StutterUI*> (stutter.createProcessorUI()));
    }
}

TEST (StutterUI, LaysOutItsKnobsViewerAndMeters)
{
    StutterProcessor stutter;
    auto ui = openStutterPanel (stutter);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 700, 250));
    EXPECT_EQ (ui->measureViewer.getBounds(), juce::Rectangle<int> (4, 4, 632, 117));
    EXPECT_EQ (ui->stutterMeter.getBounds(), juce::Rectangle<int> (640, 0, 30, 187));
    EXPECT_EQ (ui->thruMeter.getBounds(), juce::Rectangle<int> (670, 0, 30, 187));

    // Sliders 2 to 7 form one row without gaps: the last, k = 5, starts at 150 + 400 = 550 and
    // ends at 630.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (ui->sliders[2 + k]->getBounds(), juce::Rectangle<int> (150 + 80 * k, 129, 80, 80)) << k;

    // The picture is 1.5 times the view's width and 0.75 times its height.
    EXPECT_EQ (ui->measureViewer.getPicture().getWidth(), 948);
    // 117 * 0.75 is 87.75, so the height is cut down to whole pixels, not rounded.
    EXPECT_EQ (ui->measureViewer.getPicture().getHeight(), 87);

    // A view smaller than 100 x 20 keeps its picture size.
    ui->measureViewer.setSize (90, 117);
    // One short side is enough: the height is still 117, but a width of 90 is refused. Had it been
    // taken, the picture would be 135 wide.
    EXPECT_EQ (ui->measureViewer.getPicture().getWidth(), 948);
}

TEST (StutterUI, DynamicsShowsAndSetsTheProcessorsFlag)
{
    ScopedStyleSheet sheet;
    StutterProcessor stutter;
    stutter.followDynamics = true;
    auto ui = openStutterPanel (stutter);
    EXPECT_TRUE (ui->dynamicsButton.getToggleState());   // at open

    MouseDriver mouse (*ui, { 0, 0 }, { 700, 250 });
    mouse.click (ui->dynamicsButton.getBounds().getCentre().toFloat());
    EXPECT_FALSE (stutter.followDynamics.load());

    stutter.followDynamics = true;                        // a state load, say
    // The message is delivered before the call returns, so the button can be checked at once
    // without running the message loop.
    stutter.sendSynchronousChangeMessage();
    EXPECT_TRUE (ui->dynamicsButton.getToggleState());
}

TEST (MeasureViewer, PressAndReleasePlayTheStutterLiveOrLatched)
{
    ScopedStyleSheet sheet;

    for (const auto live : { true, false })
    {
        StutterProcessor stutter;
        stutter.liveParam.setPlainValue (live ? 1.0f : 0.0f);
        stutter.params[StutterProcessor::enabledIndex]->setPlainValue (0.0f);

        MeasureViewer viewer (stutter);
        viewer.setSize (400, 100);
        MouseDriver mouse (viewer, { 0, 0 }, { 400, 100 });

        mouse.press ({ 100.0f, 25.0f });
        EXPECT_TRUE (stutter.isEnabled()) << "live " << live;
        // x sets the position: 100 / 400 = 0.25. The length grows upwards, so 25 down from the top
        // of 100 asks for 0.75 before quantising.
        EXPECT_NEAR (stutter.params[StutterProcessor::grainPositionIndex]->getNormalisedValue(), 0.25f, 0.01f);
        const auto sizeAtPress = stutter.params[StutterProcessor::grainLengthIndex]->getNormalisedValue();
        EXPECT_GT (sizeAtPress, 0.5f);   // "Size" is quantised to beat steps: high, not exactly 0.75

        mouse.drag ({ 500.0f, 150.0f });   // past the edges: clamped
        EXPECT_NEAR (stutter.params[StutterProcessor::grainPositionIndex]->getNormalisedValue(), 1.0f, 0.01f);
        EXPECT_LT (stutter.params[StutterProcessor::grainLengthIndex]->getNormalisedValue(), sizeAtPress);

        mouse.release ({ 500.0f, 150.0f });
        // Live, the stutter sounds only while the mouse is held; latched, it stays on after the
        // release.
        EXPECT_EQ (stutter.isEnabled(), ! live) << "live " << live;
        // The gesture has to end with the release in both modes, or the parameter would still
        // count as held.
        EXPECT_FALSE (stutter.params[StutterProcessor::grainPositionIndex]->isInGesture());
    }
}

TEST (MeasureViewer, DrawsOnlyNewColumnsAndFinishesTheBarBeforeWrapping)
{
    ScopedStyleSheet sheet;
    StutterProcessor stutter;
    MeasureViewer viewer (stutter);
    viewer.setSize (400, 100);   // picture 600 x 75, two ring values per column

    EXPECT_FALSE (viewer.drawTo (0));          // nothing new: no drawing
    EXPECT_TRUE (viewer.drawTo (300));
    EXPECT_EQ (viewer.getDrawnTo(), 300);
    EXPECT_FALSE (viewer.drawTo (300));

    EXPECT_TRUE (viewer.drawTo (900));
    EXPECT_TRUE (viewer.drawTo (100));         // wrapped: the bar's end first, then back to 0
    // The call stopped at the bar's end instead of going on to 100. With the mark back at 0, the
    // same target is new again and a second call draws it.
    EXPECT_EQ (viewer.getDrawnTo(), 0);
    EXPECT_TRUE (viewer.drawTo (100));
    EXPECT_EQ (viewer.getDrawnTo(), 100);

    // At 1000 values for 600 columns, one value per column would not fit; two do, and use 500 of
    // the columns.
    EXPECT_EQ (MeasureViewer::samplesPerColumn (1000, 600), 2);
    EXPECT_EQ (MeasureViewer::columnsFor (1000, 600), 500);
    EXPECT_EQ (MeasureViewer::samplesPerColumn (1000, 1000), 1);
    EXPECT_EQ (MeasureViewer::samplesPerColumn (100, 600), 1);
    // An empty ring or a picture without width gives 1, not 0, so the result can be used as a
    // divisor.
    EXPECT_EQ (MeasureViewer::samplesPerColumn (0, 600), 1);
    EXPECT_EQ (MeasureViewer::samplesPerColumn (1000, 0), 1);

    // A spacing of 4 yields no cells at all instead of 100, while 40 across 400 yields ten.
    EXPECT_TRUE (MeasureViewer::gridCells (4.0f, 400.0f, 2.0f, 10.0f).isEmpty());
    EXPECT_EQ (MeasureViewer::gridCells (40.0f, 400.0f, 2.0f, 10.0f).size(), 10);
}

TEST (MeasureViewer, AStoppedTransportCostsNoRepaints)
{
    ScopedStyleSheet sheet;
    StutterProcessor stutter;
    MeasureViewer viewer (stutter);
    viewer.setSize (400, 100);

    // This result is not checked: the call only settles the view, so that the next one has nothing
    // new to report.
    viewer.update();
    EXPECT_FALSE (viewer.update());

    std::thread producer ([&] { for (int i = 0; i < 50; ++i) stutter.displayQueue->pushValue (0.5f); });
    // Joining before update() means all 50 values are waiting, so one call takes them and the one
    // after finds nothing.
    producer.join();
    EXPECT_TRUE (viewer.update());
    EXPECT_FALSE (viewer.update());
}

TEST (MeasureViewer, ARecordedBarLooksLikeAMirroredLevelPicture)
{
    ScopedStyleSheet sheet;
    StutterProcessor stutter;
    MeasureViewer viewer (stutter);
    viewer.setSize (632, 117);
    MouseDriver window (viewer, { 0, 0 }, { 632, 117 });

    juce::Array<float> bar;

    for (int i = 0; i < 1000; ++i)
        bar.add (0.7f * std::sin ((float) i * 0.9f) * std::abs (std::sin ((float) i * 0.006f)));

    // Only the first 700 of the 1000 values are written, ending at index 700, so drawTo (700)
    // covers them without a wrap.
    viewer.getRing().write (bar.getRawDataPointer(), 700, 700);
    ASSERT_TRUE (viewer.drawTo (700));

    // Silence before the recording's loud part, level near its peak: the picture is lit there.
    const auto& picture = viewer.getPicture();
    // The slow factor |sin (0.006 i)| peaks near i = 262, so value 260 is about as loud as the
    // recording gets. Dividing by the values per column turns the ring index into a picture
    // column.
    const auto column = 260 / MeasureViewer::samplesPerColumn (1000, picture.getWidth());
    auto lit = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        lit += picture.getPixelAt (column, y).getBrightness() > 0.3f ? 1 : 0;

    EXPECT_GT (lit, 3);
    runMessageLoopFor (100);
    EXPECT_TRUE (saveComponentSnapshot (viewer, getSnapshotFolder().getChildFile ("StutterBarPicture.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (viewer, getSnapshotFolder().getChildFile ("StutterBarPicture@2x.png"), 2.0f));
}
