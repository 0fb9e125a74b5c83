#pragma once

#include <cstddef>

/** Counts the heap allocations made on the calling thread while it is alive.

    The test executable interposes the C allocator (malloc, calloc, realloc and the aligned forms,
    which operator new, HeapBlock and AudioBuffer all end in); while a counter exists on a thread,
    every allocation that thread makes is counted. Use it around the steady-state audio-thread calls that
    must not allocate:

        AllocationCounter allocations;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0u);
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** The number of allocations made on this thread since the counter was created. */
    std::size_t count() const noexcept;

    /** False in a sanitizer build, where allocations are not counted (count() stays 0). */
    static bool isCounting() noexcept;

private:
    std::size_t startCount;
    bool wasCounting;
};
