#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/editor/AP_Editor.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/look/SyncRepaintProxy.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** Feeds refresh time stamps of one display rate for one second; counts the repaints. */
    template <typename Repainter>
    int repaintsInOneSecond (Repainter& repainter, double displayHz)
    {
        constexpr double start = 1000.0;
        const auto ticks = (int) std::round (displayHz);
        int repaints = 0;

        for (int i = 0; i < ticks; ++i)
            repaints += repainter.onVBlank (start + (double) i / displayHz) ? 1 : 0;

        return repaints;
    }

    /** A component shown in a window of its own on the display (refresh-driven repaints happen
        only there). The test feeds the time stamps itself: it runs no message loop meanwhile.
    */
    struct OnScreen
    {
        explicit OnScreen (juce::Component& c) : content (c)
        {
            window.setBounds (100, 100, 200, 150);
            window.addAndMakeVisible (content);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        ~OnScreen()
        {
            window.removeChildComponent (&content);
            window.removeFromDesktop();
        }

        juce::Component& content;
        juce::Component window;
    };

    class CountingPanel final : public ColorShiftingComponent
    {
    public:
        void paint (juce::Graphics&) override     { ++paints; shiftColoursFromParent(); }
        int paints = 0;
    };
}

TEST (SyncRepaintComponent, RepaintsAtMostFortyTimesASecondWhateverTheDisplayRate)
{
    struct Case { double displayHz; int fewest, most; };

    for (const auto& c : { Case { 144.0, 34, 40 }, Case { 60.0, 30, 40 }, Case { 30.0, 30, 30 } })
    {
        SyncRepaintComponent component;
        OnScreen shown (component);
        const auto repaints = repaintsInOneSecond (component, c.displayHz);
        EXPECT_GE (repaints, c.fewest) << c.displayHz;
        EXPECT_LE (repaints, c.most) << c.displayHz;
    }

    SyncRepaintComponent disabled;
    OnScreen shownDisabled (disabled);
    disabled.setEnabled (false);
    EXPECT_EQ (repaintsInOneSecond (disabled, 144.0), 0);
}

TEST (SyncRepaintComponent, NeitherItNorAProxyRepaintsInAHiddenWindowOrOffScreen)
{
    SyncRepaintComponent inHidden, offScreen;
    juce::Component target;
    OnScreen shown (inHidden), shownTarget (target);
    shown.window.setVisible (false);
    shownTarget.window.setVisible (false);
    SyncRepaintProxy proxy (target);

    EXPECT_EQ (repaintsInOneSecond (inHidden, 60.0), 0);
    EXPECT_EQ (repaintsInOneSecond (offScreen, 60.0), 0);
    EXPECT_EQ (repaintsInOneSecond (proxy, 60.0), 0);
}

TEST (SyncRepaintProxy, NoGraphPaintingFreezesTheProxyButNotTheBase)
{
    auto shared = MySharedData::getInstance();
    const auto was = shared->noGraphPainting.exchange (true);

    juce::Component target;
    SyncRepaintProxy proxy (target);
    SyncRepaintComponent base;
    OnScreen shownTarget (target), shownBase (base);

    EXPECT_EQ (repaintsInOneSecond (proxy, 60.0), 0);
    EXPECT_GT (repaintsInOneSecond (base, 60.0), 0);

    shared->noGraphPainting = false;
    SyncRepaintProxy running (target);
    EXPECT_GE (repaintsInOneSecond (running, 144.0), 34);

    target.setEnabled (false);
    SyncRepaintProxy disabled (target);
    EXPECT_EQ (repaintsInOneSecond (disabled, 60.0), 0);

    shared->noGraphPainting = was;
}

TEST (AP_Editor, AnIdleOpenEditorCostsNoRepaints)
{
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    ASSERT_NE (processor, nullptr);

    auto* panel = new CountingPanel();
    panel->setSize (300, 200);
    AP_Editor editor (panel, processor.get());
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);

    ASSERT_TRUE (runMessageLoopUntil ([panel] { return panel->paints > 0; }, 5000));
    EXPECT_TRUE (MySharedData::getInstance()->editorOnScreen.load());

    // The window's own paints (its first paint, the server's expose after the map) come first: a
    // loaded machine may deliver them late (one came after a quiet 150 ms in a parallel run), so
    // wait until two stretches in a row pass without one.
    for (int tries = 0, quiet = 0; tries < 50 && quiet < 2; ++tries)
    {
        const auto before = panel->paints;
        runMessageLoopFor (300);
        quiet = panel->paints == before ? quiet + 1 : 0;
    }

    const auto settled = panel->paints;
    runMessageLoopFor (600);
    EXPECT_EQ (panel->paints, settled);

    editor.removeFromDesktop();
}
