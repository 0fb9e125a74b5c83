#pragma once

#include <atomic>
#include <cstdint>

/** Tells when no audio block that may still hold a replaced value object is running.

    The audio thread keeps value-object pointers for a whole block (a block may be long: a host
    rendering offline hands over thousands of samples at once), so a replaced object may be freed
    only once every block that could have loaded it has ended, however long that takes; a delay
    in timer ticks is no such proof.

    Each block is a read span, counted on one of two counters chosen by the parity of the epoch
    when it begins. The epoch moves on only when the counter of the epoch before the current one
    has drained. An object retired while the epoch was E is out of every reader's reach once the
    epoch has reached E + 2: by then each span that began before the retirement has ended, and a
    span that took its counter late loads its pointers after the retirement, so it finds the new
    object.

    Threads: Span on any thread, without locks or allocation (nested spans on one thread are fine);
    advance on the message thread.
*/
class ValueObjectReaders
{
public:
    /** A block's read span: value-object pointers loaded while it lives stay valid until it ends. */
    class Span
    {
    public:
        Span() noexcept : parity (static_cast<int> (epoch.load() & 1u))     { readers[parity].fetch_add (1); }
        ~Span() noexcept                                                    { readers[parity].fetch_sub (1); }

        Span (const Span&) = delete;
        Span& operator= (const Span&) = delete;

    private:
        int parity;
    };

    static std::uint64_t getEpoch() noexcept                               { return epoch.load(); }

    /** Moves the epoch on by one if no span of the epoch before the current one is still open. */
    static void advance() noexcept
    {
        auto current = epoch.load();

        if (readers[(current + 1) & 1u].load() == 0)
            epoch.compare_exchange_strong (current, current + 1);
    }

    /** Whether an object retired while the epoch was retiredAt is out of every span's reach. */
    static bool hasPassed (std::uint64_t retiredAt) noexcept               { return epoch.load() >= retiredAt + 2; }

private:
    static inline std::atomic<std::uint64_t> epoch { 0 };
    static inline std::atomic<int> readers[2] {};
};
