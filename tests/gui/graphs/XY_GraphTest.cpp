/*
 * Tests the XY graph's coordinate mapping, mouse input, picture drawing, image sizes and handles.
 * The graphs are driven without a running editor: render calls paintFrame on a local image,
 * MouseDriver sends the clicks, and pixels or counters are then read back. Parameters come either
 * from a processor and two indices, or from local MidiParam objects bound with setParameters.
 * Where the binding fails, the graph must still draw and must ignore the mouse.
 */
#include "framework/parameters/ParameterValueObject.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/XY_Graph.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    /** A graph that fills its back image with one colour and counts its pictures. */
    struct CountingGraph : XY_Graph
    {
        using XY_Graph::XY_Graph;

        // Counts the drawings, so a test can tell a frame that made a new picture from one that
        // reused the old.
        void drawGraph() override
        {
            ++pictures;
            getBackImage().clear (getBackImage().getBounds(), juce::Colours::darkslategrey);
        }

        int pictures = 0;
    };

    /** A graph whose x axis is quadratic, as a logarithmic frequency axis bends it. */
    struct BentAxisGraph : CountingGraph
    {
        using CountingGraph::CountingGraph;
        // Squares the value: on a 200 px graph 0.5 lands at 200 x 0.25 = 50, where a linear axis
        // gives 100.
        float normToX (float v) const override   { return (float) getWidth() * v * v; }
        // The inverse of normToX: 50 / 200 = 0.25, whose root is 0.5. Clamping comes before the
        // root, since a negative x would otherwise give NaN.
        float xToNorm (float x) const override   { return std::sqrt (juce::jlimit (0.0f, 1.0f, x / (float) getWidth())); }
    };

    // Paints one frame without a window or message loop. The frame may first call drawGraph, so
    // this can raise the picture counter.
    juce::Image render (XY_Graph& graph)
    {
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (image);
        graph.paintFrame (g);
        return image;
    }

    struct XY_GraphFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        // Owned by the fixture, while the graphs receive a raw pointer to it. They are locals of
        // the test bodies and so are destroyed earlier.
        std::unique_ptr<InternalPlugin> processor { InternalPlugin::createProcessorOfType (43) };
    };
}

//==============================================================================
TEST_F (XY_GraphFixture, MappingsClampToTheGraph)
{
    CountingGraph graph (nullptr, -1, -1);
    graph.setSize (200, 100);

    // One input serves both axes of the 200 x 100 graph, and y runs upwards. For 50, x gives 50 /
    // 200 = 0.25 and y gives 1 - 50 / 100 = 0.5. For 400 both leave the graph and clamp to 1 and
    // 0.
    struct Case { float in; float xNorm; float yNorm; };
    const Case cases[] = { { -50.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f }, { 50.0f, 0.25f, 0.5f },
                           { 100.0f, 0.5f, 0.0f }, { 400.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (graph.xToNorm (c.in), c.xNorm) << c.in;
        EXPECT_FLOAT_EQ (graph.yToNorm (c.in), c.yNorm) << c.in;
    }

    // The way back clamps as well: 2.0 stops at the full width of 200, and 1.5 on y stops at the
    // top edge, 0.
    EXPECT_FLOAT_EQ (graph.normToX (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (graph.normToX (2.0f), 200.0f);
    EXPECT_FLOAT_EQ (graph.normToY (0.0f), 100.0f);
    EXPECT_FLOAT_EQ (graph.normToY (1.5f), 0.0f);
}

TEST_F (XY_GraphFixture, AMissingParameterLeavesClicksInertAndKeepsRedrawing)
{
    const auto mixBefore = processor->mixParam.getNormalisedValue();

    // -1/-1, and one index beyond the parameter list (the other one valid).
    CountingGraph none (processor.get(), -1, -1);
    CountingGraph outOfRange (processor.get(), 1, 9999);
    EXPECT_EQ (none.getXParam(), nullptr);
    // Index 1 is valid, but x is still null: one bad index drops both parameters, so the graph is
    // not left half bound.
    EXPECT_EQ (outOfRange.getXParam(), nullptr);
    EXPECT_EQ (outOfRange.getYParam(), nullptr);

    for (auto* graph : { &none, &outOfRange })
    {
        graph->setSize (120, 80);
        // Created inside the loop, so the driver is gone before the next graph gets its own.
        MouseDriver mouse (*graph);
        mouse.press ({ 10.0f, 10.0f });
        mouse.drag ({ 60.0f, 40.0f });
        mouse.release ({ 60.0f, 40.0f });

        // Without parameters there is no movement to wait for, and the graph asks for a repaint
        // regardless.
        EXPECT_TRUE (graph->needsRepaint());
        render (*graph);    // the handle painter must not touch a missing parameter
    }

    // Compared exactly, since the clicks must not write to the processor at all.
    EXPECT_EQ (processor->mixParam.getNormalisedValue(), mixBefore);
}

TEST_F (XY_GraphFixture, MouseSetsBothParametersInsideGestures)
{
    MidiParam x ("X", juce::NormalisableRange<float> (0.0f, 1.0f)), y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    CountingGraph graph (nullptr, -1, -1);
    graph.setParameters (&x, &y);
    graph.setSize (200, 100);

    MouseDriver mouse (graph);
    // The press opens a gesture on both parameters at once, before any dragging.
    mouse.press ({ 50.0f, 75.0f });
    EXPECT_TRUE (x.isInGesture());
    EXPECT_TRUE (y.isInGesture());
    // x becomes 150 / 200 = 0.75 and y becomes 1 - 25 / 100 = 0.75. The tolerance of 0.01 equals 2
    // px across and 1 px down.
    mouse.drag ({ 150.0f, 25.0f });
    EXPECT_NEAR (x.getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_NEAR (y.getNormalisedValue(), 0.75f, 0.01f);
    mouse.release ({ 150.0f, 25.0f });
    EXPECT_FALSE (x.isInGesture());
    EXPECT_FALSE (y.isInGesture());
}

TEST_F (XY_GraphFixture, AStoppedProcessorFreezesThePicture)
{
    CountingGraph graph (processor.get(), 1, 2);
    graph.setSize (100, 100);
    // Needed before the processor is stopped, so that there is a picture to freeze.
    render (graph);
    EXPECT_EQ (graph.pictures, 1);     // the first frame always draws

    processor->enabledParam.setPlainValue (0.0f);
    EXPECT_FALSE (graph.needsRepaint());
    // The front index picks the image shown. If it flipped without a new drawing, the frozen graph
    // would switch to its other image.
    const auto frontBefore = graph.isFrontIndexSet();
    render (graph);
    render (graph);
    EXPECT_EQ (graph.pictures, 1);
    EXPECT_EQ (graph.isFrontIndexSet(), frontBefore);
}

TEST_F (XY_GraphFixture, ImagesFollowTheSizeUpToTheirLimit)
{
    // Before the first setSize the images already exist at a default of 500 x 500.
    CountingGraph graph (nullptr, -1, -1);
    EXPECT_EQ (graph.getImages()[0].getBounds(), juce::Rectangle<int> (500, 500));

    // Width and height are limited separately: 2000 becomes 1280 and 1000 becomes 720, so the
    // image does not keep the graph's 2:1 shape.
    graph.setSize (2000, 1000);
    EXPECT_EQ (graph.getImages()[0].getBounds(), juce::Rectangle<int> (1280, 720));
    EXPECT_EQ (graph.getImages()[1].getBounds(), juce::Rectangle<int> (1280, 720));

    graph.setSize (300, 200);
    EXPECT_EQ (graph.getImages()[0].getBounds(), juce::Rectangle<int> (300, 200));

    graph.setSize (40, 200);   // too narrow: the old images stay
    EXPECT_EQ (graph.getImages()[0].getBounds(), juce::Rectangle<int> (300, 200));
}

TEST_F (XY_GraphFixture, ModulatedHandleAndLinkAppearAtTheirDistances)
{
    // The three offsets bracket two thresholds: the handle appears somewhere between 7 and 11 px,
    // the link between 11 and 20 px.
    struct Case { float offset; bool handle; bool line; };
    // On a 200 px graph an offset of 0.035 is 7 px, 0.055 is 11 px, 0.1 is 20 px.
    const Case cases[] = { { 0.035f, false, false }, { 0.055f, true, false }, { 0.1f, true, true } };

    for (const auto& c : cases)
    {
        MidiParam x ("X", juce::NormalisableRange<float> (0.0f, 1.0f)), y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
        x.displayColour = y.displayColour = juce::Colours::red;
        x.setNormalisedValue (0.3f, false, 0.0f);
        y.setNormalisedValue (0.5f, false, 0.0f);
        // Written straight into the value object, so no modulation source has to run.
        x.getValueObject()->displayModOffset.store (c.offset);

        CountingGraph graph (nullptr, -1, -1);
        graph.setParameters (&x, &y);
        graph.setSize (200, 200);
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        graph.drawParameterHandles (g);

        // The plain handle sits at x = 60. With an offset of 0.1 the modulated one is centred at
        // 80 and sampled at 84; with 0.055 it is centred at 71 and sampled at 75.
        const auto modulatedX = (int) std::round ((0.3f + c.offset) * 200.0f) + 4;   // the handle's far side
        const auto lineX = (int) std::round (0.3f * 200.0f + c.offset * 100.0f);      // halfway along the link
        EXPECT_EQ (image.getPixelAt (modulatedX, 100).getAlpha() > 0, c.handle) << c.offset;

        // At 0.1 the midpoint is x = 70, 10 px from both centres. For the smaller offsets it lies
        // within 6 px of a handle, whose own pixels could be mistaken for the link.
        if (c.offset > 0.08f)
            EXPECT_EQ (image.getPixelAt (lineX, 100).getAlpha() > 0, c.line) << c.offset;
    }
}

TEST_F (XY_GraphFixture, HandlesSitWhereTheGraphsOwnMappingPutsThem)
{
    MidiParam x ("X", juce::NormalisableRange<float> (0.0f, 1.0f)), y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    x.setNormalisedValue (0.5f, false, 0.0f);
    y.setNormalisedValue (0.5f, false, 0.0f);

    BentAxisGraph graph (nullptr, -1, -1);
    graph.setParameters (&x, &y);
    graph.setSize (200, 100);

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    // Takes normalised values and must place them through the overridden normToX. y keeps the
    // linear mapping, so 0.5 gives 50 of 100.
    graph.drawHandle (g, 0.5f, 0.5f, juce::Colours::white);

    EXPECT_GT (image.getPixelAt (50, 50).getAlpha(), 0);     // 200 x 0.5^2
    EXPECT_EQ (image.getPixelAt (100, 50).getAlpha(), 0);    // not the linear place
}

TEST_F (XY_GraphFixture, IdleFramesShowThePictureWithoutRedrawing)
{
    MidiParam x ("X", juce::NormalisableRange<float> (0.0f, 1.0f)), y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    CountingGraph graph (nullptr, -1, -1);
    // Lowered before the parameters are bound, so the graph finds no pending movement.
    x.setTouchedFlag (false);
    y.setTouchedFlag (false);
    graph.setParameters (&x, &y);   // parameters that do not move: nothing to redraw
    graph.setSize (100, 60);

    render (graph);
    // The pixel is read from the second frame, which has to show the kept picture and not an empty
    // image.
    const auto shown = render (graph);
    EXPECT_EQ (graph.pictures, 1);
    EXPECT_EQ (shown.getPixelAt (50, 30), juce::Colour (juce::Colours::darkslategrey));
}

TEST_F (XY_GraphFixture, Snapshot)
{
    MidiParam x ("X", juce::NormalisableRange<float> (0.0f, 1.0f)), y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    x.displayColour = juce::Colours::orange;
    y.displayColour = juce::Colours::orange;
    x.setNormalisedValue (0.3f, false, 0.0f);
    y.setNormalisedValue (0.6f, false, 0.0f);
    // Puts the plain handle at 0.3 x 240 = 72 and the modulated one at 0.55 x 240 = 132, far
    // enough apart for the link to be drawn.
    x.getValueObject()->displayModOffset.store (0.25f);
    y.setTouchedFlag (true);
    x.setTouchedFlag (true);

    CountingGraph graph (nullptr, -1, -1);
    graph.setParameters (&x, &y);
    graph.setSize (240, 160);
    MouseDriver window (graph);
    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("XY_Graph.png"), 2.0f));
}
