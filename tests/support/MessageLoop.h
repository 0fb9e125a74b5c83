#pragma once

#include <functional>

/** Runs JUCE's message loop on the test thread (the message thread) until condition() is true or
    timeoutMs has passed; returns the condition's last value. Posted calls, timers and async
    updates run while it waits.
*/
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** A bound on a wait for work the program does meanwhile on its own threads (drawing frames,
    rendering, loading): the given time, ten times it in a sanitized build (ThreadSanitizer,
    AddressSanitizer), which does that work several times slower. The tests' time limits grow by
    the same factor there (tests/CMakeLists.txt).
*/
constexpr int scaledForSanitizers (int milliseconds) noexcept
{
   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    return 10 * milliseconds;
   #else
    return milliseconds;
   #endif
}

/** Runs the message loop for about the given time, handling whatever is posted meanwhile. */
void runMessageLoopFor (int milliseconds);

/** Runs the message loop for about the given time as the program's own loop does: asleep until
    the next message or event arrives, never waking to poll. What a measurement of an idle
    process's CPU needs (runMessageLoopFor wakes every millisecond to look for messages).
*/
void sleepOnMessageLoopFor (int milliseconds);
