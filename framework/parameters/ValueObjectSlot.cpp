#include "framework/parameters/ValueObjectSlot.h"

#include <utility>

ValueObjectSlot::ValueObjectSlot (ParameterValueObject* initial)
    : owned (initial),
      current (initial)
{
}

ValueObjectSlot::~ValueObjectSlot()
{
    clear();
}

bool ValueObjectSlot::replace (ParameterValueObject* newObject)
{
    if (newObject == get())
        return false;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        auto old = std::exchange (owned, ParameterValueObject::Ptr (newObject));
        current = newObject;

        if (old != nullptr)
            retired.add (old);
    }

    replacements.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

void ValueObjectSlot::releaseRetired()
{
    juce::ReferenceCountedArray<ParameterValueObject> toRelease;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        toRelease.swapWith (ageing);
        ageing.swapWith (retired);
    }
}

void ValueObjectSlot::clear()
{
    current = nullptr;
    owned = nullptr;
}
