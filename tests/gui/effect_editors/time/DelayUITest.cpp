/*
 * Checks the delay panel's layout and the way its knob names follow each line's filter circuit.
 * There is no message loop, so the tests call handleAsyncUpdate() themselves where the panel would
 * otherwise wait for it.
 */
#include "effects/processors/time/DelayLine.h"
#include "effects/processors/time/DelayProcessor.h"
#include "gui/effect_editors/time/DelayUI.h"

#include <gtest/gtest.h>

namespace
{
    // Passes ownership to the caller, and gives null if the processor creates another kind of
    // panel.
    std::unique_ptr<DelayUI> openDelayPanel (DelayProcessor& delay)
    {
        return std::unique_ptr<DelayUI> (dynamic_cast<DelayUI*> (delay.createProcessorUI()));
    }
}

TEST (DelayUI, TwoColumnsOfKnobsAndGraphsAt880By400)
{
    DelayProcessor delay;
    auto ui = openDelayPanel (delay);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->graphs.size(), 2);

    // Two columns of 414 pixels with 5 between them, so the second starts at 419. It ends at 833,
    // and the dry slider follows 5 further on, at 838.
    EXPECT_EQ (ui->graphs[0]->getBounds(), juce::Rectangle<int> (0, 40, 414, 320));
    EXPECT_EQ (ui->graphs[1]->getBounds(), juce::Rectangle<int> (419, 40, 414, 320));
    EXPECT_EQ (ui->sliders[DelayProcessor::indexOf (1, DelayProcessor::gainParam)]->getBounds(), juce::Rectangle<int> (419, 0, 207, 20));
    // The graph ends at 40 + 320 = 360, where this row starts. The next row is 20 lower.
    EXPECT_EQ (ui->sliders[DelayProcessor::indexOf (0, DelayProcessor::sweepParam)]->getY(), 360);
    EXPECT_EQ (ui->sliders[DelayProcessor::indexOf (0, DelayProcessor::filterGainParam)]->getY(), 380);
    EXPECT_EQ (ui->sliders[DelayProcessor::dryIndex]->getBounds(), juce::Rectangle<int> (838, 40, 20, 320));
    EXPECT_EQ (ui->sliders[DelayProcessor::wetIndex]->getBounds(), juce::Rectangle<int> (858, 40, 20, 320));
    EXPECT_TRUE (ui->sliders[DelayProcessor::indexOf (0, DelayProcessor::offsetParam)]->getBounds().isEmpty());
    EXPECT_EQ (ui->graphs[1]->getXParam(), &delay.lineParam (1, DelayProcessor::sweepParam));

    // Knob names without line numbers.
    EXPECT_EQ (ui->sliders[DelayProcessor::indexOf (1, DelayProcessor::timeParam)]->getName(), "Time");
    EXPECT_EQ (DelayUI::knobName ("LFO Rate 2"), "Rate");

    // Below 100 x 200 the layout stays.
    ui->setSize (99, 400);
    EXPECT_EQ (ui->graphs[1]->getBounds(), juce::Rectangle<int> (419, 40, 414, 320));
}

TEST (DelayUI, ACircuitChangeOnLineTwoRenamesOnlyItsKnobs)
{
    DelayProcessor delay;
    auto ui = openDelayPanel (delay);
    // Brings the names up to date first, so that the ones stored below are a true starting point.
    ui->handleAsyncUpdate();

    const auto lineOneSweep = DelayProcessor::indexOf (0, DelayProcessor::sweepParam);
    const auto lineTwoSweep = DelayProcessor::indexOf (1, DelayProcessor::sweepParam);
    juce::StringArray lineOne;

    // The four parameters from sweepParam on match the filter's parameters 0 to 3, so k indexes
    // both.
    for (int k = 0; k < 4; ++k)
        lineOne.add (ui->sliders[lineOneSweep + k]->getName());

    delay.lines[1]->filter.setTopology (15);
    ui->handleAsyncUpdate();

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (ui->sliders[lineOneSweep + k]->getName(), lineOne[k]) << k;
        EXPECT_EQ (ui->sliders[lineTwoSweep + k]->getName(), delay.lines[1]->filter.filter.getParameterInfo (k).getLabel()) << k;
    }

    // An empty help text leaves the previous tooltip.
    ui->sliders[lineTwoSweep]->setTooltip ("kept");
    const auto help = delay.lines[1]->filter.filter.getParameterInfo (0).getHelp();
    ui->handleAsyncUpdate();
    // The expectation covers both cases, because whether this circuit has a help text is up to the
    // filter.
    EXPECT_EQ (ui->sliders[lineTwoSweep]->getTooltip(), help.isEmpty() ? juce::String ("kept") : help);
}
