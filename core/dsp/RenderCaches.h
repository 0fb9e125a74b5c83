#pragma once

#include <atomic>

/** The one switch over every result the render keeps from block to block (a held note's frame
    pairs and runs, its taps, its converted values and ratios) and over the work it leaves undone
    because nothing reads it (a voice's LFO linked to nothing, on a voice not shown). With the
    caches off every kept result is worked out again at each use and everything is rendered: the
    plain render, which must give the same samples bit for bit. Reference renders run both ways; benchmarks use the plain render as their baseline.

    Process-wide. Any thread may read or flip it; a render in progress may see the change from its
    next use of a cache on, which is harmless, as both ways give the same samples.
*/
class RenderCaches
{
public:
    static bool areEnabled() noexcept               { return enabledFlag().load (std::memory_order_relaxed); }
    static void setEnabled (bool shouldBeEnabled) noexcept { enabledFlag().store (shouldBeEnabled, std::memory_order_relaxed); }

    /** Sets the switch for a scope and puts the old setting back after it (tests, benchmarks). */
    class ScopedSetting
    {
    public:
        explicit ScopedSetting (bool enabled) noexcept : previous (areEnabled())   { setEnabled (enabled); }
        ~ScopedSetting()                                                           { setEnabled (previous); }

        ScopedSetting (const ScopedSetting&) = delete;
        ScopedSetting& operator= (const ScopedSetting&) = delete;

    private:
        bool previous;
    };

private:
    static std::atomic<bool>& enabledFlag() noexcept
    {
        static std::atomic<bool> flag { true };
        return flag;
    }
};
