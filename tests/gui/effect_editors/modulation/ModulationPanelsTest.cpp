/*
 * Checks where the chorus, vibrato, tremolo and flanger panels place their graphs and knobs, which
 * parameters the vibrato and flanger graphs control, and where the chorus marks its delay. The
 * panels are opened through their processors and inspected without a window or a message loop, so
 * the bounds must already be right when the editor is created.
 */
#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/modulation/TremoloProcessor.h"
#include "effects/processors/modulation/VibratoProcessor.h"
#include "gui/effect_editors/modulation/ChorusUI.h"
#include "gui/effect_editors/modulation/FlangerUI.h"
#include "gui/effect_editors/modulation/TremoloUI.h"
#include "gui/effect_editors/modulation/VibratoUI.h"

#include <gtest/gtest.h>

namespace
{
    // Panel comes first because it cannot be deduced, while Processor follows from the argument.
    // The result is null if the processor makes a different panel.
    template <typename Panel, typename Processor>
    std::unique_ptr<Panel> openPanel (Processor& p)
    {
        return std::unique_ptr<Panel> (dynamic_cast<Panel*> (p.createProcessorUI()));
    }
}

TEST (ChorusUI, TheDelayMarkWrapsAroundTheRing)
{
    struct Case { float delay; int expected; };

    // For a ring of 1000 and a width of 400 the results follow 200 - 800 * delay / 1000, with the
    // delay first wrapped into the ring: 125 gives 100, and 1125 and -875 both wrap to 125. A
    // delay of 500 gives -200, left of the view, and is not clamped.
    for (const auto& c : { Case { 0.0f, 200 }, Case { 125.0f, 100 }, Case { 1125.0f, 100 }, Case { -875.0f, 100 },
                           Case { 250.0f, 0 }, Case { 500.0f, -200 } })
        EXPECT_EQ (ChorusUI::delayMarkX (c.delay, 1000, 400), c.expected) << c.delay;

    EXPECT_EQ (ChorusUI::delayMarkX (250.0f, 0, 400), 200);   // no ring yet
}

TEST (ModulationPanels, LayOutAroundTheirGraphs)
{
    ChorusProcessor chorus;
    auto chorusUI = openPanel<ChorusUI> (chorus);
    ASSERT_NE (chorusUI, nullptr);
    EXPECT_EQ (chorusUI->getBounds(), juce::Rectangle<int> (0, 0, 450, 200));
    EXPECT_EQ (chorusUI->waveGraph->getBounds(), juce::Rectangle<int> (0, 0, 450, 100));
    // The width is shared by four knobs in whole pixels: 450 / 4 gives 112, so knob 3 starts at 3
    // * 112 = 336.
    EXPECT_EQ (chorusUI->sliders[3]->getBounds(), juce::Rectangle<int> (336, 104, 112, 92));
    EXPECT_TRUE (chorusUI->sliders[4]->getBounds().isEmpty());

    VibratoProcessor vibrato;
    auto vibratoUI = openPanel<VibratoUI> (vibrato);
    ASSERT_NE (vibratoUI, nullptr);
    // Slider 3 sits in the second 90-pixel slot, so the order on screen is not the order of the
    // indices.
    EXPECT_EQ (vibratoUI->sliders[3]->getBounds(), juce::Rectangle<int> (90, 104, 90, 92));
    EXPECT_EQ (vibratoUI->waveGraph->getXParam(), vibrato.params[VibratoProcessor::freqIndex]);
    EXPECT_EQ (vibratoUI->waveGraph->getYParam(), vibrato.params[VibratoProcessor::depthIndex]);

    TremoloProcessor tremolo;
    auto tremoloUI = openPanel<TremoloUI> (tremolo);
    ASSERT_NE (tremoloUI, nullptr);
    EXPECT_EQ (tremoloUI->waveGraph->getBounds(), juce::Rectangle<int> (20, 25, 425, 155));
    // The slider starts where the graph ends, at 25 + 155 = 180, and has the same left edge and
    // width.
    EXPECT_EQ (tremoloUI->sliders[2]->getBounds(), juce::Rectangle<int> (20, 180, 425, 20));

    FlangerProcessor flanger;
    auto flangerUI = openPanel<FlangerUI> (flanger);
    ASSERT_NE (flangerUI, nullptr);
    EXPECT_EQ (flangerUI->getBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    EXPECT_EQ (flangerUI->waveGraph.getBounds(), juce::Rectangle<int> (15, 0, 230, 110));
    EXPECT_EQ (flangerUI->goniometer.getBounds(), juce::Rectangle<int> (270, 0, 230, 185));
    EXPECT_EQ (flangerUI->waveGraph.getXParam(), flanger.params[FlangerProcessor::freqIndex]);
    EXPECT_EQ (flangerUI->goniometer.getXParam(), flanger.params[FlangerProcessor::feedbackIndex]);
    EXPECT_EQ (flangerUI->goniometer.getYParam(), flanger.params[FlangerProcessor::spreadIndex]);
}
