#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

/** A small trivially copyable value that one thread writes and any thread reads whole.

    Writers never wait: a write that finds another write in progress is skipped and reported as
    such (tryWrite returns false). Readers never block a writer; a read that overlaps a write is
    retried, so every read returns a value that some write stored completely.

    The value is kept in atomic words, so the concurrent copies are well defined and free of data
    races. The words are stored with release and loaded with acquire ordering (plain moves on x86)
    instead of separate fences: the odd sequence number is then visible before any new word, and
    the reader's second look at the sequence cannot move before its word loads. Thread checkers
    understand this form; they do not model fences. Meant for transport positions and similar
    records of a few hundred bytes.
*/
template <typename Value>
class SeqLockValue
{
    static_assert (std::is_trivially_copyable_v<Value>, "SeqLockValue holds trivially copyable values only");

public:
    explicit SeqLockValue (const Value& initial = {})  { storeWords (initial); }

    /** Stores a new value unless another write is in progress. Never waits. */
    bool tryWrite (const Value& newValue) noexcept
    {
        auto expected = sequence.load (std::memory_order_relaxed);

        if ((expected & 1u) != 0
            || ! sequence.compare_exchange_strong (expected, expected + 1, std::memory_order_acquire))
            return false;

        storeWords (newValue);
        sequence.store (expected + 2, std::memory_order_release);
        return true;
    }

    /** A consistent copy of the last complete write. */
    Value read() const noexcept
    {
        for (;;)
        {
            if (auto copy = tryRead())
                return *copy;

            std::this_thread::yield();
        }
    }

    /** A consistent copy of the first sizeof (Part) bytes of the last complete write (the first
        member of a standard-layout value), loading only the words that hold them: a reader of a
        small leading part of a large value copies that part alone.
    */
    template <typename Part>
    Part readLeading() const noexcept
    {
        static_assert (std::is_trivially_copyable_v<Part> && sizeof (Part) <= sizeof (Value),
                       "a leading part is a trivially copyable prefix of the value");
        constexpr auto partWords = (sizeof (Part) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                std::array<std::uint64_t, partWords> raw;

                for (size_t i = 0; i < partWords; ++i)
                    raw[i] = words[i].load (std::memory_order_acquire);

                if (sequence.load (std::memory_order_relaxed) == before)
                {
                    Part part;
                    std::memcpy (static_cast<void*> (&part), raw.data(), sizeof (Part));
                    return part;
                }
            }

            std::this_thread::yield();
        }
    }

    /** A consistent copy of the last complete write, or nothing when a write is in progress or
        overlaps the read. Never waits: a real-time reader tries again later.
    */
    std::optional<Value> tryRead() const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            return std::nullopt;

        auto copy = loadWords();

        if (sequence.load (std::memory_order_relaxed) != before)
            return std::nullopt;

        return copy;
    }

private:
    static constexpr size_t numWords = (sizeof (Value) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

    void storeWords (const Value& value) noexcept
    {
        std::array<std::uint64_t, numWords> raw {};
        std::memcpy (raw.data(), &value, sizeof (Value));

        for (size_t i = 0; i < numWords; ++i)
            words[i].store (raw[i], std::memory_order_release);
    }

    Value loadWords() const noexcept
    {
        std::array<std::uint64_t, numWords> raw {};

        for (size_t i = 0; i < numWords; ++i)
            raw[i] = words[i].load (std::memory_order_acquire);

        Value value;
        std::memcpy (static_cast<void*> (&value), raw.data(), sizeof (Value));
        return value;
    }

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint64_t>, numWords> words {};
};
