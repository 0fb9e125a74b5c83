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

        // Counted before the old object retires, so a block that begins after the retirement has
        // been seen by releaseRetired also sees the count, and looks its pointers up again.
        replacements.fetch_add (1, std::memory_order_acq_rel);

        if (old != nullptr)
            retired.add (old);
    }

    return true;
}

void ValueObjectSlot::releaseRetired()
{
    // Two steps, each only once the blocks of the epoch before have ended: with no block running,
    // what aged since the last call is released now, as it always was on the second call.
    ValueObjectReaders::advance();
    ValueObjectReaders::advance();

    juce::ReferenceCountedArray<ParameterValueObject> toRelease;
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (! ageing.isEmpty() && ! ValueObjectReaders::hasPassed (ageingSince))
            return;

        toRelease.swapWith (ageing);
        ageing.swapWith (retired);
        ageingSince = ValueObjectReaders::getEpoch();
    }
}

void ValueObjectSlot::clear()
{
    current = nullptr;
    owned = nullptr;
}
