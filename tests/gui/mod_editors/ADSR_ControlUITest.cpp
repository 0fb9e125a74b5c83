/*
 * Tests the envelope graph and its panel against the envelope they show. An envelope at 48 kHz
 * feeds an ADSR_GenGraph; a test changes parameters or stage lengths, calls rebuild so that the
 * shape follows, and compares segments, marker, hover columns and drags with the envelope's
 * values. The on-screen tests advance the envelope by samples, run the message loop and count
 * paints, to see that only what moves is redrawn. The panel tests cover the knobs' parameters,
 * layout and enabling, and save pictures. Stages count from 1, the attack, to 4, the release, so
 * arrays are indexed with stage - 1.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/ADSR_ControlUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/PaintProbe.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    constexpr int graphWidth = 200, graphHeight = 120;

    /** An envelope at 48 kHz whose stage lengths follow its parameters at once. */
    struct Envelope
    {
        Envelope()
        {
            env->setSampleRate (48000);
            env->parametersChanged();
        }

        // parametersChanged brings derived values such as attackMs up to date straight after the
        // write. The graph does not follow by itself: tests that look at its shape call rebuild
        // afterwards.
        void set (MidiParam* p, float normalised)
        {
            p->setNormalisedValue (normalised, false, 0.0f);
            env->parametersChanged();
        }

        ADSRMod::Ptr env { new ADSRMod() };
    };

    struct ADSRGraphFixture : ::testing::Test
    {
        ADSRGraphFixture()
        {
            graph.setSize (graphWidth, graphHeight);
        }

        // The order matters: the graph is given the envelope's pointer, so it is built after the
        // envelope and destroyed before it, and the style sheet outlives both.
        ScopedStyleSheet sheet;
        Envelope e;
        ADSR_GenGraph graph { e.env.get() };
    };

    /** The level a point of the unscaled shape stands for. */
    float levelAt (juce::Point<float> p)
    {
        // y grows downwards: 0 is full level, 120 is silence and 60 is a level of 0.5.
        return 1.0f - p.y / (float) graphHeight;
    }
}

//==============================================================================
TEST_F (ADSRGraphFixture, TheDrawnSlopesAreTheLevelsTheEnvelopeRenders)
{
    struct Case { float attackSlope, decaySlope, releaseSlope, sustain; };
    // The slopes take in the straight 0.5, both extremes and values between; the last case lets
    // the decay fall to a sustain of 0, so its release starts from nothing.
    const Case cases[] = { { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.0f, 1.0f, 0.2f, 0.3f }, { 1.0f, 0.0f, 0.9f, 0.8f }, { 0.3f, 0.7f, 0.7f, 0.0f } };

    for (const auto& c : cases)
    {
        e.set (e.env->attackSlope, c.attackSlope);
        e.set (e.env->decaySlope, c.decaySlope);
        e.set (e.env->releaseSlope, c.releaseSlope);
        e.set (e.env->sustain, c.sustain);
        graph.rebuild();

        AutoMod::ModState state;
        // The release is rendered as if the note ended during the sustain, which is where the
        // drawn release begins.
        state.releaseLevel = e.env->sustainLevel.load();
        // Stage 3, the sustain, is left out because it has no length of its own to take shares of.
        const std::pair<int, float> stages[] { { 1, e.env->attackMs.load() }, { 2, e.env->decayMs.load() }, { 4, e.env->releaseMs.load() } };

        for (const auto& [stage, length] : stages)
        {
            for (auto t : { 0.1f, 0.25f, 0.5f, 0.9f })
            {
                state.stage = stage;
                // The envelope's time is in milliseconds within the stage: at a share of 0.25, a
                // stage of 20 ms would be at 5 ms.
                state.time = t * length;
                // The segment's x runs evenly over the stage, so its parameter is the time's share.
                const auto drawn = graph.getSegments()[(size_t) stage - 1].at (t);
                EXPECT_NEAR (levelAt (drawn), e.env->getLevel (state), 1.0e-4f)
                    << "stage " << stage << " t " << t << " slopes " << c.attackSlope << " " << c.decaySlope << " " << c.releaseSlope;
            }
        }
    }
}

TEST_F (ADSRGraphFixture, TheMarkerSitsOnTheCurveAtTheTimesShare)
{
    e.set (e.env->attackSlope, 0.5f);     // a straight attack: halfway in time is halfway up
    graph.rebuild();

    const auto attack = e.env->attackMs.load();
    const auto marker = graph.getMarkerPosition (ADSRMod::attackStage, 0.5f * attack);
    ASSERT_TRUE (marker.has_value());

    const auto a = graph.getFractions()[0] * (float) graphWidth;
    // The point is first placed in the unscaled shape, half of the attack's share of the width,
    // and the fit then maps it into the drawing area. Half height lands on 8 + 104 x 0.5 = 60, the
    // same as unscaled, so it is x that can show a fit left out.
    const auto expected = juce::Point<float> (a * 0.5f, graphHeight * 0.5f).transformedBy (graph.getFit());
    EXPECT_NEAR (marker->x, expected.x, 1.0e-3f);
    EXPECT_NEAR (marker->y, expected.y, 1.0e-3f);
    // Inside the drawing area (4, 8, w - 8, h - 16).
    EXPECT_NEAR (marker->y, 8.0f + (graphHeight - 16.0f) * 0.5f, 1.0e-3f);

    // Idle has nothing to mark, and the sustain is a plateau without a length, so neither gives a
    // position.
    EXPECT_FALSE (graph.getMarkerPosition (ADSRMod::idle, 0.0f).has_value());
    EXPECT_FALSE (graph.getMarkerPosition (ADSRMod::sustainStage, 10.0f).has_value());
}

TEST_F (ADSRGraphFixture, StagesWithoutLengthDrawNothing)
{
    // Stage lengths of 0 cannot come from the parameters (0.1 ms at least), but from a tempo of 0.
    e.env->attackMs = 0.0f;
    e.env->decayMs = 0.0f;
    e.env->releaseMs = 0.0f;
    // Only the graph is rebuilt. Going through e.set would derive the lengths from the parameters
    // again and undo the zeros.
    graph.rebuild();

    EXPECT_EQ (graph.getTotalTime(), 0.0f);
    EXPECT_FALSE (graph.getMarkerPosition (ADSRMod::attackStage, 0.0f).has_value());

    // The image starts out fully transparent, so any pixel the graph draws shows up as alpha above
    // 0.
    juce::Image image (juce::Image::ARGB, graphWidth, graphHeight, true);
    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
    }

    // ASSERT ends the test at the first drawn pixel instead of reporting up to 24,000 of them.
    for (int y = 0; y < graphHeight; ++y)
        for (int x = 0; x < graphWidth; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    // Only the attack has no length: no NaN position, the other stages still draw.
    e.set (e.env->attack, 0.3f);
    // The e.set just before has brought all three lengths back from the parameters; now the attack
    // alone is zeroed.
    e.env->attackMs = 0.0f;
    graph.rebuild();
    EXPECT_FALSE (graph.getMarkerPosition (ADSRMod::attackStage, 0.0f).has_value());
    const auto release = graph.getMarkerPosition (ADSRMod::releaseStage, 1.0f);
    ASSERT_TRUE (release.has_value());
    EXPECT_TRUE (std::isfinite (release->x) && std::isfinite (release->y));
}

TEST_F (ADSRGraphFixture, WithoutDecayOnlyAttackAndReleaseAreHovered)
{
    e.env->hasDecay = false;
    graph.rebuild();

    // A y of 0 is the top of the shape: without a decay the level stays full after the attack.
    EXPECT_EQ (graph.getSustainY(), 0.0f);
    // Decay and sustain lose their columns, leaving the width to attack and release. That is why
    // no x below may hit stage 2 or 3.
    EXPECT_EQ (graph.getFractions()[1], 0.0f);
    EXPECT_EQ (graph.getFractions()[2], 0.0f);

    for (int x = 0; x < graphWidth; x += 5)
    {
        const auto stage = graph.stageAt ((float) x);
        EXPECT_TRUE (stage == 1 || stage == 4) << x;
    }
}

//==============================================================================
namespace
{
    struct ADSRGraphMouseFixture : ADSRGraphFixture
    {
        ADSRGraphMouseFixture()
        {
            // middleOf reads the column shares, so the shape has to be built before the first
            // drag.
            graph.rebuild();
        }

        /** x in the middle of a stage's column. */
        float middleOf (int stage) const
        {
            // Adds up the shares to the left and half of its own. With shares of 0.2 and 0.3, the
            // middle of stage 2 is (0.2 + 0.15) x 200 = 70.
            const auto f = graph.getFractions();
            float left = 0.0f;

            for (int i = 0; i < stage - 1; ++i)
                left += f[(size_t) i];

            return (left + 0.5f * f[(size_t) stage - 1]) * (float) graphWidth;
        }

        // A positive dy moves down. The press is at half height, 60, so a drag of -100 ends at
        // -40, above the graph, and must still count there. The extra move halfway checks that the
        // change is not applied twice.
        void drag (int stage, float dy)
        {
            const juce::Point<float> from (middleOf (stage), (float) graphHeight * 0.5f);
            mouse.press (from);
            mouse.drag (from.translated (0.0f, dy * 0.5f));
            mouse.drag (from.translated (0.0f, dy));
            mouse.release (from.translated (0.0f, dy));
        }

        MouseDriver mouse { graph, { 20, 150 }, { 300, 320 } };
    };
}

TEST_F (ADSRGraphMouseFixture, DraggingAHundredPixelsCoversTheWholeRange)
{
    struct Case { const char* what; int stage; MidiParam* param; float start, dy, expected; };
    // A pixel is worth 0.01, clamped to 0 and 1. Dragging down lowers the sustain, 0.7 - 0.5 =
    // 0.2, but raises a slope, 0.5 + 0.3 = 0.8.
    const Case cases[] = {
        { "sustain up from 0.2", 3, e.env->sustain, 0.2f, -100.0f, 1.0f },
        { "sustain up from 0.7, clamped", 3, e.env->sustain, 0.7f, -100.0f, 1.0f },
        { "sustain down 50", 3, e.env->sustain, 0.7f, 50.0f, 0.2f },
        { "attack slope down 30", 1, e.env->attackSlope, 0.5f, 30.0f, 0.8f },
        { "decay slope up 100", 2, e.env->decaySlope, 0.5f, -100.0f, 0.0f },
        { "release slope down 20", 4, e.env->releaseSlope, 0.5f, 20.0f, 0.7f },
    };

    for (const auto& c : cases)
    {
        // Puts back what earlier cases changed, so that each case starts from the same envelope
        // apart from its own parameter.
        for (auto* p : { e.env->sustain, e.env->attackSlope, e.env->decaySlope, e.env->releaseSlope })
            e.set (p, 0.5f);

        e.set (c.param, c.start);
        graph.rebuild();
        drag (c.stage, c.dy);
        // The tolerance is just over one pixel's worth of 0.01.
        EXPECT_NEAR (c.param->getNormalisedValue(), c.expected, 0.011f) << c.what;
        // Releasing the button must also close the parameter's gesture.
        EXPECT_FALSE (c.param->isInGesture()) << c.what;
    }
}

TEST_F (ADSRGraphMouseFixture, AnIdleEnvelopeIsNotRepaintedAndARunningOneIs)
{
    const EditorOnScreen onScreen;
    // The pointer is moved off the graph so that no hover highlight causes paints, and the wait
    // lets outstanding ones finish before the count is taken.
    mouse.move ({ -5.0f, -5.0f });
    runMessageLoopFor (200);

    const auto idlePaints = graph.getNumPaints();
    runMessageLoopFor (400);
    EXPECT_EQ (graph.getNumPaints(), idlePaints);

    e.env->noteOn (true);
    e.env->advance (480);   // 10 ms into the attack
    EXPECT_EQ (e.env->displayStage.load(), ADSRMod::attackStage);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return graph.getNumPaints() > idlePaints; }, 2000));
}

TEST_F (ADSRGraphMouseFixture, OnlyAStageWhoseSpotMovesRepaintsAsItsClockRuns)
{
    const EditorOnScreen onScreen;
    mouse.move ({ -5.0f, -5.0f });

    // The attack's spot moves along the curve; the sustain's plateau stays lit as it was.
    struct Case { const char* what; float msIntoNote; bool repaints; };
    // The first time lies a tenth of the way into the attack; the second is 50 ms past the end of
    // the decay, well inside the sustain.
    const Case cases[] = {
        { "the attack", 0.1f * e.env->attackMs.load(), true },
        { "the sustain", e.env->attackMs.load() + e.env->decayMs.load() + 50.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.env->noteOn (true);
        // 48 samples make a millisecond at 48 kHz.
        e.env->advance ((int) (c.msIntoNote * 48.0f));
        // Once no new frame is waiting, the graph has taken up the stage, so paints counted from
        // here on come from the running clock and not from the change of stage.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! graph.hasNewFrame(); }, 2000)) << "the graph shows the stage";

        const auto paints = graph.getNumPaints();

        for (int k = 0; k < 8; ++k)
        {
            e.env->advance (48);   // a millisecond on
            runMessageLoopFor (50);
        }

        // A repaint may come late on a loaded machine, so it is waited for. Its absence is judged
        // over the 8 x 50 ms the loop has just run.
        if (c.repaints)
            EXPECT_TRUE (runMessageLoopUntil ([&] { return graph.getNumPaints() > paints; }, 10000));
        else
            EXPECT_EQ (graph.getNumPaints(), paints);
    }

}

TEST_F (ADSRGraphMouseFixture, AMovingSpotRepaintsItsOwnSmallAreaOverTheKeptShape)
{
    const EditorOnScreen onScreen;
    mouse.move ({ -5.0f, -5.0f });

    // Lies over the graph with the same bounds, so it records the areas of the window that are
    // repainted there.
    PaintProbe probe;
    graph.getParentComponent()->addAndMakeVisible (probe);
    probe.setBounds (graph.getBounds());

    // A slow attack, so the spot moves through it for the whole test.
    e.set (e.env->attack, 1.0f);
    e.env->noteOn (true);
    e.env->advance (48);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! graph.hasNewFrame(); }, 2000)) << "the graph shows the attack";
    ASSERT_EQ (e.env->displayStage.load(), ADSRMod::attackStage);

    // Drops what was painted during the setup, so that only the spot's own repaints are measured.
    probe.areas.clear();
    const auto shapes = graph.getNumShapePictures();
    const auto paints = graph.getNumPaints();
    std::vector<juce::Rectangle<int>> painted;

    for (int k = 0; k < 8; ++k)
    {
        e.env->advance (4800);   // a tenth of a second on
        // Can be read after advancing, because nothing is painted until the message loop runs
        // again.
        const auto before = graph.getNumPaints();
        // Waits for both a paint and no waiting frame, so that the area stored next belongs to the
        // position just set.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumPaints() > before && ! graph.hasNewFrame(); }, 10000));
        painted.push_back (graph.getLastPaintedArea());
    }

    // The note has run for 48 + 8 x 4800 = 38,448 samples, about 0.8 s. Had the attack ended by
    // then, the areas would not be those of a moving spot.
    ASSERT_EQ (e.env->displayStage.load(), ADSRMod::attackStage);
    EXPECT_GE (graph.getNumPaints() - paints, 8);
    EXPECT_EQ (graph.getNumShapePictures(), shapes) << "the still shape was drawn again for a moving spot";
    // With no recorded areas the loop below would pass without checking anything.
    ASSERT_FALSE (probe.areas.empty());

    // An eighth of the graph is 3000 pixels, so a square of 54 by 54 still passes.
    for (const auto& area : probe.areas)
        EXPECT_LT (area.getWidth() * area.getHeight(), graphWidth * graphHeight / 8) << "repainted " << area.toString();

    // The graph itself paints (and fades its edges over) only that area too, not the whole graph
    // into a new picture as its edge fade installed as a component effect would.
    for (const auto& area : painted)
    {
        EXPECT_FALSE (area.isEmpty());
        EXPECT_LT (area.getWidth() * area.getHeight(), graphWidth * graphHeight / 8) << "painted " << area.toString();
    }

    // What the screen shows is what a whole repaint of the graph shows: no spot left behind
    // where it jumped from.
    e.env->advance (96000);
    // The jump before this is two seconds in one step, so the old and the new spot lie well apart
    // and a leftover would stand out.
    const auto beforeJump = graph.getNumPaints();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumPaints() > beforeJump && ! graph.hasNewFrame(); }, 10000));
    ASSERT_EQ (e.env->displayStage.load(), ADSRMod::attackStage);

    auto& window = *graph.getParentComponent();
    // captureWindow finds the window by this title, so it is set first and given time to reach the
    // display.
    window.setName ("Envelope spot");
    runMessageLoopFor (200);

    // Where no X11 screen can be opened, the comparison of pictures is skipped and the checks
    // above stand alone.
    if (X11Screen screen; screen.isOpen())
    {
        ASSERT_TRUE (waitUntilPicturesShown (*window.getPeer()));
        const auto shown = screen.captureWindow ("Envelope spot");
        ASSERT_TRUE (shown.isValid());
        // The envelope does not advance between the two captures, so both must show the spot in
        // the same place and may not differ in a single pixel.
        const auto wholePaints = graph.getNumPaints();
        graph.repaint();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumPaints() > wholePaints; }, 10000));
        runMessageLoopFor (100);
        ASSERT_TRUE (waitUntilPicturesShown (*window.getPeer()));
        const auto whole = screen.captureWindow ("Envelope spot");
        ASSERT_TRUE (whole.isValid());

        EXPECT_EQ (countDifferingPixels (shown, whole, graph.getBounds()), 0);
    }

    graph.getParentComponent()->removeChildComponent (&probe);
}

//==============================================================================
TEST (ADSR_ControlUI, FourNamedKnobsUnderTheGraph)
{
    ScopedStyleSheet sheet;
    Envelope e;
    ADSR_ControlUI panel (e.env.get());

    EXPECT_EQ (panel.getName(), "Envelope");
    EXPECT_EQ (panel.getWidth(), 150);
    EXPECT_EQ (panel.getHeight(), 200);
    ASSERT_EQ (panel.knobs.size(), 4);

    const MidiParam* params[] { e.env->attack, e.env->decay, e.env->sustain, e.env->release };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.knobs[i]->getParameter(), params[i]);

    // The narrow, tall panel forces the knob style, and the wide, low one does not.
    struct Case { int w, h, graphHeight; bool forced; };
    for (const auto& c : { Case { 150, 200, 120, true }, Case { 212, 100, 80, false } })
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.getGraph().getBounds(), juce::Rectangle<int> (0, 0, c.w, c.graphHeight));
        // Four knobs with three gaps of 4 between them: 150 gives 138 / 4 = 34, cut to a whole
        // number, and 212 gives 50.
        const auto k = (c.w - 12) / 4;

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (panel.knobs[i]->getBounds(), juce::Rectangle<int> (i * (k + 4), c.graphHeight, k, c.h - c.graphHeight));
            EXPECT_EQ (panel.knobs[i]->forceKnob, c.forced);
        }
    }
}

TEST (ADSR_ControlUI, DecayAndSustainKnobsFollowTheSwitchWhenTheOwnerListens)
{
    ScopedStyleSheet sheet;
    Envelope e;
    ADSR_ControlUI panel (e.env.get());
    // The test plays the owner: it registers the panel as a listener itself.
    e.env->addChangeListener (&panel);

    e.env->hasDecay = false;
    // JUCE delivers change messages asynchronously, so the knobs follow only once the message loop
    // runs.
    e.env->sendChangeMessage();
    runMessageLoopUntil ([&] { return ! panel.knobs[1]->isEnabled(); }, 1000);
    EXPECT_TRUE (panel.knobs[0]->isEnabled());
    EXPECT_FALSE (panel.knobs[1]->isEnabled());
    EXPECT_FALSE (panel.knobs[2]->isEnabled());
    EXPECT_TRUE (panel.knobs[3]->isEnabled());

    e.env->hasDecay = true;
    e.env->sendChangeMessage();
    runMessageLoopUntil ([&] { return panel.knobs[1]->isEnabled(); }, 1000);
    EXPECT_TRUE (panel.knobs[2]->isEnabled());
    // The panel is destroyed before the envelope, so it has to be taken off the listeners first,
    // or the envelope would keep a dangling pointer.
    e.env->removeChangeListener (&panel);
}

TEST (ADSR_ControlUI, Snapshots)
{
    ScopedStyleSheet sheet;
    Envelope e;
    e.set (e.env->attackSlope, 0.2f);
    e.set (e.env->releaseSlope, 0.8f);
    e.env->noteOn (true);
    // 50 ms into the note.
    e.env->advance (2400);

    ADSR_ControlUI panel (e.env.get());
    panel.setSize (220, 200);
    // Puts the panel into a window, and the short run of the loop after it lets the graph take up
    // the envelope's state.
    MouseDriver window (panel, { 10, 10 }, { 260, 240 });
    runMessageLoopFor (100);

    // Only the saving is checked; the pictures are not compared with anything.
    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("ADSR_ControlUI.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("ADSR_ControlUI@2x.png"), 2.0f));
}
