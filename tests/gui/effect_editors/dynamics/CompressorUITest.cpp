/*
 * Tests the compressor's panel in a window: its three views, the buttons that write modes and
 * routing, the knobs that get disabled, the small layout and the repainting at rest. The fixture's
 * open() stores the wanted view, creates the panel and waits for its first refresh; close() takes
 * it down again while the compressor lives on. State that must survive reopening is therefore kept
 * in the compressor, in its settings tree, parameters or atomic fields. Tests click real buttons
 * and then read the compressor, or change the compressor and read the panel.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/IdleFrames.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/ScopedTransport.h"
#include "gui/effect_editors/dynamics/CompressorUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** The compressor's own panel in a real window, with an editor counted as on screen. */
    struct CompressorUIFixture : ::testing::Test
    {
        CompressorUIFixture()
        {
        }

        ~CompressorUIFixture() override
        {
            close();
        }

        // Returns a reference that is valid until close(). Call close() before opening again:
        // replacing the panel here would destroy the old one while the mouse driver built on it
        // still exists.
        CompressorUI& open (bool response = false, bool input = false)
        {
            // Stored before the panel is created, so that it opens in this view. With both flags
            // false it opens in the history view.
            compressor.settingsTree.setProperty ("viewRespOpts", response, nullptr);
            compressor.settingsTree.setProperty ("viewInOpts", input, nullptr);
            panel.reset (compressor.createProcessorUI());
            auto* ui = dynamic_cast<CompressorUI*> (panel.get());
            mouse = std::make_unique<MouseDriver> (*panel, juce::Point<int> { 0, 0 }, juce::Point<int> { 720, 525 });
            // Waits for the pending refresh, so that tests see controls that already match the
            // compressor.
            runMessageLoopUntil ([ui] { return ! ui->isRefreshPending(); }, 3000);
            return *ui;
        }

        // The driver goes first because it was built on the panel. Calling this twice does no
        // harm, as both pointers are then empty.
        void close()
        {
            mouse.reset();
            panel.reset();
        }

        void click (juce::Component& c)
        {
            // The bounds are relative to the component's parent, so this works for direct children
            // of the panel only.
            mouse->click (c.getBounds().getCentre().toFloat());
        }

        float param (int index) const   { return compressor.params[index]->getPlainValue(); }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        // Declared before the panel and the mouse driver, so it is destroyed after them.
        CompressorProcessor compressor;
        std::unique_ptr<juce::Component> panel;
        std::unique_ptr<MouseDriver> mouse;
    };
}

//==============================================================================
TEST_F (CompressorUIFixture, OpensAtItsNaturalSizeInTheStoredView)
{
    auto& ui = open (true, false);
    EXPECT_EQ (ui.getWidth(), 715);
    EXPECT_EQ (ui.getHeight(), 520);
    EXPECT_TRUE ((bool) ui.getProperties()["miniview"]);
    EXPECT_EQ (ui.getView(), CompressorUI::View::response);

    // The two toggles exclude each other: choosing input switches response off. Clicking the lit
    // toggle leaves both off, which is the history view.
    click (ui.inputToggle);
    EXPECT_EQ (ui.getView(), CompressorUI::View::input);
    EXPECT_FALSE (ui.responseToggle.getToggleState());
    click (ui.inputToggle);
    EXPECT_EQ (ui.getView(), CompressorUI::View::history);

    close();
    // The panel was opened with viewRespOpts set, so false here shows that the clicks reached the
    // stored settings.
    EXPECT_FALSE ((bool) compressor.settingsTree["viewRespOpts"]);
    EXPECT_FALSE ((bool) compressor.settingsTree["viewInOpts"]);
}

TEST_F (CompressorUIFixture, ModeButtonsSetTheModeTable)
{
    auto& ui = open (true);
    struct Step { juce::TextButton* button; int mode; };

    // The mode is (compress 0, expand 2) + (down 0, up 1). Each click changes one part and keeps
    // the other: from up (1), expand gives 3, then down gives 2, then compress gives 0.
    for (const auto& s : { Step { &ui.downButton, 0 }, Step { &ui.upButton, 1 }, Step { &ui.expandButton, 3 },
                           Step { &ui.downButton, 2 }, Step { &ui.compressButton, 0 }, Step { &ui.expandButton, 2 } })
    {
        click (*s.button);
        EXPECT_EQ (compressor.compressorMode.load(), s.mode) << s.button->getButtonText();
        EXPECT_EQ (ui.compressButton.getToggleState(), s.mode < 2);
        EXPECT_EQ (ui.downButton.getToggleState(), s.mode % 2 == 0);
    }

    for (auto compress : { true, false })
        for (auto down : { true, false })
            EXPECT_EQ (CompressorUI::modeFor (compress, down), (compress ? 0 : 2) + (down ? 0 : 1));
}

TEST_F (CompressorUIFixture, RoutingButtonsFollowTheTable)
{
    auto& ui = open (false, true);
    // The routing buttons belong to mid/side mode and the stereo link knob to stereo mode, so just
    // one of the two sets is visible.
    EXPECT_FALSE (ui.midByMidButton.isVisible());
    EXPECT_TRUE (ui.knobs[CompressorProcessor::stereoLinkIndex]->isVisible());

    click (ui.stereoButton);
    ASSERT_TRUE (compressor.useMidSideMode.load());
    EXPECT_TRUE (ui.midByMidButton.isVisible());
    EXPECT_FALSE (ui.knobs[CompressorProcessor::stereoLinkIndex]->isVisible());
    EXPECT_EQ (ui.stereoButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Mid \xe2\x80\xa2 Side")));

    struct Step { juce::TextButton* button; int mid, side; };

    // 0 means driven by mid, 1 driven by side, and 2 that neither button is lit. Clicking a lit
    // button switches it off, so the second click on midBySideButton takes mid from 1 to 2. A
    // click for one channel leaves the other as it was.
    for (const auto& s : { Step { &ui.midBySideButton, 1, 2 }, Step { &ui.midBySideButton, 2, 2 }, Step { &ui.sideByMidButton, 2, 0 },
                           Step { &ui.sideBySideButton, 2, 1 }, Step { &ui.midByMidButton, 0, 1 } })
    {
        click (*s.button);
        EXPECT_EQ (compressor.midCompBy.load(), s.mid);
        EXPECT_EQ (compressor.sideCompBy.load(), s.side);
        EXPECT_EQ (ui.midByMidButton.getToggleState(), s.mid == 0);
        EXPECT_EQ (ui.sideBySideButton.getToggleState(), s.side == 1);
    }
}

TEST_F (CompressorUIFixture, WhatEachViewShows)
{
    struct Case { bool response, input, midSide; bool curve, modes, trigger, routing, link, threshold; };

    // Rows are history, response, input in stereo and input in mid/side. The threshold knob is
    // missing from the input view only, and link and routing swap places with the mid/side flag.
    for (const auto& c : { Case { false, false, false, false, false, false, false, false, true },
                           Case { true, false, false, true, true, false, false, false, true },
                           Case { false, true, false, false, false, true, false, true, false },
                           Case { false, true, true, false, false, true, true, false, false } })
    {
        // Set before opening, so the panel has to read the mode at the start and not from a click.
        compressor.useMidSideMode = c.midSide;
        auto& ui = open (c.response, c.input);
        EXPECT_EQ (ui.transferCurve->isVisible(), c.curve);
        EXPECT_EQ (ui.compressButton.isVisible(), c.modes);
        EXPECT_EQ (ui.peakButton.isVisible(), c.modes);
        EXPECT_EQ (ui.knobs[CompressorProcessor::kneeIndex]->isVisible(), c.modes);
        EXPECT_EQ (ui.triggerSelector.isVisible(), c.trigger);
        EXPECT_EQ (ui.eqGraph.isVisible(), c.trigger);
        EXPECT_EQ (ui.auditionButton.isVisible(), c.trigger);
        EXPECT_EQ (ui.midByMidButton.isVisible(), c.routing);
        EXPECT_EQ (ui.knobs[CompressorProcessor::stereoLinkIndex]->isVisible(), c.link);
        EXPECT_EQ (ui.knobs[CompressorProcessor::thresholdIndex]->isVisible(), c.threshold);
        EXPECT_TRUE (ui.historyGraph.isVisible());
        // Needed in each round, since the next open() builds a new panel and mouse driver.
        close();
    }
}

TEST_F (CompressorUIFixture, TheSidechainChoiceSurvivesReopening)
{
    auto& ui = open (false, true);
    EXPECT_EQ (ui.triggerSelector.getSelectedItemIndex(), 0);
    ui.triggerSelector.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (param (CompressorProcessor::sidechainIndex), 1.0f);
    // The choice must end its own gesture, or the parameter would stay marked as being edited.
    EXPECT_FALSE (compressor.params[CompressorProcessor::sidechainIndex]->isInGesture());
    close();

    // The old reference died with close(); the new panel can only know the choice from the
    // compressor's parameter.
    auto& reopened = open (false, true);
    EXPECT_EQ (reopened.triggerSelector.getSelectedItemIndex(), 1);
    EXPECT_EQ (reopened.triggerSelector.getText(), "Sidechain (3 & 4)");
}

TEST_F (CompressorUIFixture, PeakAndRmsClicksCountEvenDuringAnotherGesture)
{
    auto& ui = open (true);
    auto* usePeak = compressor.params[CompressorProcessor::usePeakIndex];

    click (ui.rmsButton);
    EXPECT_EQ (usePeak->getPlainValue(), 0.0f);
    EXPECT_TRUE (ui.rmsButton.getToggleState());

    // Someone else (a host's automation pass, a linked control) holds a gesture open.
    usePeak->beginGesture();
    click (ui.peakButton);
    EXPECT_EQ (usePeak->getPlainValue(), 1.0f);
    EXPECT_TRUE (ui.peakButton.getToggleState());
    EXPECT_TRUE (usePeak->isInGesture());   // theirs stays open
    // Balances the beginGesture() above.
    usePeak->endGesture();
}

TEST_F (CompressorUIFixture, AutomaticReleaseAndMakeupDisableTheirKnobs)
{
    auto& ui = open();
    auto* release = ui.knobs[CompressorProcessor::releaseIndex];
    EXPECT_TRUE (release->isEnabled());
    EXPECT_TRUE (ui.outputMeter.getSlider()->isEnabled());

    // Set on the parameters directly, as a host or preset could do, without touching the panel.
    compressor.params[CompressorProcessor::autoReleaseIndex]->setNormalisedValue (1.0f, false, 0.0f);
    compressor.params[CompressorProcessor::autoMakeupIndex]->setNormalisedValue (1.0f, false, 0.0f);
    // Called directly so the knobs are updated now, without waiting for the message loop.
    ui.refreshControls();
    EXPECT_FALSE (release->isEnabled());
    EXPECT_FALSE (ui.outputMeter.getSlider()->isEnabled());
}

TEST_F (CompressorUIFixture, TheSmallLayoutKeepsTheCurveOnTheHistorysLevelArea)
{
    auto& ui = open();
    ui.setSize (600, 400);
    // The graph starts 17 pixels left of the panel and its right edge is at -17 + 617 = 600, the
    // panel's width.
    EXPECT_EQ (ui.historyGraph.getBounds(), juce::Rectangle<int> (-17, 0, 617, 400));
    // The curve is shown here although the view is history; at the natural size that view hides
    // it.
    EXPECT_TRUE (ui.transferCurve->isVisible());
    EXPECT_EQ (ui.transferCurve->getY(), (int) ui.historyGraph.levelToY (0.0f));

    // Moving the separator changes where 0 dB lies. The curve must follow at once, with no resize
    // in between.
    ui.historyGraph.setSeparator (0.5f);
    EXPECT_EQ (ui.transferCurve->getY(), (int) ui.historyGraph.levelToY (0.0f));
}

TEST_F (CompressorUIFixture, Snapshots)
{
    auto* threshold = compressor.params[CompressorProcessor::thresholdIndex];
    // The setter takes a normalised value, so -24 dB is converted through the parameter's own
    // range.
    threshold->setNormalisedValue (threshold->getCurrentRange().convertTo0to1 (-24.0f), false, 0.0f);

    struct View { bool response, input; const char* name; };

    for (const auto& v : { View { false, false, "CompressorUI-history" }, View { true, false, "CompressorUI-response" },
                           View { false, true, "CompressorUI-input" } })
    {
        auto& ui = open (v.response, v.input);

        // 30 rounds of 12 values give 360 points, about 1.7 periods of the sine at 0.03 radians
        // per point.
        for (int k = 0; k < 30; ++k)
        {
            std::thread producer ([&]
            {
                for (int i = 0; i < 12; ++i)
                {
                    const auto t = (float) (k * 12 + i);
                    const auto in = -30.0f + 18.0f * std::sin (t * 0.03f);
                    // Imitates a compressor: above -24 dB only 0.3 of the excess remains. The
                    // loudest input, -12 dB, comes out at -24 + 12 x 0.3 = -20.4 dB, a gain change
                    // of -8.4 dB.
                    const auto out = in > -24.0f ? -24.0f + (in + 24.0f) * 0.3f : in;
                    compressor.inputHistoryQueue->pushValue (in);
                    compressor.outputHistoryQueue->pushValue (out);
                    compressor.gainHistoryQueue->pushValue (out - in);
                    // The level queues take linear gain, while the history queues above take
                    // decibels.
                    compressor.inputLevelQueue->pushValue (juce::Decibels::decibelsToGain (in));
                    compressor.outputLevelQueue->pushValue (juce::Decibels::decibelsToGain (out));
                }
            });
            // All twelve values are in the queues before updateHistory() reads them on this
            // thread, so each round adds the same amount.
            producer.join();
            ui.historyGraph.updateHistory();
        }

        const auto name = juce::String (v.name);
        EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile (name + ".png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile (name + "@2x.png"), 2.0f));
        close();
    }
}

TEST_F (CompressorUIFixture, AStoppedTransportWithFadedTrailsRepaintsNothing)
{
    auto& ui = open (true);
    ScopedTransport stopped (false);
    // Expects exactly zero: once the transport is stopped and the trails have faded, even one
    // repaint would mean the panel keeps drawing an unchanged picture.
    EXPECT_EQ (countRepaintsAfterFrames (ui, 80, 40), 0);
}
