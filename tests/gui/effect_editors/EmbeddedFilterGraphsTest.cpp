/*
 * Checks that the filter graphs inside four effect editors are live and tied to the right filter.
 * For each editor the graph's x parameter must be the very parameter of the processor's filter,
 * and the graph must then draw a curve in a real window. The shared helper waits for the graph to
 * become ready and then idle, counts drawn pixels and saves pictures. A last test does the same
 * kind of wiring check for the envelope panel of the glitch editor.
 */
#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/reverb/ReverbProcessor.h"
#include "effects/processors/time/DelayLine.h"
#include "effects/processors/time/DelayProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/distortion/BitCrusherUI.h"
#include "gui/effect_editors/glitch/GlitchMachineUI.h"
#include "gui/effect_editors/reverb/ReverbEditor.h"
#include "gui/effect_editors/time/DelayUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

namespace
{
    /** How many pixels of the picture differ from its top-left corner. */
    int pixelsUnlikeTheCorner (const juce::Image& image)
    {
        // The corner pixel serves as the background colour, so an evenly filled picture gives 0.
        const auto corner = image.getPixelAt (0, 0);
        int n = 0;

        // Both loops step by 2, so only one pixel in four is looked at. The limit of 50 used below
        // therefore stands for roughly 200 pixels of the real picture.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                n += image.getPixelAt (x, y) != corner ? 1 : 0;

        return n;
    }

    /** Opens an editor in a window and waits until its filter graph has drawn and gone idle. */
    void expectTheGraphShowsItsFilter (juce::Component& editor, FilterGraph& graph, const juce::String& name)
    {
        // The graph's scale glides to the curve over some eighty frames before it goes idle: about
        // three seconds in an optimised build, several times that in a sanitized one on a busy machine.
        MouseDriver window (editor, { 0, 0 }, { editor.getWidth(), editor.getHeight() });
        // Readiness comes first, since a graph that has not begun might also want no new picture.
        // If it never gets ready, this helper returns and the test goes on with the next editor.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.isReadyToPaint(); }, 30000)) << name;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! graph.wantsNewPicture(); }, 30000)) << name;

        // Read only once the graph is idle, so the front image is the finished one and not a step
        // of the glide.
        EXPECT_GT (pixelsUnlikeTheCorner (graph.getFrontImage()), 50) << name << ": the curve is in the shown picture";
        EXPECT_TRUE (saveComponentSnapshot (editor, getSnapshotFolder().getChildFile (name + ".png"), 1.0f)) << name;
        EXPECT_TRUE (saveComponentSnapshot (editor, getSnapshotFolder().getChildFile (name + "@2x.png"), 2.0f)) << name;
    }
}

TEST (EmbeddedFilterGraphs, EveryEditorShowsTheRealGraphOfItsOwnFilter)
{
    ScopedStyleSheet sheet;
    const EditorOnScreen onScreen;

    {
        GlitchProcessor glitch;
        // A panel of another type turns into null here and fails the assertion below. The panel is
        // declared after its processor and so is destroyed before it.
        std::unique_ptr<GlitchMachineUI> ui (dynamic_cast<GlitchMachineUI*> (glitch.createProcessorUI()));
        ASSERT_NE (ui, nullptr);
        // Compares addresses, so a graph on a copy of the parameter would fail even with equal
        // values. Here the parameter belongs to the filter inside the glitch processor; the reverb
        // and bit crusher graphs use parameters of the processor itself.
        EXPECT_EQ (ui->filterGraph.getXParam(), glitch.filter.params[FlowFilterProcessor::freqIndex]);
        expectTheGraphShowsItsFilter (*ui, ui->filterGraph, "GlitchMachineUI");
    }
    {
        ReverbProcessor reverb;
        std::unique_ptr<ReverbEditor> ui (dynamic_cast<ReverbEditor*> (reverb.createProcessorUI()));
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ (ui->filterGraph.getXParam(), reverb.params[ReverbProcessor::filterFreqIndex]);
        expectTheGraphShowsItsFilter (*ui, ui->filterGraph, "ReverbEditor");
    }
    {
        BitCrusherProcessor crusher;
        std::unique_ptr<BitCrusherUI> ui (dynamic_cast<BitCrusherUI*> (crusher.createProcessorUI()));
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ (ui->filterGraph->getXParam(), crusher.params[BitCrusherProcessor::filterFreqIndex]);
        expectTheGraphShowsItsFilter (*ui, *ui->filterGraph, "BitCrusherUI");
    }
    {
        DelayProcessor delay;
        std::unique_ptr<DelayUI> ui (dynamic_cast<DelayUI*> (delay.createProcessorUI()));
        ASSERT_NE (ui, nullptr);
        // Looks at index 1 and not 0, so a panel that tied all its graphs to the first delay line
        // would be caught.
        EXPECT_EQ (ui->graphs[1]->getXParam(), &delay.lineParam (1, DelayProcessor::sweepParam));
        expectTheGraphShowsItsFilter (*ui, *ui->graphs[1], "DelayUI");
    }
}

TEST (EmbeddedFilterGraphs, TheGlitchEnvelopeIsTheEnvelopePanelOnTheProcessorsEnvelope)
{
    ScopedStyleSheet sheet;
    GlitchProcessor glitch;
    std::unique_ptr<GlitchMachineUI> ui (dynamic_cast<GlitchMachineUI*> (glitch.createProcessorUI()));
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->envelopeEditor.knobs.size(), 4);

    // Listed in the order of the knobs, so knob k is compared with the host parameter at
    // shares[k].
    const int shares[] { GlitchProcessor::adsrAttackIndex, GlitchProcessor::adsrDecayIndex,
                         GlitchProcessor::adsrSustainIndex, GlitchProcessor::adsrReleaseIndex };

    for (int k = 0; k < 4; ++k)
    {
        auto* knobParam = ui->envelopeEditor.knobs[k]->getParam();
        ASSERT_NE (knobParam, nullptr) << k;
        // The value objects are compared and not the parameters, as the knob may hold a parameter
        // object other than the host's.
        EXPECT_EQ (knobParam->getValueObject(), glitch.params[shares[k]]->getValueObject()) << "knob " << k << " moves the host parameter";
    }

    // The decay-and-sustain switch reaches the panel: "D" and "S" follow it.
    glitch.envelope->hasDecay = false;
    // Writing the field tells nobody. The synchronous message calls the listeners before it
    // returns, so the knobs can be checked at once without a message loop.
    glitch.envelope->sendSynchronousChangeMessage();
    EXPECT_FALSE (ui->envelopeEditor.knobs[1]->isEnabled());
    EXPECT_FALSE (ui->envelopeEditor.knobs[2]->isEnabled());
    glitch.envelope->hasDecay = true;
    glitch.envelope->sendSynchronousChangeMessage();
    EXPECT_TRUE (ui->envelopeEditor.knobs[1]->isEnabled());
}
