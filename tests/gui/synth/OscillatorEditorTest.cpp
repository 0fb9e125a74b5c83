/*
 * Checks the strip of controls for one oscillator, chosen by an index from 0 to 2, against the
 * fixture's processor. Faders lead to that oscillator's parameters and the wave picker to the
 * matching oscillator in every voice, while a parameter change makes the pickers read the
 * processor again. Tests that need dragging or message delivery put the strip in a MouseDriver;
 * the others use it directly.
 */
#include "gui/MouseDriver.h"
#include "gui/synth/OscillatorEditor.h"
#include "gui/synth/SynthEditorFixture.h"
#include "support/ComponentSnapshot.h"

namespace
{
    using OscillatorEditorTest = SynthEditorFixture;
}

TEST_F (OscillatorEditorTest, ControlsAreBoundToTheirOscillatorsParameters)
{
    OscillatorEditor editor (synth.get(), 2);
    // Parameters come in groups of three, one per oscillator: octave 37, semitones 40, fine 43 and
    // tear 46 all belong to index 2, and the second oscillator's octave is 36.
    EXPECT_EQ (editor.octaveSlider.getParameter(), synth->params[37]);
    EXPECT_EQ (editor.semisSlider.getParameter(), synth->params[40]);
    EXPECT_EQ (editor.fineSlider.getParameter(), synth->params[43]);
    EXPECT_EQ (editor.tearSlider.getParameter(), synth->params[46]);
    EXPECT_EQ (editor.volumeSlider.getParameter(), synth->params[31]);
    EXPECT_EQ (editor.bodySlider.getParameter(), synth->params[49]);
    EXPECT_EQ (editor.toneSlider.getParameter(), synth->params[55]);
    EXPECT_EQ (editor.tearSlider.getName(), "Tear");
    EXPECT_TRUE (editor.bodySlider.forceKnob);

    // Faders 28 pixels wide, for their short names.
    editor.setSize (317, 132);
    // The faders stand side by side from x = 4, so the third starts at 4 + 2 * 28 = 60. The
    // picker's height is cut to a whole pixel: 0.4 * 132 = 52.8 gives 52.
    EXPECT_EQ (editor.octaveSlider.getBounds(), juce::Rectangle<int> (4, 8, 28, 132 - 16));
    EXPECT_EQ (editor.fineSlider.getBounds(), juce::Rectangle<int> (60, 8, 28, 132 - 16));
    EXPECT_EQ (editor.wavePicker.getBounds(), juce::Rectangle<int> (92, 8, 317 - 128, (int) (0.4 * 132)));
    EXPECT_EQ (editor.volumeSlider.getBounds(), juce::Rectangle<int> (317 - 32, 8, 28, 132 - 16));
    EXPECT_EQ (editor.octaveSlider.getName(), "Oct");
    EXPECT_EQ (editor.volumeSlider.getName(), "Vol");
    EXPECT_EQ (editor.tearSlider.getX(), editor.bodySlider.getRight());
}

TEST_F (OscillatorEditorTest, PickingAWaveSetsItInEveryVoice)
{
    OscillatorEditor editor (synth.get(), 1);
    editor.wavePicker.setSelectedWaveType (3);

    // Read without running the message loop, so the picker has to reach the voices before its call
    // returns.
    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_EQ (synth->getVoice (v)->getOscillator (1)->getWaveType(), 3);
}

TEST_F (OscillatorEditorTest, ChangingV2OctaveResyncsAllThreePickers)
{
    juce::Component panel;
    panel.setSize (317, 400);
    // Declared after the panel, so the strips are deleted while their parent still exists.
    juce::OwnedArray<OscillatorEditor> editors;

    for (int i = 0; i < 3; ++i)
    {
        auto* e = editors.add (new OscillatorEditor (synth.get(), i));
        e->setBounds (0, i * 132, 317, 132);
        panel.addAndMakeVisible (e);
    }

    MouseDriver window (panel, { 0, 0 }, { 317, 400 });

    // The wave types change behind the editors' backs.
    for (int i = 0; i < 3; ++i)
        synth->setWaveTypeForAllVoices (i, 4 - i);

    synth->params[36]->setNormalisedValue (0.7f, true, 0.0f);   // "V2 Octave"

    // One oscillator's octave was changed, yet all three pickers must catch up, which happens
    // through the message loop.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (int i = 0; i < 3; ++i)
            if (editors[i]->wavePicker.getSelectedIndex() != 4 - i)
                return false;

        return true;
    }, 3000));

    for (auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("OscillatorEditors@" + juce::String ((int) scale) + "x.png"), scale));
}

TEST_F (OscillatorEditorTest, DraggingTheOctaveFaderRestsOnWholeOctaves)
{
    OscillatorEditor editor (synth.get(), 0);
    MouseDriver window (editor, { 0, 0 }, { 317, 132 });
    editor.setSize (317, 132);
    auto* octave = synth->params[MorvelAP::firstOctaveIndex];
    // Taken after the strip has its size, since the pointer heights are worked out from these
    // bounds.
    const auto fader = editor.octaveSlider.getBounds().toFloat();

    // The pointer's height as a proportion of the fader (the fader's own rule), and the
    // octave it would give unsnapped: -4 at the bottom, +4 at the top.
    const auto yFor = [&] (float octaves) { return fader.getBottom() - fader.getHeight() * (octaves + 4.0f) / 8.0f; };

    struct Case { float pointedAt, restsOn; };

    for (const auto c : { Case { 1.6f, 2.0f }, Case { -2.3f, -2.0f }, Case { 0.4f, 0.0f }, Case { 3.7f, 4.0f }, Case { -0.6f, -1.0f } })
    {
        SCOPED_TRACE (c.pointedAt);
        const auto x = fader.getCentreX();
        // Each case is pressed at the height for 0 and then dragged. With the fader from y = 8 to
        // 124, pointing at 1.6 means 124 - 116 * 5.6 / 8 = 42.8, and the parameter must read 2.
        window.press ({ x, yFor (0.0f) });
        window.drag ({ x, yFor (c.pointedAt) });
        // Checked before the release as well: the value must move in whole steps during the drag,
        // not settle at its end.
        EXPECT_FLOAT_EQ (octave->getPlainValue(), c.restsOn) << "while dragging";
        window.release ({ x, yFor (c.pointedAt) });
        EXPECT_FLOAT_EQ (octave->getPlainValue(), c.restsOn);
    }

    // A value set otherwise (a stored state, a host, typing) stays between octaves.
    octave->setPlainValue (1.6f);
    EXPECT_NEAR (octave->getPlainValue(), 1.6f, 1.0e-4f);
    EXPECT_FLOAT_EQ (editor.semisSlider.getParameter()->getPlainValue(), 0.0f) << "only the octave rests on steps";
}
