#pragma once

#include "framework/parameters/ParameterValueObject.h"
#include "framework/parameters/ValueObjectReaders.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Where a parameter keeps the shared value object it shows: the owning reference, and a plain
    pointer any thread may load.

    A replaced object is never released where it is replaced, as another thread may be using it at
    that moment: it retires, and is released by a later call of releaseRetired (the parameters'
    message-thread timer calls it on every tick), not before its second one, and not before every
    audio block that was running when it retired has ended (`ValueObjectReaders`), however long
    that block takes. Every replacement, on any parameter, raises one process-wide count after the
    new pointer is visible and before the old one retires: a reader that keeps value-object
    pointers from block to block looks them up again when the count has moved.

    Threads: get and getReplacements on any thread; replace on the message thread or a loading
    thread (one at a time); releaseRetired and clear on the message thread. The lock taken inside
    is never taken by the audio thread.
*/
class ValueObjectSlot
{
public:
    /** Owns initial (may be null) without counting a replacement. */
    explicit ValueObjectSlot (ParameterValueObject* initial = nullptr);
    ~ValueObjectSlot();

    ParameterValueObject* get() const noexcept                 { return current.load(); }

    /** Puts newObject in place unless it is there already, retiring the one it replaces.
        Returns whether it replaced it.
    */
    bool replace (ParameterValueObject* newObject);

    /** Releases the objects retired at least two calls ago that no audio block can reach any more. */
    void releaseRetired();

    /** Releases the owned object now (the owner is going and nobody reads it any more). */
    void clear();

    /** The count of replacements on any parameter, raised after each new pointer is visible. */
    static std::uint64_t getReplacements() noexcept            { return replacements.load (std::memory_order_acquire); }

private:
    ParameterValueObject::Ptr owned;                            // the owning reference, under lock
    std::atomic<ParameterValueObject*> current { nullptr };
    juce::SpinLock lock;
    juce::ReferenceCountedArray<ParameterValueObject> retired, ageing;
    std::uint64_t ageingSince = 0;                              // the readers' epoch when ageing filled

    static inline std::atomic<std::uint64_t> replacements { 0 };

    JUCE_DECLARE_NON_COPYABLE (ValueObjectSlot)
};
