// X events that the windowing code's own requests read into Xlib's queue, where its reader of the
// connection does not look until something more arrives on it, reach their window anyway.

#include "support/MessageLoop.h"
#include "support/ThreadWrites.h"

#include <gtest/gtest.h>

// The windowing code's X11 interface comes with Xlib's types (after the test framework, whose
// names they would clash with): the class under test includes nothing but JUCE's GUI module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/windows/StrandedEventsWake.h"

#include <vector>

namespace
{
    constexpr int generousMs = 30000;

    /** An idle window that notes the areas it paints. */
    struct NotingWindow : public juce::Component
    {
        NotingWindow()
        {
            setOpaque (true);
            setBounds (40, 40, 320, 200);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgrey);
            painted.push_back (g.getClipBounds());
        }

        std::vector<juce::Rectangle<int>> painted;
    };

    /** Asks the server for an expose of the whole window and makes a round trip on the windowing
        code's own connection, as its requests do: the expose arrives with the reply and is read
        into Xlib's queue, with nothing left to read on the connection. Returns the events queued.
    */
    int strandAnExpose (juce::Component& window)
    {
        auto* x = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xClearArea (display, (::Window) window.getPeer()->getNativeHandle(), 0, 0, 0, 0, True);
        x->xSync (display, False);
        return x->xEventsQueued (display, QueuedAlready);
    }

    /** Shows the window and waits until it has painted and nothing paints any more. */
    bool showUntilNothingPaints (NotingWindow& window)
    {
        window.addToDesktop (0);
        window.setVisible (true);

        return runMessageLoopUntil ([&]
        {
            window.painted.clear();
            runMessageLoopFor (300);
            return window.isShowing() && window.painted.empty();
        }, generousMs);
    }
}

TEST (StrandedEventsWake, AnExposeLeftInXlibsQueueIsPaintedWithNoFurtherInput)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    NotingWindow window;
    StrandedEventsWake wake (window);
    ASSERT_TRUE (showUntilNothingPaints (window));

    ASSERT_GT (strandAnExpose (window), 0) << "the round trip read the expose into Xlib's queue";

    // Left there, the expose waited for the next event from the server, which an idle window
    // never gets.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! window.painted.empty(); }, generousMs))
        << "the exposed window was not painted";
    EXPECT_GE (wake.getNumWakes(), 1);

    if (! window.painted.empty())
        EXPECT_EQ (window.painted.front(), window.getLocalBounds());
}

// Each refresh posted a message to look at the queue after the refresh's paint: a write into the
// message loop's socket and a turn of the loop 74 times a second, for an idle window whose queue
// is empty. The refresh now only reads the queue's length and posts only when events wait.
TEST (StrandedEventsWake, AnIdleWindowsRefreshesPostNothing)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    NotingWindow window;
    StrandedEventsWake wake (window);
    ASSERT_TRUE (showUntilNothingPaints (window));

    // Counted over refreshes, not over time: a loaded machine has fewer of them, never more work
    // per refresh.
    constexpr int refreshes = 40;
    auto seen = 0;
    const juce::VBlankAttachment counter (&window, [&] { ++seen; });
    const auto writes = ThreadWrites::ofThisThread();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return seen >= refreshes; }, generousMs));
    const auto written = ThreadWrites::ofThisThread() - writes;

    EXPECT_TRUE (window.painted.empty());
    EXPECT_LE (written, (std::uint64_t) refreshes / 10) << "the message thread wrote " << written << " times in "
                                                        << refreshes << " refreshes of an idle window";
}
