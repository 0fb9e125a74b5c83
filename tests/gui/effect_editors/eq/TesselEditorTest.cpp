/*
 * These tests cover the Tessel equaliser's editor and the processor state behind it: band
 * selection, the side column's animation, the band panel's buttons and menus, and the limiter
 * settings. The fixture opens the editor only on request, so that a test can first put the
 * processor in a chosen state. Button clicks and change messages are delivered asynchronously, so
 * the tests run the message loop between an action and its check.
 */
#include "effects/processors/eq/TesselEQAP.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/eq/TesselEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    struct TesselEditorFixture : ::testing::Test
    {
        // The band controls may appear only after messages have run, so this waits up to 3 seconds
        // for them. A timeout is not reported here; a test that depends on them has to check their
        // visibility itself.
        TesselEditor& open()
        {
            editor.reset (dynamic_cast<TesselEditor*> (eq.createProcessorUI()));
            window = std::make_unique<MouseDriver> (*editor, juce::Point<int> { 0, 0 }, juce::Point<int> { 820, 420 });
            runMessageLoopUntil ([this] { return editor->bandControls.isVisible(); }, 3000);
            return *editor;
        }

        // The mouse driver was built on the editor, so it goes first. The member order below gives
        // the same sequence when a test does not call this.
        void close()
        {
            window.reset();
            editor.reset();
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        TesselEQAP eq;
        std::unique_ptr<TesselEditor> editor;
        std::unique_ptr<MouseDriver> window;
    };

    // A copy of the limiter's settings, compared bit by bit. Unlike ==, memcmp tells 0.0 from
    // -0.0, so even a rewrite that looks harmless shows up.
    struct LimiterBits
    {
        explicit LimiterBits (const SimpleLimiter& l)
            : on (l.enabled.load()), threshold (l.getThreshold()), attack (l.getAttack()), release (l.getRelease()) {}

        bool operator== (const LimiterBits& o) const
        {
            return on == o.on && std::memcmp (&threshold, &o.threshold, sizeof (float)) == 0
                && std::memcmp (&attack, &o.attack, sizeof (float)) == 0 && std::memcmp (&release, &o.release, sizeof (float)) == 0;
        }

        bool on;
        float threshold, attack, release;
    };
}

//==============================================================================
TEST (TesselEQAPSelection, AnUnusedBandIsSetUpOnceAndAnnounced)
{
    TesselEQAP eq;
    int messages = 0;
    struct Counter : juce::ChangeListener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter (messages);
    // The processor keeps a plain pointer to the counter, so it has to be removed again before the
    // test ends.
    eq.addChangeListener (&counter);

    auto& f = *eq.bands[6].filter;
    ASSERT_FALSE (f.bandSet.load());

    eq.setSelectedBand (6);
    runMessageLoopUntil ([&] { return messages > 0; }, 2000);
    EXPECT_EQ (eq.selectedBand.load(), 6);
    EXPECT_TRUE (f.bandSet.load());
    EXPECT_TRUE (f.bandEnabled.load());
    EXPECT_NEAR (eq.params[TesselEQAP::parameterIndex (6, 0)]->getPlainValue(), 1000.0f, 1.0f);
    // Change messages sent before delivery are merged into one, so this counts deliveries, not
    // calls to send.
    EXPECT_EQ (messages, 1);

    // Selecting the band again must stay silent; the 30 ms give an unwanted message time to
    // arrive.
    eq.setSelectedBand (6);
    runMessageLoopFor (30);
    EXPECT_EQ (messages, 1);
    eq.removeChangeListener (&counter);
}

TEST (TesselEditorPieces, SideColumnConvergesIn21TicksAndChannelsCycle)
{
    auto width = 24.0f;

    // The gap of 46 shrinks below 0.5 within 21 calls, each returning false. The next call lands
    // exactly on 70 and returns true, so a caller can stop there.
    for (int tick = 0; tick < 21; ++tick)
        EXPECT_FALSE (TesselEditor::stepSide (width, 70.0f)) << tick;

    EXPECT_LT (std::abs (70.0f - width), 0.5f);
    EXPECT_TRUE (TesselEditor::stepSide (width, 70.0f));
    EXPECT_EQ (width, 70.0f);

    // The arguments are left and right: both give 2, left alone 0 and right alone 1.
    EXPECT_EQ (TesselEditor::FilterBandControls::channelModeFor (true, true), 2);
    EXPECT_EQ (TesselEditor::FilterBandControls::channelModeFor (true, false), 0);
    EXPECT_EQ (TesselEditor::FilterBandControls::channelModeFor (false, true), 1);
}

TEST_F (TesselEditorFixture, AFreshEditorShowsBandOneAtTheLowerLeft)
{
    auto& ui = open();
    EXPECT_EQ (ui.getWidth(), 800);
    EXPECT_TRUE (ui.bandControls.isVisible());
    // The panel is 80 high and keeps 4 pixels from the left and bottom edges, so its y is 316.
    EXPECT_EQ (ui.bandControls.getPosition(), juce::Point<int> (4, 400 - 80 - 4));
    EXPECT_EQ (ui.getSideWidth(), 24.0f);
    EXPECT_EQ (ui.sideButton.getButtonText(), "<<");
    EXPECT_FALSE (ui.bandSelector.isVisible());
    EXPECT_EQ (ui.bandControls.freqSlider.getParameter(), eq.params[TesselEQAP::parameterIndex (0, 0)]);

    ui.setSize (789, 400);
    EXPECT_EQ (ui.graph.getBounds(), ui.getLocalBounds());
}

TEST_F (TesselEditorFixture, OpeningAndClosingLeavesTheLimiterBitIdentical)
{
    eq.limiter.setThreshold (0.0f);
    eq.limiter.setAttack (3.0f);
    eq.limiter.setRelease (123456.0f);
    eq.limiter.enabled = false;
    // Taken after the setters, so that any adjustment they make is already part of the reference.
    const LimiterBits before (eq.limiter);

    open();
    runMessageLoopFor (200);
    close();
    // Callbacks still queued when the editor closed get a chance to run before the comparison.
    runMessageLoopFor (50);

    EXPECT_TRUE (LimiterBits (eq.limiter) == before);
}

TEST_F (TesselEditorFixture, BandPanelChannelsCloseAndCircuit)
{
    auto& ui = open();
    auto& controls = ui.bandControls;
    auto& f = *eq.bands[0].filter;
    MouseDriver mouse (controls, controls.getPosition(), { 820, 420 });

    // (L, R): (1,1) -> (1,0) -> (0,1) -> (1,1)
    const std::pair<bool, bool> expected[] = { { true, false }, { false, true }, { true, true } };

    for (const auto& e : expected)
    {
        // triggerClick only posts the click, so the message loop must run before the filter's
        // flags change.
        controls.channelButton.triggerClick();
        runMessageLoopFor (20);
        EXPECT_EQ (f.useLeft.load(), e.first);
        EXPECT_EQ (f.useRight.load(), e.second);
    }

    controls.topologyCombo.setSelectedId (15, juce::sendNotificationSync);   // "Metamorph"
    controls.refresh();
    EXPECT_EQ (f.getFilterMode(), 9);
    EXPECT_EQ (controls.modeCombo.getSelectedId(), 9);

    controls.closeButton.triggerClick();
    runMessageLoopFor (20);
    // Closing the panel takes the band out of use but leaves it selected.
    EXPECT_FALSE (f.bandSet.load());
    EXPECT_EQ (eq.selectedBand.load(), 0);
}

TEST_F (TesselEditorFixture, Snapshots)
{
    auto& ui = open();
    eq.setSelectedBand (2);
    runMessageLoopFor (300);
    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("TesselEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("TesselEditor@2x.png"), 2.0f));

    ui.setSize (600, 300);
    runMessageLoopFor (100);
    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("TesselEditorCompact.png"), 1.0f));
}
