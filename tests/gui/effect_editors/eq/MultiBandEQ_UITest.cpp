/*
 * These tests check the layout of the four-band equaliser panel and feed audio through its
 * processor until the scope has drawn a spectrum. The second test acts as the audio host: it
 * prepares the processor, then generates and processes blocks from within the message loop's
 * condition, so that processing and display updates take turns.
 */
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/eq/MultiBandEQ_UI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MultiBandEQ_UI, TheScopeOverFourBandKnobs)
{
    MultiBandEQProcessor eq;
    std::unique_ptr<MultiBandEQ_UI> ui (dynamic_cast<MultiBandEQ_UI*> (eq.createProcessorUI()));
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 450, 250));
    EXPECT_EQ (ui->getName(), "MultiBand EQ");
    EXPECT_EQ (ui->scope.getBounds(), juce::Rectangle<int> (0, 0, 450, 137));

    struct Case { TW_Slider* knob; int x; int parameter; };

    // Each knob gets 450 / 4 cut to 112 pixels, so 2 stay free on the right. The knobs start 4
    // below the scope, and parameters 1 to 4 follow them from left to right.
    for (const auto& c : { Case { &ui->lowKnob, 0, 1 }, Case { &ui->midKnob, 112, 2 }, Case { &ui->midHiKnob, 224, 3 }, Case { &ui->hiKnob, 336, 4 } })
    {
        EXPECT_EQ (c.knob->getBounds(), juce::Rectangle<int> (c.x, 141, 112, 108)) << c.parameter;
        EXPECT_EQ (c.knob->getParam(), eq.params[c.parameter]) << c.parameter;
    }

    const auto settings = ui->scope.view.getSettings();
    EXPECT_EQ (settings.displayWidth, 450);
    EXPECT_EQ (settings.displayHeight, 137);
}

TEST (MultiBandEQ_UI, TheScopeShowsTheSpectrumOfASignalAndLeavesPictures)
{
    ScopedStyleSheet sheet;
    MultiBandEQProcessor eq;
    std::unique_ptr<MultiBandEQ_UI> ui (dynamic_cast<MultiBandEQ_UI*> (eq.createProcessorUI()));
    eq.prepareToPlay (44100.0, 512);
    eq.params[MultiBandEQProcessor::hiIndex]->setNormalisedValue (0.8f, true, 0.0f);
    MouseDriver window (*ui, { 0, 0 }, { 450, 250 });

    // A shown picture is not repainted until the view publishes another.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! ui->scope.hasNewFrame(); }, 5000));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed gives the same noise in every run.
    juce::Random noise (17);
    auto t = 0;

    // The condition does the work: each check processes one more block, until the view has
    // published over 20 times or 10 seconds have passed.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (int i = 0; i < 512; ++i, ++t)
        {
            // The counter runs on across blocks, so the sine has no jumps at their borders. 0.05
            // radians per sample at 44100 Hz is about 351 Hz.
            const auto x = 0.3f * std::sin ((float) t * 0.05f) + 0.1f * (noise.nextFloat() - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        // Processing happens under the processor's callback lock, which keeps out other code that
        // takes this lock.
        const juce::ScopedLock lock (eq.getCallbackLock());
        eq.processBlock (buffer, midi);
        return ui->scope.view.getPublishCount() > 20;
    }, 10000));

    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("MultiBandEQEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*ui, getSnapshotFolder().getChildFile ("MultiBandEQEditor@2x.png"), 2.0f));
}
