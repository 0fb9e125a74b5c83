// What the user reads where a parameter is named away from its control (a tooltip, the link
// viewer's menu, a list of bars): the name its panel shows, never the parameter's internal name.

#include "effects/processors/eq/GraphicEQProcessor.h"
#include "gui/RunningSynthEditor.h"
#include "gui/controls/PanelNames.h"
#include "gui/controls/TW_Button.h"
#include "gui/editor/AP_Editor.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/effect_editors/eq/GraphicEQUI.h"

#include <gtest/gtest.h>

namespace
{
    // An upper limit for waiting, not a delay: the loop ends as soon as its condition holds.
    constexpr int generousMs = 30000;

    // The patterns ignore case, and "?" stands for exactly one character: "V1 Cutoff" and "Low
    // Band 3" count as internal, "Osc 1 Body" does not.
    bool looksInternal (const juce::String& name)
    {
        return name.containsIgnoreCase ("intPlug") || name.matchesWildcard ("V? *", true)
            || name.matchesWildcard ("*Band *", true);
    }
}

TEST (PanelNames, TheSynthesiserEditorNamesItsParametersAsItsPanelsShowThem)
{
    RunningSynthEditor running;
    // A cast to a reference throws on an editor of another type, so the test stops here.
    auto& editor = dynamic_cast<AP_Editor&> (running.getEditor());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.getProcessorPanel() != nullptr && editor.getProcessorPanel()->isShowing(); }, generousMs));

    // The power button's tooltip.
    auto& layout = editor.getLayout();
    ASSERT_NE (layout.powerButton, nullptr);
    EXPECT_EQ (layout.powerButton->getTooltip(), "Power");

    // The link viewer's list of parameters the filter's LFO can drive.
    auto lfo = running.synth->modulation.getMod (0);
    ASSERT_NE (lfo, nullptr);
    ModLinkViewer viewer (running.synth.get(), lfo);
    juce::StringArray texts;

    for (const auto& entry : viewer.getAddParamEntries())
        texts.add (entry.text);

    // An empty list would let the loop over the texts pass without checking anything.
    ASSERT_FALSE (texts.isEmpty());
    EXPECT_TRUE (texts.contains ("Osc 1 Body")) << texts.joinIntoString (", ");
    EXPECT_TRUE (texts.contains ("Osc 3 Tear")) << texts.joinIntoString (", ");

    for (const auto& text : texts)
        EXPECT_FALSE (looksInternal (text)) << text;
}

TEST (PanelNames, TheGraphicEqualiserNamesItsBarsByTheirFrequencies)
{
    GraphicEQProcessor eq;
    // Declared after eq, so the panel is destroyed before the processor that made it. An editor of
    // another type gives null, which the next line catches.
    std::unique_ptr<GraphicEQUI> panel (dynamic_cast<GraphicEQUI*> (eq.createProcessorUI()));
    ASSERT_NE (panel, nullptr);
    ASSERT_GT (panel->getNumBands(), 2);

    juce::DocumentWindow window ("Graphic EQ", juce::Colours::black, 0, true);
    // The window shows the panel without owning it; the unique_ptr keeps that role.
    window.setContentNonOwned (panel.get(), true);
    window.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->isShowing(); }, generousMs));

    const auto first = PanelNames::get (*panel->getBar (0)->getLiveParam());
    const auto last = PanelNames::get (*panel->getBar (panel->getNumBands() - 1)->getLiveParam());
    EXPECT_TRUE (first.endsWith (" Hz")) << first;
    // High frequencies read in kilohertz, so 20000 Hz becomes "20 kHz" while the first bar stays
    // in Hz.
    EXPECT_EQ (last, "20 kHz");

    for (int band = 0; band < panel->getNumBands(); ++band)
    {
        const auto name = PanelNames::get (*panel->getBar (band)->getLiveParam());
        EXPECT_FALSE (looksInternal (name)) << name;
        EXPECT_EQ (panel->getBar (band)->getName(), name);
    }

    // Takes the panel out of the window before either of them is destroyed.
    window.clearContentComponent();
}
