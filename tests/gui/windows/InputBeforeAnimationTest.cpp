#include "gui/windows/InputBeforeAnimation.h"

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
