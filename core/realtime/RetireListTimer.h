#pragma once

/** Every RetireList of the process is emptied by one shared message-thread timer (a list lives
    in every filter of every voice, and JUCE's timer thread wakes for each timer callback it hands
    over), every 100 ms while any list lives. This counts its callbacks, for checks.
*/
namespace RetireListTimer
{
    /** How many times the shared timer has emptied the process's retire lists so far. */
    int getNumCallbacks() noexcept;
}
