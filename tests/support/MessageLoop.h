#pragma once

#include <functional>

/** Runs JUCE's message loop on the test thread (the message thread) until condition() is true or
    timeoutMs has passed; returns the condition's last value. Posted calls, timers and async
    updates run while it waits.
*/
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for about the given time, handling whatever is posted meanwhile. */
void runMessageLoopFor (int milliseconds);
