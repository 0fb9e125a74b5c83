// The names of the parameters are guarded by a small set of locks shared out by address: objects
// that an allocator places at large power-of-two strides (as the sanitisers' allocators and
// page-sized blocks do) must still fall on many different locks, or every name would wait on one.

#include "framework/parameters/MidiLearner.h"
#include "framework/parameters/ParameterNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

TEST (ParameterNames, ObjectsAtPowerOfTwoStridesSpreadOverManyLocks)
{
    for (const std::size_t stride : { 16u, 64u, 512u, 4096u })
    {
        constexpr int count = 64;
        // aligned_alloc takes only sizes that are whole multiples of the alignment.
        constexpr std::size_t alignment = 4096;
        const auto size = (stride * count + alignment - 1) / alignment * alignment;
        auto* block = static_cast<char*> (std::aligned_alloc (alignment, size));
        ASSERT_NE (block, nullptr);

        // Only the addresses are hashed: nothing is read from them.
        std::set<const juce::SpinLock*> locks;

        for (int i = 0; i < count; ++i)
            locks.insert (&ParameterNames::lockFor (*reinterpret_cast<const MidiLearner*> (block + (std::size_t) i * stride)));

        EXPECT_GE (locks.size(), 24u) << "stride " << stride;
        std::free (block);
    }
}
