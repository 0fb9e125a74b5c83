#pragma once

#include <cstdint>

/** The "something pending" flag of the parameters' process-wide message-thread timer.

    The timer brings every registered MidiLearner up to date on the message thread (learn events,
    change messages, state trees, host gestures, replaced objects to free). A process holds
    thousands of learners, so the timer walks them only at a turn after something asked for it:
    whatever leaves work for that walk, on any thread, calls request() after leaving it. A walk
    that leaves work behind (an object that must age through another turn) asks again.

    Threads: request() from any thread, the audio thread included: one atomic store, never
    allocates, locks or posts. The rest is for the timer on the message thread, and for tests.
*/
struct ParameterSyncRequest
{
    /** Any thread, real-time safe: the timer walks the learners at its next turn. */
    static void request() noexcept;

    /** Message thread (the timer): takes the request; true when one was made since the last take. */
    static bool take() noexcept;

    /** How many learners the timer has visited since the process started (for tests). */
    static std::uint64_t getNumVisits() noexcept;

    /** How many turns the timer has made since the process started (for tests). */
    static std::uint64_t getNumTurns() noexcept;
};
