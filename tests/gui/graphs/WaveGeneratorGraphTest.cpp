#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "support/ComponentSnapshot.h"
#include "support/PaintProbe.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct WaveGraphFixture : ::testing::Test
    {
        WaveGraphFixture()
        {
            generator->prepare (512);
            generator->setSampleRate (48000.0f);
        }

        ScopedStyleSheet sheet;
        std::shared_ptr<WaveGenerator> generator { std::make_shared<WaveGenerator>() };
    };

    float wrapped (float phase)
    {
        auto p = std::fmod (phase, juce::MathConstants<float>::twoPi);
        return p < 0.0f ? p + juce::MathConstants<float>::twoPi : p;
    }
}

TEST_F (WaveGraphFixture, ComputedModeSpansAHundredSamplesPerPixel)
{
    generator->setPhaseIncrement (0.001f);
    generator->setDisplayPhase (1.0f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 100);
    graph.updateValues();

    const auto span = generator->getScaledIncrement() * 100.0f * 300.0f;
    EXPECT_NEAR (span, 30.0f, 1.0e-3f);

    const auto& values = graph.getValues();
    ASSERT_EQ (values.size(), 300);
    EXPECT_FLOAT_EQ (values[0], -generator->getValueAt (wrapped (1.0f - 15.0f), 1.0f));
    EXPECT_FLOAT_EQ (values[299], -generator->getValueAt (wrapped (1.0f + 15.0f), 1.0f));
    EXPECT_FLOAT_EQ (values[150], -generator->getValueAt (wrapped (1.0f - 15.0f + 30.0f * 150.0f / 299.0f), 1.0f));
}

TEST_F (WaveGraphFixture, ValuesMapIntoTheGraphsHeight)
{
    const auto h = 112.0f;
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (-1.0f, h), 8.0f + (h - 16.0f) / 12.0f);
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (1.0f, h), 8.0f + 11.0f * (h - 16.0f) / 12.0f);
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (0.0f, h), 8.0f + (h - 16.0f) / 2.0f);
}

TEST_F (WaveGraphFixture, AYParameterOfOneHalfHalvesTheWave)
{
    generator->setPhaseIncrement (0.01f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (200, 116);
    graph.updateValues();
    const auto full = graph.buildPath (116.0f);

    MidiParam y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    y.setNormalisedValue (0.5f, false, 0.0f);
    graph.setParameters (nullptr, &y);
    const auto half = graph.buildPath (116.0f);

    // Bounds without the two guard points at y = +-1.
    const auto waveHeight = [] (const juce::Path& p)
    {
        float low = 1.0e9f, high = -1.0e9f;
        for (juce::Path::Iterator it (p); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo)
                low = juce::jmin (low, it.y1), high = juce::jmax (high, it.y1);
        return high - low;
    };

    EXPECT_GT (waveHeight (full), 40.0f);
    EXPECT_NEAR (waveHeight (half), waveHeight (full) / 2.0f, 0.01f);
}

TEST_F (WaveGraphFixture, LiveModeShowsTheLatestValuesAndSurvivesAShorterRing)
{
    WaveGeneratorGraph graph (generator);
    graph.liveQueue = new LockFreeQueue();
    graph.setSize (300, 80);

    std::thread audio ([&] { for (int i = 0; i < 250; ++i) graph.liveQueue->pushValue ((float) i); });
    audio.join();
    graph.updateValues();
    EXPECT_EQ (graph.getWriteIndex(), 250);
    EXPECT_FLOAT_EQ (graph.getValues()[249], 249.0f);

    graph.setSize (100, 80);      // the ring shrinks below the write position
    EXPECT_EQ (graph.getWriteIndex(), 0);

    std::thread more ([&] { for (int i = 0; i < 130; ++i) graph.liveQueue->pushValue (1000.0f + (float) i); });
    more.join();
    graph.updateValues();         // more than the ring holds: the oldest are dropped
    EXPECT_EQ (graph.getValues().size(), 100);
    EXPECT_EQ (graph.getWriteIndex(), 0);
    EXPECT_FLOAT_EQ (graph.getValues()[0], 1030.0f);
    EXPECT_FLOAT_EQ (graph.getValues()[99], 1129.0f);
}

TEST_F (WaveGraphFixture, PickerAndGeneratorFollowEachOtherWithoutEcho)
{
    generator->setWaveType (2);
    WaveGeneratorGraph graph (generator);
    EXPECT_EQ (graph.getPicker().getSelectedIndex(), 2);
    EXPECT_EQ (graph.getPicker().getName(), "wave");

    int pickerChanges = 0;
    graph.getPicker().onChange = [&] { ++pickerChanges; };

    graph.getPicker().setSelectedWaveType (4);
    runMessageLoopFor (30);
    EXPECT_EQ (generator->getWaveType(), 4);
    EXPECT_EQ (pickerChanges, 1);

    generator->setWaveType (1);   // a preset load, say
    runMessageLoopFor (30);
    EXPECT_EQ (graph.getPicker().getSelectedIndex(), 1);
    EXPECT_EQ (generator->getWaveType(), 1);
    EXPECT_EQ (pickerChanges, 2);
}

TEST_F (WaveGraphFixture, KeepsNoImagesSinceItDrawsIntoTheFrame)
{
    WaveGeneratorGraph graph (generator);

    for (const auto& size : { juce::Rectangle<int> (300, 100), juce::Rectangle<int> (2000, 1000), juce::Rectangle<int> (30, 8) })
    {
        graph.setSize (size.getWidth(), size.getHeight());
        juce::Image frame (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        graph.paintEntireComponent (g, false);

        for (const auto& image : graph.getImages())
            EXPECT_FALSE (image.isValid()) << size.toString() << ": " << image.getWidth() << " x " << image.getHeight();
    }
}

TEST_F (WaveGraphFixture, Snapshot)
{
    auto shared = MySharedData::getInstance();
    const auto wasOnScreen = shared->editorOnScreen.exchange (true);
    generator->setWaveType (3);
    generator->setPhaseIncrement (0.0005f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);
    MouseDriver window (graph, { 10, 10 }, { 340, 160 });
    runMessageLoopFor (600);      // past the start-up half second
    graph.getPicker().setVisible (true);

    juce::Image scratch (juce::Image::ARGB, 300, 120, true);
    juce::Graphics g (scratch);
    graph.paintFrame (g);
    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("WaveGeneratorGraph.png"), 2.0f));
    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("WaveGeneratorGraph@1x.png"), 1.0f));
    shared->editorOnScreen = wasOnScreen;
}

TEST_F (WaveGraphFixture, APhaseStepDrawsANewPictureOnlyOnceTheLineMovesVisibly)
{
    // A slow free-running LFO: between two refreshes its phase moves a tiny step.
    generator->setPhaseIncrement (0.0001f);
    generator->setDisplayPhase (1.0f);
    auto shared = MySharedData::getInstance();
    const auto wasOnScreen = shared->editorOnScreen.exchange (true);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 100);
    MouseDriver window (graph, { 10, 10 }, { 340, 140 });
    runMessageLoopFor (600);      // past the start-up half second

    juce::Image screen (juce::Image::ARGB, 300, 100, true);
    const auto paint = [&]
    {
        juce::Graphics g (screen);
        graph.paintFrame (g);
    };

    paint();
    EXPECT_FALSE (graph.needsRepaint()) << "nothing moved";

    struct Step { float phase; bool newPicture; };

    for (const auto& s : { Step { 1.0f + 1.0e-4f, false }, Step { 1.0f + 2.0e-3f, false },   // well under half a pixel
                           Step { 1.5f, true } })                                            // many pixels
    {
        generator->setDisplayPhase (s.phase);
        EXPECT_EQ (graph.needsRepaint(), s.newPicture) << "phase " << s.phase;
    }

    // Once drawn at the new phase, the graph is still again.
    paint();
    EXPECT_FALSE (graph.needsRepaint());

    // Anything else that changes the line draws at once.
    generator->setSkew (0.8f);
    EXPECT_TRUE (graph.needsRepaint());
    shared->editorOnScreen = wasOnScreen;
}

TEST_F (WaveGraphFixture, AMovingLineRepaintsOnlyTheRowsItCrosses)
{
    // A slow LFO about its zero crossing: a nearly flat line across the middle, moving a pixel
    // or so from one refresh to the next.
    auto shared = MySharedData::getInstance();
    const auto wasOnScreen = shared->editorOnScreen.exchange (true);
    generator->setPhaseIncrement (1.0e-5f);
    generator->setDisplayPhase (0.0f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);
    MouseDriver window (graph, { 10, 10 }, { 340, 160 });
    runMessageLoopFor (600);      // past the start-up half second

    PaintProbe probe;
    auto& host = *graph.getParentComponent();
    host.addAndMakeVisible (probe);
    probe.setBounds (graph.getBounds());

    SyncRepaintComponent* canvas = nullptr;

    for (auto* child : graph.getChildren())
        if (auto* c = dynamic_cast<SyncRepaintComponent*> (child))
            canvas = c;

    ASSERT_NE (canvas, nullptr);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    // The whole first picture, then the refreshes as the phase runs on, each painted at once.
    graph.repaint();
    ASSERT_TRUE (paintPendingRepaintsNow (*peer));
    probe.areas.clear();
    auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;

    for (int step = 1; step <= 8; ++step)
    {
        generator->setDisplayPhase (0.02f * (float) step);
        ASSERT_TRUE (canvas->onVBlank (now += 0.1)) << "step " << step;
        ASSERT_TRUE (paintPendingRepaintsNow (*peer));
    }

    ASSERT_FALSE (probe.areas.empty());

    for (const auto& area : probe.areas)
        EXPECT_LE (area.getHeight(), graph.getHeight() / 3) << "repainted " << area.toString() << " of the graph's " << graph.getBounds().toString();

    // What the screen shows is what a whole repaint of the graph shows: no line left behind.
    host.setName ("Wave rows");
    runMessageLoopFor (200);

    if (X11Screen screen; screen.isOpen())
    {
        ASSERT_TRUE (waitUntilPicturesShown (*peer));
        const auto shown = screen.captureWindow ("Wave rows");
        ASSERT_TRUE (shown.isValid());
        graph.repaint();
        ASSERT_TRUE (paintPendingRepaintsNow (*peer));
        runMessageLoopFor (100);
        ASSERT_TRUE (waitUntilPicturesShown (*peer));
        const auto whole = screen.captureWindow ("Wave rows");
        ASSERT_TRUE (whole.isValid());

        EXPECT_EQ (countDifferingPixels (shown, whole, graph.getBounds()), 0);
    }

    host.removeChildComponent (&probe);
    shared->editorOnScreen = wasOnScreen;
}
