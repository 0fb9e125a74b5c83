/*
 * Checks the slot that holds a value object and hands it out as a plain pointer, so a replaced
 * object has to outlive whoever loaded it. replace retires the old object, and repeated calls to
 * releaseRetired, one for each timer tick, first age it and then let it go. A
 * ValueObjectReaders::Span opened before the replacement holds that back until it ends. The tests
 * follow an object's life through its reference count, or through a flag that its destructor sets.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ValueObjectSlot.h"

#include <atomic>
#include <optional>
#include <thread>

TEST (ValueObjectSlot, AReplacedObjectLivesUntilTheSecondRelease)
{
    ParameterValueObject::Ptr first (new ParameterValueObject()), second (new ParameterValueObject());
    ValueObjectSlot slot (first.get());
    EXPECT_EQ (slot.get(), first.get());
    // One reference belongs to the test's own pointer and one to the slot.
    EXPECT_EQ (first->getReferenceCount(), 2);

    // The count of replacements is shared by all slots, so only its difference means anything
    // here.
    const auto before = ValueObjectSlot::getReplacements();
    EXPECT_TRUE (slot.replace (second.get()));
    EXPECT_EQ (slot.get(), second.get());
    EXPECT_EQ (ValueObjectSlot::getReplacements(), before + 1);

    EXPECT_EQ (first->getReferenceCount(), 2);     // retired, still held
    slot.releaseRetired();
    EXPECT_EQ (first->getReferenceCount(), 2);     // ageing, still held
    slot.releaseRetired();
    EXPECT_EQ (first->getReferenceCount(), 1);     // released: only the test holds it
}

TEST (ValueObjectSlot, PuttingTheSameObjectBackIsNoReplacement)
{
    ParameterValueObject::Ptr vo (new ParameterValueObject());
    ValueObjectSlot slot (vo.get());
    const auto before = ValueObjectSlot::getReplacements();

    EXPECT_FALSE (slot.replace (vo.get()));
    EXPECT_EQ (ValueObjectSlot::getReplacements(), before);
    // The slot has neither taken a second reference nor retired the object it still holds.
    EXPECT_EQ (vo->getReferenceCount(), 2);
}

TEST (ValueObjectSlot, ClearingDropsTheHeldObject)
{
    ParameterValueObject::Ptr vo (new ParameterValueObject());
    {
        ValueObjectSlot slot (vo.get());
        slot.clear();
        EXPECT_EQ (slot.get(), nullptr);
        // Unlike replace, clear gives the reference up at once, with no call to releaseRetired.
        EXPECT_EQ (vo->getReferenceCount(), 1);
    }
    // The slot's destructor has nothing left to release: a second release here would take away the
    // test's own reference.
    EXPECT_EQ (vo->getReferenceCount(), 1);

    ValueObjectSlot empty;
    EXPECT_EQ (empty.get(), nullptr);
    EXPECT_TRUE (empty.replace (vo.get()));
    EXPECT_EQ (empty.get(), vo.get());
}

namespace ValueObjectSlotTestFile
{
    /** A value object that says when it is destroyed. */
    struct WatchedValueObject : public ParameterValueObject
    {
        explicit WatchedValueObject (std::atomic<bool>& goneFlag) : gone (goneFlag) {}
        ~WatchedValueObject() override   { gone = true; }

        // Written by the destructor, so the flag must outlive the object. The test below declares
        // it before the slot for that reason.
        std::atomic<bool>& gone;
    };
}

// A host rendering offline hands over blocks of thousands of samples: a block can outlast many
// timer ticks, and the object it loaded must not be freed under it.
TEST (ValueObjectSlot, AReplacedObjectOutlivesEveryBlockThatWasRunningWhenItWasReplaced)
{
    using namespace ValueObjectSlotTestFile;

    for (const bool blockOnAnotherThread : { false, true })
    {
        SCOPED_TRACE (blockOnAnotherThread ? "block on another thread" : "block on this thread");
        std::atomic<bool> gone { false }, blockLoaded { false }, blockMayEnd { false };
        ValueObjectSlot slot (new WatchedValueObject (gone));
        ParameterValueObject* loadedByTheBlock = nullptr;

        auto block = [&]
        {
            // The span is opened before the pointer is loaded. In the other order the object could
            // be replaced and freed between the two steps.
            const ValueObjectReaders::Span span;
            loadedByTheBlock = slot.get();
            // Set after the load, so once the main thread sees it, the block surely holds the old
            // object and loadedByTheBlock can be read.
            blockLoaded = true;

            while (! blockMayEnd)
                std::this_thread::yield();
        };

        std::optional<std::thread> audio;
        // Being optional, the span can be opened in one branch and ended further down, before the
        // scope closes.
        std::optional<ValueObjectReaders::Span> spanHere;

        if (blockOnAnotherThread)
        {
            audio.emplace (block);

            while (! blockLoaded)
                std::this_thread::yield();
        }
        else
        {
            spanHere.emplace();
            loadedByTheBlock = slot.get();
        }

        slot.replace (new ParameterValueObject());

        // Without a span two releases are enough to free the object, so 200 would show at once if
        // the running block were not respected.
        for (int tick = 0; tick < 200; ++tick)
            slot.releaseRetired();

        EXPECT_FALSE (gone.load()) << "freed while a block that loaded it still runs";
        EXPECT_NE (slot.get(), loadedByTheBlock);

        // This must come before the join, since the block's thread spins until it is set.
        blockMayEnd = true;

        if (audio)
            audio->join();

        spanHere.reset();

        // With the block over, a few ticks must be enough. The loop stops as soon as the object is
        // gone.
        for (int tick = 0; tick < 3 && ! gone; ++tick)
            slot.releaseRetired();

        EXPECT_TRUE (gone.load()) << "still held after the block ended";
    }
}
