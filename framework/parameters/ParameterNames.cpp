#include "framework/parameters/ParameterNames.h"

#include <array>
#include <cstdint>

juce::SpinLock& ParameterNames::lockFor (const MidiLearner& learner) noexcept
{
    static std::array<juce::SpinLock, 64> locks;
    static_assert (std::tuple_size_v<decltype (locks)> == 64);

    // Every bit of the address mixed into every other (a 64-bit hash finaliser) and six taken:
    // objects an allocator places at large power-of-two strides still spread over all the locks.
    auto z = (std::uint64_t) reinterpret_cast<std::uintptr_t> (&learner);
    z = (z ^ (z >> 33)) * 0xff51afd7ed558ccdull;
    z = (z ^ (z >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return locks[(size_t) ((z ^ (z >> 33)) & 63u)];
}

juce::String ParameterNames::getParamName (const MidiLearner& learner)
{
    const juce::SpinLock::ScopedLockType sl (lockFor (learner));
    return learner.paramName;
}

juce::String ParameterNames::getDisplayName (const MidiLearner& learner)
{
    const juce::SpinLock::ScopedLockType sl (lockFor (learner));
    return learner.displayName;
}

juce::Identifier ParameterNames::getIdentifier (const MidiLearner& learner)
{
    const juce::SpinLock::ScopedLockType sl (lockFor (learner));
    return learner.identifier;
}

void ParameterNames::setDisplayName (MidiLearner& learner, const juce::String& name)
{
    auto replaced = name;
    const juce::SpinLock::ScopedLockType sl (lockFor (learner));
    learner.displayName.swapWith (replaced);
}

void ParameterNames::setIdentifier (MidiLearner& learner, const juce::Identifier& identifier)
{
    auto replaced = identifier;
    const juce::SpinLock::ScopedLockType sl (lockFor (learner));
    std::swap (learner.identifier, replaced);
}
