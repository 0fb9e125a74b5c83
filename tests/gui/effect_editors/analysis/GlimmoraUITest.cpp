/*
 * Tests the analyser's panel: which view is visible, how the spectrum settings follow the panel
 * size, and what it draws while audio runs. Each test creates a processor, opens its panel through
 * openPanel and drives it by the view selector, by resizing or by playBlocks. The processor is
 * declared before the panel, so the panel is destroyed first.
 */
#include "effects/processors/analysis/GlimmoraAP.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/analysis/GlimmoraUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The caller owns the panel. A panel of another type makes the cast yield null, which the
    // first test asserts against.
    std::unique_ptr<GlimmoraUI> openPanel (GlimmoraAP& analyser)
    {
        return std::unique_ptr<GlimmoraUI> (dynamic_cast<GlimmoraUI*> (analyser.createProcessorUI()));
    }

    /** Plays blocks of a two-tone test signal through the processor, as a host would. */
    void playBlocks (GlimmoraAP& p, int blocks, int& t)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            // t is the caller's counter and runs on across blocks and calls, so the sine waves
            // have no jump at a block edge.
            for (int i = 0; i < 512; ++i, ++t)
            {
                const auto x = 0.5f * std::sin ((float) t * 0.0627f) + 0.25f * std::sin ((float) t * 0.31f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            // Held during processBlock, so anything else that takes the callback lock waits until
            // the block is done.
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }
    }
}

TEST (GlimmoraUI, ShowsOnlyTheSelectedViewFromTheStart)
{
    ScopedStyleSheet sheet;
    GlimmoraAP analyser;
    auto ui = openPanel (analyser);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
    EXPECT_TRUE ((bool) ui->getProperties()["miniview"]);

    // At construction, before any window: "Input" alone.
    EXPECT_TRUE (ui->scope.isVisible());
    EXPECT_FALSE (ui->spectrogram.isVisible());

    MouseDriver window (*ui, { 0, 0 }, { 600, 300 });
    EXPECT_TRUE (ui->scope.isVisible());
    EXPECT_FALSE (ui->spectrogram.isVisible());
    EXPECT_EQ (ui->viewSelector.getBounds(), juce::Rectangle<int> (270, 4, 60, 17));

    struct Case { int id; bool scope, spectrogram; };

    // Id 1 shows the scope, id 3 the spectrogram and id 2 neither of them; the selector stays
    // visible in each case.
    for (const auto& c : { Case { 3, false, true }, Case { 2, false, false }, Case { 1, true, false }, Case { 3, false, true } })
    {
        ui->viewSelector.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (ui->scope.isVisible(), c.scope) << c.id;
        EXPECT_EQ (ui->spectrogram.isVisible(), c.spectrogram) << c.id;
        EXPECT_TRUE (ui->viewSelector.isVisible()) << c.id;
    }

    // Hidden and shown again (a compact editor, a closed and reopened rack row): still one view.
    ui->setVisible (false);
    // Both children are switched on behind the panel's back. Showing the panel must apply the
    // selection again, which is still id 3 from the last case.
    ui->spectrogram.setVisible (true);
    ui->scope.setVisible (true);
    ui->setVisible (true);
    EXPECT_FALSE (ui->scope.isVisible());
    EXPECT_TRUE (ui->spectrogram.isVisible());
}

TEST (GlimmoraUI, TheSpectrumFollowsThePanelSize)
{
    GlimmoraAP analyser;
    auto ui = openPanel (analyser);

    ui->setSize (100, 60);
    const auto settings = ui->spectrum.getSettings();
    EXPECT_EQ (settings.displayWidth, 100);
    EXPECT_EQ (settings.displayHeight, 60);
    // The image is half the display size in each direction: 100 x 60 gives 50 x 30.
    EXPECT_EQ (settings.imageWidth, 50);
    EXPECT_EQ (settings.imageHeight, 30);
    EXPECT_EQ (ui->scope.getBounds(), ui->getLocalBounds());
    EXPECT_EQ (ui->spectrogram.getBounds(), ui->getLocalBounds());
}

TEST (GlimmoraUI, LeavesPicturesOfEachViewWithASignal)
{
    ScopedStyleSheet sheet;
    GlimmoraAP analyser;
    auto ui = openPanel (analyser);
    analyser.prepareToPlay (44100.0, 512);
    MouseDriver window (*ui, { 0, 0 }, { 600, 300 });
    auto t = 0;

    // Id 2 is the view in which both scope and spectrogram are hidden.
    for (const auto& [id, name] : { std::pair<int, const char*> { 1, "AnalyserInput" }, { 2, "AnalyserFFT" } })
    {
        ui->viewSelector.setSelectedId (id, juce::sendNotificationSync);

        // Audio arrives while the window runs, as it would from a host.
        runMessageLoopUntil ([&] { playBlocks (analyser, 2, t); return false; }, 900);

        const auto folder = getSnapshotFolder();
        EXPECT_TRUE (saveComponentSnapshot (*ui, folder.getChildFile (juce::String (name) + ".png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (*ui, folder.getChildFile (juce::String (name) + "@2x.png"), 2.0f));
    }

    EXPECT_TRUE (ui->spectrum.hasPublishedImage());
}
