#include "gui/windows/InputBeforeAnimation.h"

#include "gui/look/PollTimer.h"
#include "support/FakeInput.h"
#include "support/MessageLoop.h"
#include "support/ThreadWrites.h"

#include <gtest/gtest.h>

#include <string>

// An animation's frames over a run of refreshes: 'p' a press came since the last refresh, 'e'
// other events were handed over at it, '.' nothing; each frame left for the input is an 'H'.
// A moving mouse (events at every refresh) never holds two refreshes in a row; a press holds up
// to two, even right after a refresh that events held.
TEST (InputBeforeAnimation, InputHoldsAFrameForARefreshOrTwoAtMost)
{
    struct Case { const char* refreshes; const char* held; };
    const Case cases[] = {
        { "....", "...." },
        { "e.e.", "H.H." },
        { "eeeeee", "H.H.H." },   // a moving mouse: every other refresh still shows a frame
        { "p...", "H..." },
        { "pp..", "HH.." },
        { "pppp", "HH.H" },       // clicking on and on: the animation still moves
        { "ep..", "HH.." },       // a press right after an event's hold
        { "epp.", "HH.." },
        { "pe..", "H..." },       // events right after a press's hold: the frame goes out
    };

    for (const auto& c : cases)
    {
        std::string held;
        int inARow = 0;

        for (const auto* r = c.refreshes; *r != 0; ++r)
        {
            const auto h = InputBeforeAnimation::holds (*r == 'p', *r == 'e', inARow);
            inARow = h ? inARow + 1 : 0;
            held += h ? 'H' : '.';
        }

        EXPECT_EQ (held, c.held) << c.refreshes;
    }
}

// An animation hears the presses in the program's windows without the desktop's pointer poll: a
// global mouse listener makes the desktop ask the display where the pointer is every 100 ms (a
// wake of the message thread and a round trip each), in an editor that nothing moves. Counted as
// the message thread's writes (its requests to the display) per refresh of an idle window that an
// animation's press count watches, as in an editor (whose refresh drives the shared tick).
TEST (InputBeforeAnimation, PressesInTheWindowsCountWithNoPointerPollWhileIdle)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    juce::Component window;
    window.setOpaque (true);
    window.setBounds (40, 40, 320, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    const PollTimer::RefreshDrive drive (window);
    input.moveTo (window.getScreenBounds().getCentre());

    InputBeforeAnimation animation;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }, 30000));
    runMessageLoopFor (300);
    EXPECT_FALSE (animation.holdsFrame (false)) << "no press yet";

    auto refreshes = 0;
    const juce::VBlankAttachment counter (&window, [&] { ++refreshes; });
    const auto writes = ThreadWrites::ofThisThread();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return refreshes >= 200; }, 60000));
    const auto perRefresh = (double) (ThreadWrites::ofThisThread() - writes) / refreshes;
    EXPECT_LT (perRefresh, 0.02) << "requests to the display per refresh while nothing moves";

    input.click (window.getScreenBounds().getCentre());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return animation.holdsFrame (false); }, 30000))
        << "a click in the window holds the animation's next frame";
}
