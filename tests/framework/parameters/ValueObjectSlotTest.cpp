#include <gtest/gtest.h>

#include "framework/parameters/ValueObjectSlot.h"

TEST (ValueObjectSlot, AReplacedObjectLivesUntilTheSecondRelease)
{
    ParameterValueObject::Ptr first (new ParameterValueObject()), second (new ParameterValueObject());
    ValueObjectSlot slot (first.get());
    EXPECT_EQ (slot.get(), first.get());
    EXPECT_EQ (first->getReferenceCount(), 2);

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
    EXPECT_EQ (vo->getReferenceCount(), 2);
}

TEST (ValueObjectSlot, ClearingDropsTheHeldObject)
{
    ParameterValueObject::Ptr vo (new ParameterValueObject());
    {
        ValueObjectSlot slot (vo.get());
        slot.clear();
        EXPECT_EQ (slot.get(), nullptr);
        EXPECT_EQ (vo->getReferenceCount(), 1);
    }
    EXPECT_EQ (vo->getReferenceCount(), 1);

    ValueObjectSlot empty;
    EXPECT_EQ (empty.get(), nullptr);
    EXPECT_TRUE (empty.replace (vo.get()));
    EXPECT_EQ (empty.get(), vo.get());
}
