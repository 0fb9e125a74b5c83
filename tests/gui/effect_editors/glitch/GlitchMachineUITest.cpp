#include "effects/processors/glitch/GlitchProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/glitch/GlitchMachineUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    std::unique_ptr<GlitchMachineUI> openGlitchPanel (GlitchProcessor& glitch)
    {
        std::unique_ptr<GlitchMachineUI> ui (dynamic_cast<GlitchMachineUI*> (glitch.createProcessorUI()));
        return ui;
    }

    /** Pushes values into a display queue from another thread, as the audio thread does. */
    void feed (LockFreeQueue& queue, int n, std::function<float (int)> value)
    {
        std::thread producer ([&] { for (int i = 0; i < n; ++i) queue.pushValue (value (i)); });
        producer.join();
    }
}

TEST (GlitchMachineUI, LaysOutAt720By300)
{
    GlitchProcessor glitch;
    auto ui = openGlitchPanel (glitch);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 720, 300));
    EXPECT_EQ (ui->thruMeter.getBounds(), juce::Rectangle<int> (0, 0, 40, 201));
    EXPECT_EQ (ui->glitchMeter.getBounds(), juce::Rectangle<int> (680, 0, 40, 201));
    EXPECT_EQ (ui->viewer.getBounds(), juce::Rectangle<int> (44, 0, 421, 75));
    EXPECT_EQ (ui->chance.getBounds(), juce::Rectangle<int> (44, 79, 421, 150));
    EXPECT_EQ (ui->envelopeEditor.getBounds(), juce::Rectangle<int> (469, 0, 207, 75));
    EXPECT_EQ (ui->filterGraph.getBounds(), juce::Rectangle<int> (469, 79, 207, 150));

    for (auto index : GlitchMachineUI::grainRow)
    {
        EXPECT_EQ (ui->sliders[index]->getY(), 245) << index;
        EXPECT_EQ (ui->sliders[index]->getWidth(), 52) << index;
    }

    for (int n = 0; n < 5; ++n)
    {
        auto* s = ui->sliders[GlitchMachineUI::filterRow[n]];
        EXPECT_EQ (s->getWidth(), 38) << n;
        EXPECT_EQ (s->getX(), (int) (469.0f + (float) n * (38.0f + 4.0f))) << n;
    }

    // A panel smaller than 50 pixels keeps its previous layout.
    ui->setSize (40, 300);
    EXPECT_EQ (ui->viewer.getBounds(), juce::Rectangle<int> (44, 0, 421, 75));

    // The levels are played through the meters' knobs.
    ASSERT_NE (ui->thruMeter.getSlider(), nullptr);
    EXPECT_EQ (ui->thruMeter.getSlider()->getParameter(), glitch.params[GlitchProcessor::dryIndex]);
    EXPECT_EQ (ui->thruMeter.getSlider()->getName(), "Thru");
    EXPECT_EQ (ui->glitchMeter.getSlider()->getName(), "Glitch");
}

TEST (GlitchMachineUI, ACircuitChangeRelabelsTheFilterKnobsButNotTheParameters)
{
    GlitchProcessor glitch;
    auto ui = openGlitchPanel (glitch);
    const auto identifierBefore = glitch.params[GlitchProcessor::filterFreqIndex + 1]->identifier;

    for (const auto topology : { 11, 15, 13 })
    {
        glitch.filter.setTopology (topology);
        ui->handleAsyncUpdate();

        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (ui->sliders[13 + k]->getName(), glitch.filter.filter.getParameterInfo (k).getLabel())
                << "circuit " << topology << ", knob " << k;
    }

    EXPECT_EQ (glitch.params[GlitchProcessor::filterFreqIndex + 1]->identifier, identifierBefore);
}

TEST (StutterViewer, AWrappedSegmentShadesTheMiddle)
{
    const auto plain = StutterViewer::shadedAreas (100.0f, 300.0f, 400.0f, 50.0f);
    ASSERT_EQ (plain.size(), 2);
    EXPECT_EQ (plain[0], juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 50.0f));
    EXPECT_EQ (plain[1], juce::Rectangle<float> (300.0f, 0.0f, 100.0f, 50.0f));

    const auto wrapped = StutterViewer::shadedAreas (300.0f, 100.0f, 400.0f, 50.0f);
    ASSERT_EQ (wrapped.size(), 1);
    EXPECT_EQ (wrapped[0], juce::Rectangle<float> (100.0f, 0.0f, 200.0f, 50.0f));
}

TEST (StutterViewer, LevelsAndColumnsNeverDivideByNothing)
{
    struct Case { float rms; float level; };

    for (const auto& c : { Case { 0.0f, 0.0f }, Case { std::nanf (""), 0.0f }, Case { 1.0f, 0.6f },
                           Case { std::exp2 (-9.0f), 0.0f }, Case { 64.0f, 1.0f } })
        EXPECT_NEAR (StutterViewer::levelOf (c.rms), c.level, 1.0e-6f) << c.rms;

    // Wider than the ring: every column still takes one value.
    CaptureViewRing ring (100);
    const float ones[] { 1.0f, 1.0f, 1.0f, 1.0f };
    ring.write (ones, 4, 4);
    EXPECT_FLOAT_EQ (ring.columnRms (0, 1000), 1.0f);
    EXPECT_FLOAT_EQ (ring.columnRms (999, 1000), 0.0f);
    EXPECT_FLOAT_EQ (ring.columnRms (0, 0), 0.0f);

    // A silent ring draws a flat line at mid height; a NaN sample counts as silence.
    const float nan[] { std::nanf ("") };
    ring.write (nan, 1, 10);
    const auto flat = StutterViewer::buildEnvelope (CaptureViewRing (200), 100.0f, 40.0f);
    EXPECT_FLOAT_EQ (flat.getBounds().getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (flat.getBounds().getCentreY(), 20.0f);
    EXPECT_TRUE (std::isfinite (ring.columnRms (2, 10)));
}

TEST (StutterViewer, DrawsItsOwnCopyAndStaysStillWhileNothingArrives)
{
    ScopedStyleSheet sheet;
    GlitchProcessor glitch;
    StutterViewer viewer (glitch);
    viewer.setSize (421, 75);
    EXPECT_TRUE (viewer.update());       // the first picture, asked for before any window paints it

    // Opening the window turns the message loop, so its paint or the viewer's timer may come first.
    MouseDriver window (viewer, { 0, 0 }, { 421, 75 });

    // The picture is made when the viewer is painted: paint it now, as the window would (a busy
    // machine may take longer than any fixed wait to get to the window's paint).
    const auto paintNow = [&] { (void) viewer.createComponentSnapshot (viewer.getLocalBounds()); };

    paintNow();
    EXPECT_FALSE (viewer.update());      // transport stopped: nothing new, no repaint

    feed (*glitch.displayQueue, 500, [] (int i) { return 0.5f * std::sin ((float) i * 0.3f); });
    EXPECT_TRUE (viewer.update());
    EXPECT_EQ (glitch.displayQueue->getNumReady(), 0);
    // No write position published: the values follow each other from the ring's start.
    EXPECT_GT (viewer.getRing().columnRms (0, 4), 0.3f);
    EXPECT_FLOAT_EQ (viewer.getRing().columnRms (3, 4), 0.0f);
    paintNow();
    EXPECT_FALSE (viewer.update());
}
