#include "support/AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>

// The test executable interposes the C allocator, so every heap allocation is seen: operator new,
// juce::HeapBlock, AudioBuffer and anything else that ends in malloc. A ThreadSanitizer or
// AddressSanitizer build keeps the sanitizer's own allocator (it allocates while starting up, and
// tracks every block): there, nothing is counted.
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define MORVEL_COUNT_ALLOCATIONS 0
#else
 #define MORVEL_COUNT_ALLOCATIONS 1
#endif

namespace
{
    thread_local bool countingOnThisThread = false;
    thread_local std::size_t allocationsOnThisThread = 0;

    [[maybe_unused]] inline void noteAllocation() noexcept
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;
    }
}

#if MORVEL_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)                          { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)            { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size)                { noteAllocation(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size)      { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();

        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}
#endif

//==============================================================================
AllocationCounter::AllocationCounter() noexcept
    : startCount (allocationsOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

AllocationCounter::~AllocationCounter() noexcept
{
    countingOnThisThread = wasCounting;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocationsOnThisThread - startCount;
}

bool AllocationCounter::isCounting() noexcept
{
    return MORVEL_COUNT_ALLOCATIONS != 0;
}
