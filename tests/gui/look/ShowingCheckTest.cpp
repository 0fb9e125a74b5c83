// Views asked at each display refresh whether they are showing: the same answers as JUCE's, and one
// question to the X server per window and refresh, not one per view.

#include <gtest/gtest.h>

// Xlib's types come after the test framework, whose names they would clash with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/state/MySharedData.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/SyncRepaintComponent.h"
#include "gui/look/SyncRepaintProxy.h"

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
