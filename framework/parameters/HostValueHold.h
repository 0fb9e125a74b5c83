#pragma once

#include <atomic>

class MidiParam;

/** Host parameters whose value changes the host is not told of for a while.

    An effect slot's host parameters take a state's values while they still stand for what the
    slot held before (the empty slot's plain range, another effect's scale); the effect the state
    puts into the slot is built afterwards, on the message thread. A value announced through the
    old scale reaches the host as a proportion that the host sends back later, once the parameter
    stands for the new effect, where it would move the effect's value somewhere else. The owner
    holds such parameters before the state's values are applied, and releases them once they
    stand for their effect, telling the host their value then.

    Threads: any, the audio thread included (isHeld is asked before every announcement): no
    locks, no allocation. A full table holds nothing more: those parameters announce as usual.
*/
class HostValueHold
{
public:
    /** Announcements of p's value changes stop until release. */
    static void hold (const MidiParam& p) noexcept
    {
        if (isHeld (p))
            return;

        for (auto& entry : held)
        {
            const MidiParam* expected = nullptr;

            if (entry.compare_exchange_strong (expected, &p))
            {
                numHeld.fetch_add (1);
                return;
            }
        }
    }

    /** Announcements of p's value changes go on; true when p was held. */
    static bool release (const MidiParam& p) noexcept
    {
        if (numHeld.load() == 0)
            return false;

        auto wasHeld = false;

        for (auto& entry : held)
        {
            const MidiParam* expected = &p;

            if (entry.compare_exchange_strong (expected, nullptr))
            {
                numHeld.fetch_sub (1);
                wasHeld = true;
            }
        }

        return wasHeld;
    }

    static bool isHeld (const MidiParam& p) noexcept
    {
        if (numHeld.load() == 0)
            return false;

        for (const auto& entry : held)
            if (entry.load() == &p)
                return true;

        return false;
    }

private:
    static constexpr int capacity = 256;

    static inline std::atomic<const MidiParam*> held[capacity] {};
    static inline std::atomic<int> numHeld { 0 };
};
