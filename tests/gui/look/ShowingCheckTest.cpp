// Views asked at each display refresh whether they are showing: the same answers as JUCE's, no
// question to the X server while a window's state stays as it was, and the repaints stopped by a
// minimised window, a hidden panel or a hidden window and started again when it shows.

#include <gtest/gtest.h>

// Xlib's types come after the test framework, whose names they would clash with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/state/MySharedData.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/look/SyncRepaintProxy.h"
#include "support/MessageLoop.h"

#include <memory>
#include <vector>

namespace
{
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    /** The serial number of the next request on the windowing code's connection to the server. */
    unsigned long nextXRequest()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return NextRequest (display);
    }

    /** A window on the display holding a panel that holds a view. */
    struct Nested
    {
        Nested()
        {
            window.setBounds (60, 60, 240, 160);
            panel.setBounds (10, 10, 200, 120);
            view.setBounds (5, 5, 100, 60);
            panel.addAndMakeVisible (view);
            window.addAndMakeVisible (panel);
        }

        juce::Component window, panel, view;
    };

    /** Sets a window's WM_STATE as a window manager does when it minimises (iconic: the
        window unmapped, then the property) or restores it (mapped, then normal).
    */
    void setWindowManagerState (juce::Component& window, bool minimised)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto handle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto wmState = x->xInternAtom (display, "WM_STATE", False);
        const long state[] = { minimised ? IconicState : NormalState, None };

        if (minimised)
            x->xUnmapWindow (display, handle);
        else
            x->xMapWindow (display, handle);

        x->xChangeProperty (display, handle, wmState, wmState, 32, PropModeReplace, (const unsigned char*) state, 2);
        x->xFlush (display);
    }

    /** A view that always has a new frame, counting the repaints its refreshes ask for. */
    struct CountingView : public SyncRepaintComponent
    {
        juce::Rectangle<int> takeChangedArea() override
        {
            ++repaintsAsked;
            return getLocalBounds();
        }

        int repaintsAsked = 0;
    };
}

TEST (ShowingCheck, AnswersAsJuceDoesForEveryVisibilityOfTheViewAndItsParents)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    struct Case { const char* name; bool onDesktop, windowVisible, panelVisible, viewVisible, showing; };

    const Case cases[] = {
        { "all visible",            true,  true,  true,  true,  true  },
        { "view hidden",            true,  true,  true,  false, false },
        { "panel hidden",           true,  true,  false, true,  false },
        { "window hidden",          true,  false, true,  true,  false },
        { "window not on desktop",  false, true,  true,  true,  false },
    };

    for (const auto& c : cases)
    {
        Nested nested;

        if (c.onDesktop)
            nested.window.addToDesktop (0);

        nested.window.setVisible (c.windowVisible);
        nested.panel.setVisible (c.panelVisible);
        nested.view.setVisible (c.viewVisible);

        EXPECT_EQ (nested.view.isShowing(), c.showing) << c.name;
        EXPECT_EQ (ShowingCheck::isShowing (nested.view), c.showing) << c.name;
        EXPECT_EQ (ShowingCheck::isShowing (nested.panel), c.showing || ! c.viewVisible) << c.name;

        // A window taken off the desktop stops showing at once, whatever was asked before.
        if (c.onDesktop)
        {
            nested.window.removeFromDesktop();
            EXPECT_FALSE (ShowingCheck::isShowing (nested.view)) << c.name;
        }
    }
}

TEST (ShowingCheck, ManyViewsOfOneWindowCostOneServerRequestPerRefresh)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    constexpr int viewsPerKind = 12, refreshes = 20;
    auto shared = MySharedData::getInstance();
    const auto noGraphPaintingWas = shared->noGraphPainting.exchange (false);

    juce::Component window;
    window.setBounds (80, 80, 400, 300);
    std::vector<std::unique_ptr<SyncRepaintComponent>> graphs;
    std::vector<std::unique_ptr<juce::Component>> targets;
    std::vector<std::unique_ptr<SyncRepaintProxy>> proxies;

    for (int i = 0; i < viewsPerKind; ++i)
    {
        graphs.push_back (std::make_unique<SyncRepaintComponent>());
        graphs.back()->setBounds (i * 30, 0, 30, 100);
        window.addAndMakeVisible (*graphs.back());

        targets.push_back (std::make_unique<juce::Component>());
        targets.back()->setBounds (i * 30, 150, 30, 100);
        window.addAndMakeVisible (*targets.back());
        proxies.push_back (std::make_unique<SyncRepaintProxy> (*targets.back()));
    }

    window.addToDesktop (0);
    window.setVisible (true);

    // Each refresh finds every view due (40 repaints a second at most: these come at 33 Hz).
    auto repaints = 0;
    auto now = 1000.0;
    const auto before = nextXRequest();

    for (int r = 0; r < refreshes; ++r, now += 0.03)
    {
        for (auto& g : graphs)
            repaints += g->onVBlank (now) ? 1 : 0;

        for (auto& p : proxies)
            repaints += p->onVBlank (now) ? 1 : 0;
    }

    const auto requests = (long) (nextXRequest() - before);
    EXPECT_EQ (repaints, 2 * viewsPerKind * refreshes);

    // One per refresh, with room for a thread held off the processor in the middle of one (the
    // answer is kept for a few milliseconds); one per view would be 24 a refresh.
    EXPECT_LE (requests, 3 * refreshes);

    // JUCE's own question, asked of each view, goes to the server each time.
    const auto beforeJuce = nextXRequest();

    for (auto& g : graphs)
        EXPECT_TRUE (g->isShowing());

    EXPECT_GE ((long) (nextXRequest() - beforeJuce), (long) viewsPerKind);

    for (auto& p : proxies)
        p.reset();

    window.removeFromDesktop();
    shared->noGraphPainting = noGraphPaintingWas;
}

TEST (ShowingCheck, AWindowWhoseStateStaysAsItWasIsNotAskedAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    constexpr int views = 12, refreshes = 20;
    juce::Component window;
    window.setBounds (80, 80, 400, 300);
    std::vector<std::unique_ptr<SyncRepaintComponent>> graphs;

    for (int i = 0; i < views; ++i)
    {
        graphs.push_back (std::make_unique<SyncRepaintComponent>());
        graphs.back()->setBounds (i * 30, 0, 30, 100);
        window.addAndMakeVisible (*graphs.back());
    }

    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (ShowingCheck::isShowing (window));

    // The refreshes of a window that nobody minimises or restores: apart from what the first
    // ones may still ask, no question to the server (one a refresh would be 20).
    auto repaints = 0;
    auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto before = nextXRequest();

    for (int r = 0; r < refreshes; ++r, now += 0.03)
        for (auto& g : graphs)
            repaints += g->onVBlank (now) ? 1 : 0;

    EXPECT_EQ (repaints, views * refreshes);
    EXPECT_LE ((long) (nextXRequest() - before), 2L);
    window.removeFromDesktop();
}

TEST (ShowingCheck, MinimisingOrHidingStopsTheRepaintsAndShowingAgainStartsThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    // Bounds on waits for the display's refresh and the server's reports.
    constexpr int generousMs = scaledForSanitizers (10000);

    struct Case { const char* name; std::function<void (Nested&, CountingView&, bool)> leave; };

    const Case cases[] = {
        { "window minimised", [] (Nested& n, CountingView&, bool away) { setWindowManagerState (n.window, away); } },
        { "panel hidden",     [] (Nested& n, CountingView&, bool away) { n.panel.setVisible (! away); } },
        { "view hidden",      [] (Nested&, CountingView& v, bool away) { v.setVisible (! away); } },
        { "window hidden",    [] (Nested& n, CountingView&, bool away) { n.window.setVisible (! away); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Nested nested;
        CountingView counted;
        counted.setBounds (20, 60, 80, 40);
        nested.panel.addAndMakeVisible (counted);
        nested.window.addToDesktop (0);
        nested.window.setVisible (true);

        // Showing: the display refresh repaints the view (twice, so every answer kept so far was
        // kept while it showed).
        ASSERT_TRUE (runMessageLoopUntil ([&] { return counted.repaintsAsked > 2; }, generousMs));

        c.leave (nested, counted, true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! ShowingCheck::isShowing (counted); }, generousMs));
        EXPECT_FALSE (counted.isShowing());

        // Gone: no refresh asks a repaint, however long.
        counted.repaintsAsked = 0;
        runMessageLoopFor (500);
        EXPECT_EQ (counted.repaintsAsked, 0);
        EXPECT_FALSE (counted.onVBlank (TW_VBlankAttachment::now()));   // a repaint is long due

        // Back: the refreshes repaint it again.
        c.leave (nested, counted, false);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counted.repaintsAsked > 2; }, generousMs));
        EXPECT_TRUE (counted.isShowing());

        nested.window.removeFromDesktop();
    }
}

// A plug-in's library stays loaded after its last instance goes, and the next instance starts JUCE
// afresh: the check's connection to the server ends with JUCE (while the windowing code's library
// is there to close it), and the next JUCE's windows are watched on a new one.
TEST (ShowingCheck, ItsConnectionEndsWithJuceAndTheNextJucesWindowsAreWatchedAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    constexpr int generousMs = scaledForSanitizers (10000);

    {
        Nested nested;
        nested.window.addToDesktop (0);
        nested.window.setVisible (true);
        ASSERT_TRUE (ShowingCheck::isShowing (nested.view));
        EXPECT_TRUE (ShowingCheck::hasReportConnection());
    }

    juce::shutdownJuce_GUI();       // the test runner's own initialiser is the only other one
    EXPECT_FALSE (ShowingCheck::hasReportConnection());
    juce::initialiseJuce_GUI();

    Nested nested;
    nested.window.addToDesktop (0);
    nested.window.setVisible (true);
    ASSERT_TRUE (ShowingCheck::isShowing (nested.view));
    EXPECT_TRUE (ShowingCheck::hasReportConnection());

    // Minimised and restored: seen at once, over and over, with no question asked meanwhile.
    auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

    for (const auto minimised : { true, false, true, false })
    {
        setWindowManagerState (nested.window, minimised);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ShowingCheck::isShowing (nested.view, now += 0.02) != minimised; }, generousMs))
            << (minimised ? "minimised" : "restored");
    }
}
