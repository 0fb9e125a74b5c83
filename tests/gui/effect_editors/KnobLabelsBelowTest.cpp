/*
 * Checks which sliders keep a round knob with the name in a strip below, whatever their shape, and
 * which switch to a full-width drawing when they get wide. A table gives for each editor a
 * processor factory and two functions that pick the sliders of either kind from the finished
 * panel. The first test inspects them where the layout put them and again at a forced wide size.
 * The second opens each panel in a window and saves pictures.
 */
#include "effects/processors/distortion/BrascaProcessor.h"
#include "effects/processors/distortion/OverdriveProcessor.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/reverb/CaveglassProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/SliderShapeProbe.h"
#include "gui/effect_editors/distortion/BrascaProcessorUI.h"
#include "gui/effect_editors/distortion/OverdriveUI.h"
#include "gui/effect_editors/dynamics/CompressorUI.h"
#include "gui/effect_editors/eq/TesselEditor.h"
#include "gui/effect_editors/glitch/GlitchMachineUI.h"
#include "gui/effect_editors/reverb/CaveglassUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using Sliders = std::vector<TW_Slider*>;

    // Keeps the order of the indices. An index outside the array gives a null pointer, which the
    // callers' null assertions report along with the editor's name.
    Sliders pick (const juce::OwnedArray<TW_Slider>& all, std::initializer_list<int> indices)
    {
        Sliders picked;

        for (auto i : indices)
            picked.push_back (all[i]);

        return picked;
    }

    // The pointers lead to members of the band controls, so they are valid only as long as the
    // panel lives.
    Sliders bandSliders (TesselEditor::FilterBandControls& band)
    {
        return { &band.freqSlider, &band.resSlider, &band.driveSlider, &band.slopeSlider };
    }

    // Casting to a reference throws if the panel has another type, so a wrong table row ends the
    // test instead of passing a null on.
    template <typename Panel>
    Panel& as (juce::Component& c)    { return dynamic_cast<Panel&> (c); }

    /** An editor, the sliders it names underneath whatever their shape, and sliders of the same
        editor that keep the aspect rule.
    */
    struct EditorCase
    {
        const char* name;
        std::function<std::unique_ptr<InternalPlugin>()> makeProcessor;
        // These are functions and not lists because the sliders exist only once a panel has been
        // made. The panel keeps ownership of what they return.
        std::function<Sliders (juce::Component&)> labelledBelow, aspectRuled;
    };

    // Built on the first call and shared by both tests. The lambdas capture nothing, so no state
    // passes from one test to the other.
    const std::vector<EditorCase>& editorCases()
    {
        static const std::vector<EditorCase> cases {
            { "Compressor", [] { return std::make_unique<CompressorProcessor>(); },
              [] (juce::Component& c)
              {
                  auto& ui = as<CompressorUI> (c);
                  auto s = pick (ui.knobs, { CompressorProcessor::mixIndex, CompressorProcessor::attackIndex, CompressorProcessor::releaseIndex });
                  const auto band = bandSliders (ui.bandControls);
                  // Seven sliders in all: three knobs of the compressor and the four of its band
                  // controls.
                  s.insert (s.end(), band.begin(), band.end());
                  return s;
              },
              [] (juce::Component& c) { return pick (as<CompressorUI> (c).knobs, { CompressorProcessor::thresholdIndex, CompressorProcessor::ratioIndex }); } },

            { "ParametricEQ", [] { return std::make_unique<TesselEQAP>(); },
              [] (juce::Component& c) { return bandSliders (as<TesselEditor> (c).bandControls); },
              [] (juce::Component& c) { return Sliders { &as<TesselEditor> (c).mixSlider }; } },

            { "Overdrive", [] { return std::make_unique<OverdriveProcessor>(); },
              [] (juce::Component& c) { return pick (as<OverdriveUI> (c).sliders, { 1, 3, 4, 5, 6, 7 }); },
              [] (juce::Component& c) { return pick (as<OverdriveUI> (c).sliders, { 8, 9, 10, 11, 12, 13, 14, 15 }); } },

            { "Saturation", [] { return std::make_unique<BrascaProcessor>(); },
              [] (juce::Component& c)
              {
                  auto& ui = as<BrascaProcessorUI> (c);
                  // Every slider of this editor is named underneath, so its second list is empty
                  // and the loop over aspect-ruled sliders has nothing to do.
                  return Sliders (ui.sliders.begin(), ui.sliders.end());
              },
              [] (juce::Component&) { return Sliders(); } },

            { "Glitch", [] { return std::make_unique<GlitchProcessor>(); },
              [] (juce::Component& c) { return pick (as<GlitchMachineUI> (c).sliders, { 3, 4, 5, 6, 8, 9, 10, 7, 12, 13, 14, 15, 16 }); },
              [] (juce::Component& c) { return pick (as<GlitchMachineUI> (c).sliders, { 1, 2 }); } },

            { "ConvolutionReverb", [] { return std::make_unique<CaveglassProcessor>(); },
              [] (juce::Component& c)
              {
                  auto& sliders = as<CaveglassUI> (c).paramPanel.sliders;
                  return Sliders (sliders.begin(), sliders.end());
              },
              [] (juce::Component&) { return Sliders(); } },
        };

        return cases;
    }

    /** Shows every part of an editor that starts hidden behind a toggle. */
    void openEverything (juce::Component& panel)
    {
        // The synchronous notification runs the button's listeners before returning, so the caller
        // can lay the panel out right afterwards. Panels of other types are left as they are.
        if (auto* reverb = dynamic_cast<CaveglassUI*> (&panel))
            reverb->controlsButton.setToggleState (true, juce::sendNotificationSync);
    }

    // At 150 x 40 a slider is 3.75 times as wide as high, enough for the aspect rule to choose the
    // full-width drawing, which the loop over unflagged sliders confirms.
    constexpr juce::Point<int> wide { 150, 40 };
}

TEST (KnobLabelsBelow, FlaggedKnobsKeepTheirShapeAndNameStripEvenWhenWide)
{
    ScopedStyleSheet sheet;

    for (const auto& e : editorCases())
    {
        auto processor = e.makeProcessor();
        std::unique_ptr<juce::Component> panel (processor->createProcessorUI());
        ASSERT_NE (panel, nullptr) << e.name;
        openEverything (*panel);
        // Lays the panel out again, so that parts just opened have their places before any bounds
        // are read.
        panel->resized();

        // Counts the sliders that have a place. Without it, a layout that gave no slider any room
        // would skip the first group of checks unnoticed.
        int laidOut = 0;

        for (auto* s : e.labelledBelow (*panel))
        {
            ASSERT_NE (s, nullptr) << e.name;
            EXPECT_TRUE (s->labelBelow) << e.name << " " << s->getName();

            // Remembered so that the forced size can be undone below, which leaves the panel as
            // laid out for the sliders that follow.
            const auto placed = s->getBounds();

            // A slider with empty bounds has no place in this layout; it is still checked at the
            // wide size.
            if (! placed.isEmpty())
            {
                ++laidOut;
                // The expected strip is worked out from width and height alone, so it is in the
                // slider's own coordinates, wherever the slider sits in the panel.
                EXPECT_EQ (s->getLabel().getBounds(), SliderShapeProbe::stripUnderKnob (placed.getWidth(), placed.getHeight()))
                    << e.name << " " << s->getName() << " " << placed.toString();
                EXPECT_FALSE (SliderShapeProbe::paintsAcrossItsWidth (*s)) << e.name << " " << s->getName();
            }

            // The decisive case: at this shape a slider without the flag would spread its label
            // and drawing over the whole width.
            s->setSize (wide.x, wide.y);
            EXPECT_EQ (s->getLabel().getBounds(), SliderShapeProbe::stripUnderKnob (wide.x, wide.y)) << e.name << " " << s->getName();
            EXPECT_FALSE (SliderShapeProbe::paintsAcrossItsWidth (*s)) << e.name << " " << s->getName();
            if (! s->isSwitch())   // a switch draws its own button in any shape
                EXPECT_TRUE (SliderShapeProbe::paintsAKnob (*s)) << e.name << " " << s->getName();

            s->setBounds (placed);
        }

        EXPECT_GT (laidOut, 0) << e.name << ": no flagged knob was given a place";

        for (auto* s : e.aspectRuled (*panel))
        {
            ASSERT_NE (s, nullptr) << e.name;
            EXPECT_FALSE (s->labelBelow) << e.name << " " << s->getName();

            const auto placed = s->getBounds();
            s->setSize (wide.x, wide.y);
            // Here the label fills the slider instead of a strip below it. This is the counterpart
            // that shows the flag, and not the chosen size, makes the difference.
            EXPECT_EQ (s->getLabel().getBounds(), s->getLocalBounds()) << e.name << " " << s->getName();
            EXPECT_TRUE (SliderShapeProbe::paintsAcrossItsWidth (*s)) << e.name << " " << s->getName();
            s->setBounds (placed);
        }
    }
}

TEST (KnobLabelsBelow, PicturesOfEveryEditorThatNamesItsKnobsUnderneath)
{
    ScopedStyleSheet sheet;
    const EditorOnScreen onScreen;   // panels show what an open editor shows

    for (const auto& e : editorCases())
    {
        auto processor = e.makeProcessor();
        std::unique_ptr<juce::Component> panel (processor->createProcessorUI());
        ASSERT_NE (panel, nullptr) << e.name;
        // A new panel sits at 0, 0, so its bottom right corner equals its size.
        const auto size = panel->getBounds().getBottomRight();

        MouseDriver window (*panel, { 0, 0 }, size);
        // Hidden parts are opened before the wait, so they too get past their start-up time before
        // the picture is taken.
        openEverything (*panel);
        runMessageLoopFor (700);   // past the start-up half second, a few display frames
        panel->resized();
        runMessageLoopFor (150);

        const auto file = getSnapshotFolder().getChildFile (juce::String ("KnobLabels") + e.name);
        EXPECT_TRUE (saveComponentSnapshot (*panel, file.withFileExtension ("png"), 1.0f)) << e.name;
        EXPECT_TRUE (saveComponentSnapshot (*panel, file.getSiblingFile (file.getFileName() + "@2x.png"), 2.0f)) << e.name;
    }

}
