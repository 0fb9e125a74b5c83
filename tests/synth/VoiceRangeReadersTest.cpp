#include "framework/parameters/ValueObjectSlot.h"
#include "synth/VoiceRangeReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The block's plain values that every voice of a block plays where its own modulation leaves a
// value alone: read when the block opens, for the voices whose value objects are the block's.

namespace
{
    constexpr int numValues = 3;

    struct Values
    {
        Values()
        {
            for (int p = 0; p < numValues; ++p)
            {
                objects[(size_t) p] = new ParameterValueObject();
                objects[(size_t) p]->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 10.0f }; });
                pointers[(size_t) p] = objects[(size_t) p].get();
            }
        }

        void set (int p, float proportion)      { objects[(size_t) p]->storeNormalisedValue (proportion); }

        std::array<ParameterValueObject::Ptr, numValues> objects;
        std::array<ParameterValueObject*, numValues> pointers {};
    };

    /** The block plains of one block the readers open over values: through the keyed open when
        objectsVersion is given (-1 for any of them where none is).
    */
    std::array<float, numValues> blockPlains (VoiceRangeReaders<numValues>& readers, Values& values, std::uint64_t wholeNumbers,
                                              std::optional<std::uint64_t> objectsVersion = std::nullopt)
    {
        const auto objectOf = [&] (int p) { return static_cast<const ParameterValueObject*> (values.pointers[(size_t) p]); };
        std::optional<typename VoiceRangeReaders<numValues>::ScopedBlock> block;

        if (objectsVersion.has_value())
            block.emplace (readers, objectOf, wholeNumbers, *objectsVersion);
        else
            block.emplace (readers, objectOf, wholeNumbers);

        const auto* plains = readers.blockPlainsFor (values.pointers);
        std::array<float, numValues> out {};

        if (plains == nullptr)
            out.fill (-1.0f);
        else
            std::copy_n (plains, numValues, out.begin());

        return out;
    }
}

TEST (VoiceRangeReaders, BlockPlainsFollowEveryValueBlockByBlockRoundingWholeNumbers)
{
    VoiceRangeReaders<numValues> readers;
    Values values;

    for (int p = 0; p < numValues; ++p)
        values.set (p, 0.13f);

    constexpr std::uint64_t secondIsWhole = 0b010;
    const auto plain = [] (float proportion) { return juce::NormalisableRange<float> (0.0f, 10.0f).convertFrom0to1 (proportion); };

    EXPECT_EQ (blockPlains (readers, values, secondIsWhole),
               (std::array<float, numValues> { plain (0.13f), std::round (plain (0.13f)), plain (0.13f) }));

    // Each value moves alone: the next block plays it.
    for (int p = 0; p < numValues; ++p)
    {
        values.set (p, 0.77f);
        const auto out = blockPlains (readers, values, secondIsWhole);
        const auto expected = p == 1 ? std::round (plain (0.77f)) : plain (0.77f);
        EXPECT_EQ (out[(size_t) p], expected) << p;
    }

    // The ranges move: so does the value.
    values.objects[2]->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 20.0f }; });
    EXPECT_EQ (blockPlains (readers, values, secondIsWhole)[2], juce::NormalisableRange<float> (0.0f, 20.0f).convertFrom0to1 (0.77f));

    // Without the bit, a value is played unrounded.
    EXPECT_EQ (blockPlains (readers, values, 0)[1], plain (0.77f));

    // Another object at the same proportion, with other ranges: its own value.
    ParameterValueObject::Ptr replacement = new ParameterValueObject();
    replacement->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 40.0f }; });
    replacement->storeNormalisedValue (0.77f);
    values.objects[0] = replacement;
    values.pointers[0] = replacement.get();
    EXPECT_EQ (blockPlains (readers, values, 0)[0], juce::NormalisableRange<float> (0.0f, 40.0f).convertFrom0to1 (0.77f));
}

TEST (VoiceRangeReaders, AVoiceWithAnotherValueObjectOrOutsideABlockGetsNoBlockPlains)
{
    VoiceRangeReaders<numValues> readers;
    Values values;
    EXPECT_EQ (readers.blockPlainsFor (values.pointers), nullptr) << "closed";

    const typename VoiceRangeReaders<numValues>::ScopedBlock block (readers, [&] (int p)
    {
        return static_cast<const ParameterValueObject*> (values.pointers[(size_t) p]);
    });

    EXPECT_NE (readers.blockPlainsFor (values.pointers), nullptr);

    for (int p = 0; p < numValues; ++p)
    {
        // The voice already holds the replacement of value p; the block read the one before.
        auto voiceObjects = values.pointers;
        ParameterValueObject::Ptr replacement = new ParameterValueObject();
        voiceObjects[(size_t) p] = replacement.get();
        EXPECT_EQ (readers.blockPlainsFor (voiceObjects), nullptr) << p;
    }
}

TEST (VoiceRangeReaders, AnObjectMadeWhereAReplacedOneWasIsReadAfterTheReplacement)
{
    // An object freed and another made at its address, at the same proportion and after as many
    // range edits: only the count of replaced value objects tells the two apart.
    VoiceRangeReaders<1> readers;
    std::optional<ParameterValueObject> storage;

    const auto make = [&storage] (float top)
    {
        storage.emplace();
        storage->editRanges ([top] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, top }; });
        storage->storeNormalisedValue (0.5f);
        return std::array<ParameterValueObject*, 1> { &*storage };
    };

    const auto blockPlain = [&readers] (const std::array<ParameterValueObject*, 1>& pointers)
    {
        const VoiceRangeReaders<1>::ScopedBlock block (readers, [&] (int) { return static_cast<const ParameterValueObject*> (pointers[0]); });
        const auto* plains = readers.blockPlainsFor (pointers);
        return plains != nullptr ? plains[0] : -1.0f;
    };

    const auto first = make (10.0f);
    const auto generation = first[0]->getRangesGeneration();
    EXPECT_EQ (blockPlain (first), 5.0f);
    EXPECT_EQ (blockPlain (first), 5.0f) << "a held block";

    storage.reset();
    const auto second = make (20.0f);
    ASSERT_EQ (second, first);
    ASSERT_EQ (second[0]->getRangesGeneration(), generation);

    // A parameter puts its new object in place, which raises the count.
    ParameterValueObject::Ptr before (new ParameterValueObject()), after (new ParameterValueObject());
    ValueObjectSlot slot (before.get());
    ASSERT_TRUE (slot.replace (after.get()));

    EXPECT_EQ (blockPlain (second), 10.0f);
}

// A voice that renders block after block with the same value objects keeps its comparison of them
// with the block's: it compares them again when the block reads other objects or the voice looks
// other ones up (and gives a new version of its own), and with the caches off every time.
TEST (VoiceRangeReaders, AVoicesKeptComparisonHoldsOnlyWhileNeitherSidesObjectsMove)
{
    struct Case
    {
        const char* name;
        bool blockReadsReplacement, voiceHoldsReplacement, voiceVersionMoves, caches;
        bool expectPlains;
    };

    const Case cases[] = {
        { "nothing moves",                          false, false, false, true,  true },
        { "the block reads another object",         true,  false, false, true,  false },
        { "the voice looks another object up",      false, true,  true,  true,  false },
        { "both move to the same object",           true,  true,  true,  true,  true },
        { "a new version of the same objects",      false, false, true,  true,  true },
        { "caches off: the pointers every time",    false, true,  false, false, false },
    };

    for (const auto& c : cases)
    {
        const RenderCaches::ScopedSetting caches (c.caches);

        VoiceRangeReaders<numValues> readers;
        VoiceRangeReaders<numValues>::ObjectsMatch match;
        Values values;
        values.set (1, 0.5f);

        ParameterValueObject::Ptr replacement = new ParameterValueObject();
        replacement->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 40.0f }; });
        replacement->storeNormalisedValue (0.5f);

        auto blockObjects = values.pointers;
        auto voiceObjects = values.pointers;
        std::uint64_t voiceVersion = 1;

        const auto blockPlainsFor = [&]
        {
            const VoiceRangeReaders<numValues>::ScopedBlock block (readers, [&] (int p)
            {
                return static_cast<const ParameterValueObject*> (blockObjects[(size_t) p]);
            });

            const auto* plains = readers.blockPlainsFor (voiceObjects, voiceVersion, match);
            EXPECT_EQ (plains != nullptr, readers.blockPlainsFor (voiceObjects) != nullptr) << c.name << ": a fresh comparison";
            return plains != nullptr ? std::optional<float> (plains[1]) : std::nullopt;
        };

        ASSERT_EQ (blockPlainsFor(), std::optional<float> (5.0f)) << c.name;

        if (c.blockReadsReplacement)
            blockObjects[1] = replacement.get();

        if (c.voiceHoldsReplacement)
            voiceObjects[1] = replacement.get();

        if (c.voiceVersionMoves)
            ++voiceVersion;

        const auto plain = blockPlainsFor();
        EXPECT_EQ (plain.has_value(), c.expectPlains) << c.name;

        if (plain.has_value())
            EXPECT_EQ (*plain, blockObjects[1] == replacement.get() ? 20.0f : 5.0f) << c.name;
    }
}

// The voices of a block struck together move the same values by the same offsets: the first keeps
// the values it played, and a later voice of the same block takes them only when its moves are
// the same in every input (which values, their offsets, the proportions they move), never in
// another block or with the caches off.
TEST (VoiceRangeReaders, AVoiceTakesTheKeptValuesOnlyForTheSameMovesInTheSameBlock)
{
    struct Moves
    {
        std::uint64_t moved = 0b010;
        std::array<float, numValues> offsets { 0.0f, 0.125f, 0.0f }, proportions { 0.0f, 0.375f, 0.0f };
    };

    struct Case
    {
        const char* name;
        std::function<void (Moves&)> change;      // the later voice's moves against the first's
        bool nextBlock, caches;
        bool expectKept;
    };

    const Case cases[] = {
        { "the same moves",                   [] (Moves&) {},                                           false, true,  true },
        { "one more value moved",             [] (Moves& m) { m.moved |= 0b100; m.offsets[2] = 0.5f; },  false, true,  false },
        { "the same move of another value",   [] (Moves& m) { m.moved = 0b100; m.offsets[2] = 0.125f; m.proportions[2] = 0.375f; },
                                                                                                        false, true,  false },
        { "another offset",                   [] (Moves& m) { m.offsets[1] = 0.25f; },                  false, true,  false },
        { "another proportion",               [] (Moves& m) { m.proportions[1] = 0.5f; },               false, true,  false },
        { "the next block",                   [] (Moves&) {},                                           true,  true,  false },
        { "caches off",                       [] (Moves&) {},                                           false, false, false },
        { "an unmoved value's numbers",       [] (Moves& m) { m.offsets[0] = 0.5f; m.proportions[2] = 0.5f; }, false, true, true },
    };

    const std::array<float, numValues> firstValues { 1.0f, 2.0f, 3.0f };

    for (const auto& c : cases)
    {
        const RenderCaches::ScopedSetting caches (c.caches);

        VoiceRangeReaders<numValues> readers;
        Values values;

        const auto openBlock = [&]
        {
            return std::make_unique<VoiceRangeReaders<numValues>::ScopedBlock> (readers, [&] (int p)
            {
                return static_cast<const ParameterValueObject*> (values.pointers[(size_t) p]);
            });
        };

        const auto inputsOf = [&readers] (const Moves& m)
        {
            VoiceRangeReaders<numValues>::VoiceValuesInputs inputs;
            return readers.fillVoiceValuesInputs (inputs, m.moved, m.offsets.data(), m.proportions.data())
                       ? std::optional (inputs) : std::nullopt;
        };

        auto block = openBlock();

        const Moves first;
        const auto firstInputs = inputsOf (first);
        ASSERT_TRUE (firstInputs.has_value()) << c.name;
        EXPECT_EQ (readers.keptVoiceValuesFor (*firstInputs), nullptr) << c.name << ": nothing kept yet";
        readers.keepVoiceValues (*firstInputs, firstValues.data());

        if (c.nextBlock)
        {
            block.reset();
            block = openBlock();
        }

        auto later = first;
        c.change (later);
        const auto laterInputs = inputsOf (later);
        ASSERT_TRUE (laterInputs.has_value()) << c.name;

        const auto* kept = readers.keptVoiceValuesFor (*laterInputs);
        ASSERT_EQ (kept != nullptr, c.expectKept) << c.name;

        if (kept != nullptr)
            EXPECT_EQ ((std::array<float, numValues> { kept[0], kept[1], kept[2] }), firstValues) << c.name;
    }
}

TEST (VoiceRangeReaders, NoVoiceValuesAreKeptOutsideABlockOrForTooManyMoves)
{
    constexpr int many = VoiceRangeReaders<numValues>::maxMovedValues + 1;
    VoiceRangeReaders<many> readers;
    const std::array<float, many> numbers {};

    VoiceRangeReaders<many>::VoiceValuesInputs inputs;
    ASSERT_TRUE (readers.fillVoiceValuesInputs (inputs, 1, numbers.data(), numbers.data()));
    readers.keepVoiceValues (inputs, numbers.data());
    EXPECT_EQ (readers.keptVoiceValuesFor (inputs), nullptr) << "closed";

    EXPECT_TRUE (readers.fillVoiceValuesInputs (inputs, (std::uint64_t (1) << (many - 1)) - 1, numbers.data(), numbers.data()))
        << "as many moves as are kept";
    EXPECT_FALSE (readers.fillVoiceValuesInputs (inputs, (std::uint64_t (1) << many) - 1, numbers.data(), numbers.data()))
        << "more moves than are kept";
}

namespace
{
    /** One input of a keyed open moved between two blocks. */
    struct KeyedOpenChange
    {
        const char* name;
        std::function<void (Values&, std::uint64_t& wholeNumbers, std::uint64_t& objectsVersion)> apply;
        bool moves;     // some block plain differs afterwards
    };
}

TEST (VoiceRangeReaders, AKeyedOpenReadsAgainWheneverAValueARangeAnObjectOrTheRoundingMoved)
{
    // Made before any block: only the caller's objects version tells that it took the place
    // of another (the value stores do not move when it does).
    ParameterValueObject::Ptr replacement = new ParameterValueObject();
    replacement->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 40.0f }; });
    replacement->storeNormalisedValue (0.43f);
    ParameterValueObject::Ptr replaced;     // kept alive: the readers still name it

    const KeyedOpenChange changes[] = {
        { "nothing", [] (Values&, std::uint64_t&, std::uint64_t&) {}, false },
        { "a stored proportion", [] (Values& v, std::uint64_t&, std::uint64_t&) { v.objects[1]->storeNormalisedValue (0.61f); }, true },
        { "a stored unmodulated value", [] (Values& v, std::uint64_t&, std::uint64_t&) { v.objects[0]->storeUnmodulatedValue (0.29f, 2.9f); }, true },
        { "a range set", [] (Values& v, std::uint64_t&, std::uint64_t&)
          {
              v.objects[2]->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.scaleRange = { 0.0f, 30.0f }; });
          }, true },
        { "a replaced object", [&] (Values& v, std::uint64_t&, std::uint64_t& objectsVersion)
          {
              replaced = v.objects[1];
              v.objects[1] = replacement;
              v.pointers[1] = replacement.get();
              ++objectsVersion;
          }, true },
        { "the rounding", [] (Values&, std::uint64_t& wholeNumbers, std::uint64_t&) { wholeNumbers ^= 0b011; }, true },
    };

    VoiceRangeReaders<numValues> readers;
    Values values;

    for (int p = 0; p < numValues; ++p)
        values.set (p, 0.43f);

    std::uint64_t wholeNumbers = 0b010, objectsVersion = 1;

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);

        // Held blocks first: the second opens on the first's key.
        blockPlains (readers, values, wholeNumbers, objectsVersion);
        const auto before = blockPlains (readers, values, wholeNumbers, objectsVersion);

        change.apply (values, wholeNumbers, objectsVersion);
        const auto cached = blockPlains (readers, values, wholeNumbers, objectsVersion);

        std::array<float, numValues> plain {};
        {
            const RenderCaches::ScopedSetting off (false);
            VoiceRangeReaders<numValues> fresh;
            plain = blockPlains (fresh, values, wholeNumbers);
        }

        EXPECT_EQ (cached, plain);
        EXPECT_EQ (cached != before, change.moves);
    }
}
