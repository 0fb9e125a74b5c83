/*
 * Tests the bit crusher's panel: its compact and full layouts, the room given to the filter
 * sliders, the noise switch and the parameters its displays control. Parameters are changed on the
 * processor and the panel picks them up in handleAsyncUpdate, which some tests call directly to
 * avoid waiting for the message loop. Clicks on the panel go the opposite way, into the
 * parameters.
 */
#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/distortion/BitCrusherUI.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<BitCrusherUI> openBitCrusherPanel (BitCrusherProcessor& crusher)
    {
        return std::unique_ptr<BitCrusherUI> (dynamic_cast<BitCrusherUI*> (crusher.createProcessorUI()));
    }

    // The three filter sliders are addressed as freq, freq + 1 and freq + 2, so the tests rely on
    // these parameters being neighbours.
    constexpr int freq = BitCrusherProcessor::filterFreqIndex;
}

TEST (BitCrusherUI, Below620By300OnlyThePhaseDisplayShows)
{
    BitCrusherProcessor crusher;
    auto ui = openBitCrusherPanel (crusher);
    ASSERT_NE (ui, nullptr);
    EXPECT_TRUE ((bool) ui->getProperties()["miniview"]);

    struct Case { int w, h; bool compact; };

    // Falling one pixel short in either direction is enough for the compact layout, where the
    // goniometer fills the panel and the filter graph is hidden.
    for (const auto& c : { Case { 619, 300, true }, Case { 620, 299, true }, Case { 620, 300, false } })
    {
        ui->setSize (c.w, c.h);
        EXPECT_EQ (ui->goniometer.getBounds() == ui->getLocalBounds(), c.compact) << c.w << " x " << c.h;
        EXPECT_EQ (ui->filterGraph->isVisible(), ! c.compact) << c.w << " x " << c.h;
    }

    // Relies on the loop's last case having left the panel at 620 x 300.
    EXPECT_EQ (ui->goniometer.getBounds(), juce::Rectangle<int> (15, 0, 285, 285));
    EXPECT_EQ (ui->goniometer.getXParam(), crusher.params[BitCrusherProcessor::bitsIndex]);
    EXPECT_EQ (ui->filterGraph->getXParam(), crusher.params[freq]);
}

TEST (BitCrusherUI, AnInactiveDriveKnobGivesTheCutoffTheFullWidth)
{
    BitCrusherProcessor crusher;
    auto ui = openBitCrusherPanel (crusher);

    for (const auto touched : { false, true })
    {
        // The touched flag decides whether the slider at freq + 2 is shown, and the other two are
        // laid out again to suit.
        crusher.params[freq + 2]->setTouchedFlag (touched);
        ui->handleAsyncUpdate();

        const auto graph = ui->filterGraph->getBounds();
        EXPECT_EQ (ui->sliders[freq + 2]->isVisible(), touched);
        EXPECT_EQ (ui->sliders[freq]->getWidth(), touched ? graph.getWidth() / 2 : graph.getWidth());
        // With the knob shown, this slider is a 15 pixel high strip under the right half of the
        // graph. Without it, the slider becomes a 15 pixel wide strip along the graph's left side.
        EXPECT_EQ (ui->sliders[freq + 1]->getBounds(),
                   touched ? juce::Rectangle<int> (graph.getX() + graph.getWidth() / 2, graph.getBottom(), graph.getWidth() / 2, 15)
                           : juce::Rectangle<int> (graph.getX() - 15, graph.getY(), 15, graph.getHeight()));
    }
}

TEST (BitCrusherUI, TheNoiseSwitchAndNoiseModeStayInStep)
{
    ScopedStyleSheet sheet;
    BitCrusherProcessor crusher;
    auto ui = openBitCrusherPanel (crusher);
    MouseDriver mouse (*ui, { 0, 0 }, { 620, 300 });
    auto* mode = crusher.params[BitCrusherProcessor::noiseModeIndex];
    mode->setPlainValue (0.0f);
    ui->handleAsyncUpdate();
    EXPECT_FALSE (ui->noiseButton.getToggleState());

    mouse.click (ui->noiseButton.getBounds().getCentre().toFloat());
    EXPECT_EQ (mode->getPlainValue(), 1.0f);
    // The click must close the gesture it opened, or the parameter would go on counting as being
    // edited.
    EXPECT_FALSE (mode->isInGesture());

    mode->setPlainValue (0.0f);   // a preset, say
    mode->sendSynchronousChangeMessage();
    // The button follows through the message loop, so the test waits for it, up to the limit,
    // instead of checking at once.
    runMessageLoopUntil ([&] { return ! ui->noiseButton.getToggleState(); }, 2000);
    EXPECT_FALSE (ui->noiseButton.getToggleState());
}

TEST (BitCrusherUI, OpeningTheEditorCreatesNoModulationSource)
{
    BitCrusherProcessor crusher;
    const auto lfo = crusher.getLFO();
    auto ui = openBitCrusherPanel (crusher);
    // Compared with the value read before opening, so the test holds whether or not a source
    // existed already.
    EXPECT_EQ (crusher.getLFO(), lfo);
    ASSERT_NE (ui->waveGraph, nullptr);
    EXPECT_EQ (ui->waveGraph->getXParam(), crusher.params[BitCrusherProcessor::lfoFreqIndex]);
    EXPECT_EQ (ui->waveGraph->getYParam(), crusher.params[BitCrusherProcessor::lfoAmpIndex]);
}
