/*
 * Checks that a graph repaints after a change and then falls quiet, and that a frame shows the
 * newest picture. Two tests put a graph on screen, run the message loop until its paint counter
 * settles, cause one change, then wait for the counter to rise and settle again. The third needs
 * no window: it calls paintFrame directly and compares the centre pixel with the colour drawn
 * last. Counters in the graph subclasses carry the results from the drawing code to the tests.
 */
#include "framework/parameters/ParameterValueObject.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "gui/graphs/XY_Graph.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

namespace
{
    /** A graph whose every picture is one flat colour, a new one each time, counting its paints. */
    struct ColourGraph : XY_Graph
    {
        // Info and handles are off so that nothing covers the flat colour at the centre, where it
        // is sampled.
        ColourGraph() : XY_Graph (nullptr, -1, -1) { showInfo = false; showHandles = false; }

        void drawGraph() override
        {
            // The counter rises first, so picture 1 has hue 1/12 and picture 2 has 2/12.
            // Neighbouring pictures thus differ clearly; a hue returns after twelve.
            lastColour = juce::Colour::fromHSV ((float) (++pictures % 12) / 12.0f, 0.8f, 0.8f, 1.0f);
            getBackImage().clear (getBackImage().getBounds(), lastColour);
        }

        // Paints nothing, so growth of the pictures counter on screen comes from outside paint.
        void paint (juce::Graphics&) override   { ++paints; }

        juce::Colour lastColour;
        int pictures = 0, paints = 0;
    };

    struct CountingWaveGraph : WaveGeneratorGraph
    {
        using WaveGeneratorGraph::WaveGeneratorGraph;
        void paint (juce::Graphics& g) override   { ++paints; WaveGeneratorGraph::paint (g); }
        int paints = 0;
    };

    juce::Colour shownAtCentre (XY_Graph& graph)
    {
        // Starts fully transparent, so a frame that paints nothing reads back with alpha 0.
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (image);
        graph.paintFrame (g);
        return image.getPixelAt (graph.getWidth() / 2, graph.getHeight() / 2);
    }

    /** Whether a frame shows the graph's last picture (drawing it may move a channel by one). */
    template <typename Graph>
    ::testing::AssertionResult showsLastPicture (Graph& graph)
    {
        // Must come before lastColour is read, because painting the frame may draw a new picture
        // and change it.
        const auto shown = shownAtCentre (graph);
        const auto last = graph.lastColour;
        const auto near = std::abs (shown.getRed() - last.getRed()) <= 2 && std::abs (shown.getGreen() - last.getGreen()) <= 2
                       && std::abs (shown.getBlue() - last.getBlue()) <= 2 && shown.getAlpha() == 255;

        if (near)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "shows " << shown.toDisplayString (true) << ", last drawn " << last.toDisplayString (true);
    }

    /** Runs the message loop until a stretch passes with no paint (a loaded machine delivers a
        new window's own paints late), then says whether a further stretch stays quiet.
    */
    bool staysQuiet (const int& paints)
    {
        // Gives up settling after 40 x 200 ms, about 8 seconds; the final stretch is measured even
        // then.
        for (int tries = 0; tries < 40; ++tries)
        {
            // The parameter is a reference to the graph's live counter; a copy would look quiet
            // whatever happened.
            const auto before = paints;
            runMessageLoopFor (200);

            if (paints == before)
                break;
        }

        const auto settled = paints;
        runMessageLoopFor (600);
        return paints == settled;
    }

    struct CanvasFixture : ::testing::Test
    {
        // Declared first, so the style sheet outlives the other members.
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        MidiParam x { "X", juce::NormalisableRange<float> (0.0f, 1.0f) };
        MidiParam y { "Y", juce::NormalisableRange<float> (0.0f, 1.0f) };
    };
}

//==============================================================================
TEST_F (CanvasFixture, AnIdleOpenGraphMakesNoRepaintsAndRepaintsWhenAParameterMoves)
{
    x.setTouchedFlag (true);
    y.setTouchedFlag (true);
    ColourGraph graph;
    graph.setParameters (&x, &y);
    graph.setSize (200, 120);
    MouseDriver window (graph, { 10, 10 }, { 240, 160 });

    EXPECT_TRUE (staysQuiet (graph.paints));
    const auto pictures = graph.pictures;
    EXPECT_GE (pictures, 1);

    // Taken after the graph has settled, so a later rise belongs to the parameter move.
    const auto before = graph.paints;
    x.setNormalisedValue (0.8f, true, 0.0f);
    // Asserted, because a graph that missed the move would also pass the quiet check below.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.paints > before && graph.pictures > pictures; }, 3000));
    EXPECT_TRUE (staysQuiet (graph.paints));
}

TEST_F (CanvasFixture, AnIdleLfoGraphMakesNoRepaintsAndFollowsItsPhase)
{
    auto generator = std::make_shared<WaveGenerator>();
    generator->prepare (512);
    generator->setSampleRate (48000.0f);
    generator->setPhaseIncrement (0.001f);
    CountingWaveGraph graph (generator);
    graph.setSize (200, 100);
    MouseDriver window (graph, { 10, 10 }, { 240, 140 });

    EXPECT_TRUE (staysQuiet (graph.paints));

    const auto before = graph.paints;
    generator->setDisplayPhase (1.0f);   // the source ran on
    // The repaint has to happen before the second quiet check can mean anything.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.paints > before; }, 3000));
    EXPECT_TRUE (staysQuiet (graph.paints));
}

TEST_F (CanvasFixture, TheShownPictureIsAlwaysTheLastOneDrawn)
{
    ColourGraph graph;
    graph.setParameters (&x, &y);
    graph.setSize (120, 80);

    // First picture, idle frames after it, a new picture, idle frames, a resize, a parameter move.
    EXPECT_TRUE (showsLastPicture (graph));
    EXPECT_EQ (graph.pictures, 1);

    // The graph holds two images, so a swap without a new drawing would reveal the wrong one here.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE (showsLastPicture (graph)) << frame;

    graph.requestPicture();
    EXPECT_TRUE (showsLastPicture (graph));
    EXPECT_EQ (graph.pictures, 2);

    // Now a wrong swap could bring back picture 1, whose hue is 1/12 instead of 2/12.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE (showsLastPicture (graph)) << frame;

    graph.setSize (160, 90);   // new images: the picture is drawn again, never left blank
    EXPECT_TRUE (showsLastPicture (graph));
    EXPECT_EQ (graph.pictures, 3);

    y.setNormalisedValue (0.25f, false, 0.0f);
    // Two frames follow one move, yet the count rises by one, from 3 to 4.
    EXPECT_TRUE (showsLastPicture (graph));
    EXPECT_TRUE (showsLastPicture (graph));
    EXPECT_EQ (graph.pictures, 4);
}
