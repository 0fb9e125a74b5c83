/*
 * Checks that refresh-driven components repaint at most forty times a second, and only while they
 * are shown, enabled and allowed to paint. Most tests call onVBlank by hand with the time stamps
 * of a chosen display rate and count how often it returns true, so the result does not depend on
 * the machine's speed. OnScreen supplies the visible window such a repaint needs. The editor test
 * works differently: it runs the message loop and counts the paint calls of a panel inside an
 * AP_Editor.
 */
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/editor/AP_Editor.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/look/SyncRepaintProxy.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    /** Feeds refresh time stamps of one display rate for one second; counts the repaints. */
    template <typename Repainter>
    int repaintsInOneSecond (Repainter& repainter, double displayHz)
    {
        // Each stamp is computed from the start instead of adding up a step, so rounding errors do
        // not build up over the second.
        constexpr double start = 1000.0;
        // At 144 Hz this gives 144 stamps, the last one at 143/144 of the second.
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
            // The content belongs to the test, so it is detached before the window goes away.
            window.removeChildComponent (&content);
            window.removeFromDesktop();
        }

        // Not owned. The component must be declared before its OnScreen, so that it is still alive
        // when the destructor detaches it.
        juce::Component& content;
        juce::Component window;
    };

    class CountingPanel final : public ColorShiftingComponent
    {
    public:
        // If shiftColoursFromParent asked for another repaint from within paint, this count would
        // keep rising and the idle editor test would fail.
        void paint (juce::Graphics&) override     { ++paints; shiftColoursFromParent(); }
        int paints = 0;
    };
}

TEST (SyncRepaintComponent, RepaintsAtMostFortyTimesASecondWhateverTheDisplayRate)
{
    struct Case { double displayHz; int fewest, most; };

    // Forty a second means 25 ms apart. At 144 Hz that takes four ticks (27.8 ms), about 36
    // repaints; at 60 Hz two ticks (33.3 ms), 30 repaints; at 30 Hz each tick is already far
    // enough from the last. The ranges leave room for other ways of pacing.
    for (const auto& c : { Case { 144.0, 34, 40 }, Case { 60.0, 30, 40 }, Case { 30.0, 30, 30 } })
    {
        SyncRepaintComponent component;
        OnScreen shown (component);
        const auto repaints = repaintsInOneSecond (component, c.displayHz);
        EXPECT_GE (repaints, c.fewest) << c.displayHz;
        EXPECT_LE (repaints, c.most) << c.displayHz;
    }

    // Shown like the others, so that being disabled is the only thing that can stop it.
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
    // Only the windows are hidden; the components keep their own visible flag. offScreen covers
    // the other case, a component with no window at all.
    shown.window.setVisible (false);
    shownTarget.window.setVisible (false);
    SyncRepaintProxy proxy (target);

    EXPECT_EQ (repaintsInOneSecond (inHidden, 60.0), 0);
    EXPECT_EQ (repaintsInOneSecond (offScreen, 60.0), 0);
    EXPECT_EQ (repaintsInOneSecond (proxy, 60.0), 0);
}

TEST (SyncRepaintComponent, RepaintsOnlyWhileItAndAllItsParentsAreEnabled)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    // A graph in a panel in a window; each case changes what is enabled, or where the graph
    // sits, in steps, and says after each whether the graph may repaint.
    struct Parts
    {
        juce::Component outer, panel, other;
        SyncRepaintComponent graph;
    };

    // The flag also serves as the expected isEnabled(), because JUCE reports a component as
    // disabled while any of its parents is.
    struct Step { std::function<void (Parts&)> change; bool repaints; };
    struct Case { const char* name; std::vector<Step> steps; };

    // addAndMakeVisible takes a component away from its old parent, so one call is a complete
    // move. Each case begins with fresh parts, but its steps build on one another.
    const Case cases[] = {
        { "the graph disabled and enabled",
          { { [] (Parts& p) { p.graph.setEnabled (false); }, false },
            { [] (Parts& p) { p.graph.setEnabled (true); },  true } } },
        { "its panel disabled and enabled",
          { { [] (Parts& p) { p.panel.setEnabled (false); }, false },
            { [] (Parts& p) { p.panel.setEnabled (true); },  true } } },
        { "the outer panel disabled and enabled",
          { { [] (Parts& p) { p.outer.setEnabled (false); }, false },
            { [] (Parts& p) { p.outer.setEnabled (true); },  true } } },
        { "enabled again under a disabled parent, which is enabled last",
          { { [] (Parts& p) { p.graph.setEnabled (false); }, false },
            { [] (Parts& p) { p.panel.setEnabled (false); }, false },
            { [] (Parts& p) { p.graph.setEnabled (true); },  false },
            { [] (Parts& p) { p.panel.setEnabled (true); },  true } } },
        { "moved into a disabled panel and back",
          { { [] (Parts& p) { p.other.setEnabled (false); p.other.addAndMakeVisible (p.graph); }, false },
            { [] (Parts& p) { p.panel.addAndMakeVisible (p.graph); },                            true } } },
        { "its panel moved into a disabled panel and back",
          { { [] (Parts& p) { p.other.setEnabled (false); p.other.addAndMakeVisible (p.panel); }, false },
            { [] (Parts& p) { p.outer.addAndMakeVisible (p.panel); },                            true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Parts parts;
        parts.graph.setBounds (5, 5, 60, 40);
        parts.panel.setBounds (5, 5, 80, 60);
        parts.other.setBounds (100, 5, 80, 60);
        parts.outer.setBounds (0, 0, 200, 150);
        parts.panel.addAndMakeVisible (parts.graph);
        parts.outer.addAndMakeVisible (parts.panel);
        parts.outer.addAndMakeVisible (parts.other);
        OnScreen onScreen (parts.outer);

        // Each call comes a full second after the last, far beyond the rate limit, so only the
        // enabled state can decide the answer.
        auto now = 1000.0;
        // A graph that never repainted would satisfy the steps that expect false, so it must be
        // seen to repaint first.
        ASSERT_TRUE (parts.graph.onVBlank (now += 1.0));

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            c.steps[i].change (parts);
            EXPECT_EQ (parts.graph.onVBlank (now += 1.0), c.steps[i].repaints) << "after step " << i + 1;
            EXPECT_EQ (parts.graph.isEnabled(), c.steps[i].repaints) << "after step " << i + 1;
        }
    }
}

TEST (SyncRepaintProxy, NoGraphPaintingFreezesTheProxyButNotTheBase)
{
    auto shared = MySharedData::getInstance();
    // The flag is shared by the whole process, so its former value is kept and put back at the end
    // for the tests that follow.
    const auto was = shared->noGraphPainting.exchange (true);

    juce::Component target;
    SyncRepaintProxy proxy (target);
    SyncRepaintComponent base;
    OnScreen shownTarget (target), shownBase (base);

    EXPECT_EQ (repaintsInOneSecond (proxy, 60.0), 0);
    EXPECT_GT (repaintsInOneSecond (base, 60.0), 0);

    shared->noGraphPainting = false;
    // A new proxy, made once the flag is off; this does not show whether one made earlier would
    // resume.
    SyncRepaintProxy running (target);
    EXPECT_GE (repaintsInOneSecond (running, 144.0), 34);

    target.setEnabled (false);
    // The proxy goes by its target's enabled state, having nothing else to tell it to stop here.
    SyncRepaintProxy disabled (target);
    EXPECT_EQ (repaintsInOneSecond (disabled, 60.0), 0);

    shared->noGraphPainting = was;
}

TEST (AP_Editor, AnIdleOpenEditorCostsNoRepaints)
{
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    ASSERT_NE (processor, nullptr);

    // Handed to the editor by raw pointer; the test reads the count through it only while the
    // editor exists.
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
        // A single paint starts the count of quiet stretches again. The wait ends after 50 tries
        // of 300 ms, 15 seconds, and the check below then decides.
        quiet = panel->paints == before ? quiet + 1 : 0;
    }

    const auto settled = panel->paints;
    runMessageLoopFor (600);
    EXPECT_EQ (panel->paints, settled);

    editor.removeFromDesktop();
}
