/*
 * Tests the overdrive and Brasca panels: exact positions of their parts, which parameters the
 * controls are tied to, and pictures taken with audio running. Both layouts keep gaps of 4 pixels,
 * so changing one width moves the expected numbers of its neighbours. playSomeAudio feeds either
 * processor while the message loop runs, which lets the displays update between blocks. Each
 * processor is declared before its panel and so outlives it.
 */
#include "effects/processors/distortion/BrascaProcessor.h"
#include "effects/processors/distortion/OverdriveProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/distortion/BrascaProcessorUI.h"
#include "gui/effect_editors/distortion/OverdriveUI.h"
#include "gui/effect_editors/eq/GraphicEQUI.h"
#include "gui/look/StyleSheet.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Plays a few blocks of a loud two-tone signal, so scopes and meters have something. */
    void playSomeAudio (InternalPlugin& p, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Static, so the signal continues where the last call stopped, even from one test to the
        // next.
        static int t = 0;

        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < 512; ++i, ++t)
            {
                // The two amplitudes add up to at most 0.8, so the signal stays below full scale;
                // the right channel is 0.9 of the left, which makes the channels differ.
                const auto x = 0.6f * std::sin ((float) t * 0.0313f) + 0.2f * std::sin ((float) t * 0.173f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.9f * x);
            }

            // Held for one block at a time, so other users of the callback lock get a turn between
            // blocks.
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }
    }
}

TEST (OverdriveUI, ThreeSectionsBetweenTheMeters)
{
    OverdriveProcessor overdrive;
    std::unique_ptr<OverdriveUI> ui (dynamic_cast<OverdriveUI*> (overdrive.createProcessorUI()));
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 600, 210));

    for (auto* display : std::initializer_list<juce::Component*> { &ui->scope, &ui->eqScope, &ui->transferCurve })
    {
        EXPECT_EQ (display->getY(), 12);
        EXPECT_EQ (display->getHeight(), 126);
    }

    EXPECT_EQ (ui->driveMeter.getBounds(), juce::Rectangle<int> (0, 0, 35, 210));
    // Across the panel: the meter ends at 35, plus 4 gives 39; 39 + 240 + 4 = 283; 283 + 90 + 4 =
    // 377; 377 + 184 + 4 = 565, and the last 35 pixels end at 600.
    EXPECT_EQ (ui->scope.getBounds(), juce::Rectangle<int> (39, 12, 240, 126));
    EXPECT_EQ (ui->eqScope.getBounds(), juce::Rectangle<int> (283, 12, 90, 126));
    EXPECT_EQ (ui->transferCurve.getBounds(), juce::Rectangle<int> (377, 12, 184, 126));
    EXPECT_EQ (ui->postMeter.getBounds(), juce::Rectangle<int> (565, 0, 35, 142));
    EXPECT_EQ (ui->sliders[1]->getBounds(), juce::Rectangle<int> (565, 146, 35, 60));

    // The displays end at 12 + 126 = 138, and the gap of 4 puts the knob row at 142.
    for (int index = 3; index <= 15; ++index)
        EXPECT_EQ (ui->sliders[index]->getY(), 142) << index;

    // These stay in the slider array without any area. Parameters 2 and 16 are controlled by the
    // sliders inside the two meters instead.
    for (auto index : { 0, 2, 16 })
        EXPECT_TRUE (ui->sliders[index]->getBounds().isEmpty()) << index;

    EXPECT_EQ (ui->driveMeter.getSlider()->getParam(), overdrive.params[2]);
    EXPECT_EQ (ui->postMeter.getSlider()->getParam(), overdrive.params[16]);
    EXPECT_EQ (ui->sliders[14]->getName(), "A");
    EXPECT_EQ (ui->sliders[15]->getName(), "R");
    EXPECT_EQ (ui->sliders[12]->getName(), "Level");
}

TEST (OverdriveUI, OpensInOliveAndLeavesPictures)
{
    ScopedStyleSheet sheet;
    OverdriveProcessor overdrive;
    overdrive.params[0]->setNormalisedValue (1.0f, true, 0.0f);
    overdrive.prepareToPlay (44100.0, 512);

    {
        // The full editor lives only in this block, so it is gone before the panel for the
        // pictures is created.
        std::unique_ptr<juce::AudioProcessorEditor> editor (overdrive.createEditor());
        ASSERT_NE (editor, nullptr);
        const auto seeded = editor->findColour (StyleSheet::seedColourId);   // its own window's colours
        // Only the hue is compared, so the seed may differ from this colour in saturation or
        // brightness.
        EXPECT_NEAR (seeded.getHue(), juce::Colour (0xff6b8e23).getHue(), 0.01f);
    }

    std::unique_ptr<OverdriveUI> ui (dynamic_cast<OverdriveUI*> (overdrive.createProcessorUI()));
    MouseDriver window (*ui, { 0, 0 }, { 600, 210 });
    // The condition stays false on purpose: the loop runs to its time limit and keeps feeding
    // audio.
    runMessageLoopUntil ([&] { playSomeAudio (overdrive, 2); return false; }, 1200);

    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("OverdriveEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("OverdriveEditor@2x.png"), 2.0f));
}

TEST (BrascaProcessorUI, TheGraphicEqualiserWithANarrowControlColumn)
{
    ScopedStyleSheet sheet;
    BrascaProcessor brasca;
    std::unique_ptr<BrascaProcessorUI> ui (dynamic_cast<BrascaProcessorUI*> (brasca.createProcessorUI()));
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 670, 280));

    ASSERT_NE (dynamic_cast<GraphicEQUI*> (ui->eqEditor.get()), nullptr);
    EXPECT_EQ (ui->eqEditor->getBounds(), juce::Rectangle<int> (0, 4, 612, 276));
    // The column starts at 612 + 4 = 616 and leaves 4 pixels at the right edge. Downwards, the
    // buttons end at 48, the first slider runs from 52 to 162 and the second from 166 to 276.
    EXPECT_EQ (ui->limitButton.getBounds(), juce::Rectangle<int> (616, 4, 50, 22));
    EXPECT_EQ (ui->secondButton.getBounds(), juce::Rectangle<int> (616, 26, 50, 22));
    EXPECT_EQ (ui->sliders[BrascaProcessor::qIndex]->getBounds(), juce::Rectangle<int> (616, 52, 50, 110));
    EXPECT_EQ (ui->sliders[BrascaProcessor::mixIndex]->getBounds(), juce::Rectangle<int> (616, 166, 50, 110));
    EXPECT_FALSE (ui->transferCurve.isVisible());

    // A band painted on the embedded equaliser is the saturator's band.
    MouseDriver mouse (*ui, { 0, 0 }, { 670, 280 });
    // Set on the inner equaliser and read from the outer processor's own parameter, so this checks
    // the link between the two.
    brasca.graphicEQ.params[GraphicEQProcessor::firstBandIndex]->setNormalisedValue (0.75f, true, 0.0f);
    EXPECT_NEAR (brasca.params[BrascaProcessor::firstBandIndex]->getValue(), 0.75f, 0.01f);

    brasca.prepareToPlay (44100.0, 512);
    runMessageLoopUntil ([&] { playSomeAudio (brasca, 2); return false; }, 700);
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("BrascaEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("BrascaEditor@2x.png"), 2.0f));
}
