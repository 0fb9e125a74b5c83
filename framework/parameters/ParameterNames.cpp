#include "framework/parameters/ParameterNames.h"

#include <array>
#include <cstdint>

juce::SpinLock& ParameterNames::lockFor (const MidiLearner& learner) noexcept
{
    static std::array<juce::SpinLock, 64> locks;
    const auto address = reinterpret_cast<std::uintptr_t> (&learner);
    return locks[(address / alignof (MidiLearner)) % locks.size()];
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
