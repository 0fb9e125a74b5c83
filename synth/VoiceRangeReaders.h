#pragma once

#include "core/dsp/LastResult.h"
#include "core/dsp/RenderCaches.h"
#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterValueObject.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

/** What a value's range set is known by: its object, the object's publication count and the
    process-wide count of replaced value objects. Read before the set it stands for, so a result
    converted with that set and kept under it is converted again once either count moves.
*/
struct RangeSetKey
{
    const ParameterValueObject* object = nullptr;
    std::uint64_t generation = 0, replacements = 0;

    bool operator== (const RangeSetKey&) const = default;
};

/** The ranges of the value objects every voice shares, for a whole block of the synthesiser.

    Each value's unmodulated plain value of the block (its proportion when the block opens,
    converted in its active unit's scale range) is worked out once: a voice whose modulation
    leaves a value where it is takes it from here, without reading the value object or its
    ranges again. It is converted again only when the proportion, the object's range set (its
    publication count) or any value object (the process-wide count of replacements) moved since
    the last block: a held note's block reads no range set at all. A block whose every object,
    range set count and proportion are the last block's (every value of a held note) keeps the
    last block's values whole, without looking at them one by one.

    The values are also kept side by side (rounded where they play as whole numbers), so a voice
    whose value objects are the block's takes them all in one copy (blockPlainsFor). A voice that
    moves some of them keeps its values for the block (keepVoiceValues), and a later voice of the
    block that moves the same values by the same offsets from the same proportions (the voices of
    a chord struck together) takes them (keptVoiceValuesFor).

    A voice that converts a modulated value asks for the value's active unit: the first such
    request of the block opens a counted reader of that object's ranges, kept open until the
    block closes, so every voice converts with a set that no edit on another thread can free
    meanwhile.

    Threads: the audio thread only (open, close and the lookups of the voices it renders).
    Never allocates, locks or waits.
*/
template <int numValues>
class VoiceRangeReaders
{
public:
    VoiceRangeReaders() = default;
    ~VoiceRangeReaders()                                        { close(); }

    /** Opens the block: valueObjectOf (p) gives object p (may be null). wholeNumbers: bit p set
        when value p plays as a whole number (see blockPlainsFor).
    */
    template <typename ValueObjectOf>
    void open (ValueObjectOf&& valueObjectOf, std::uint64_t wholeNumbers = 0) noexcept
    {
        openKey.reset();
        readAndOpen (valueObjectOf, wholeNumbers);
    }

    /** As open above, for a caller whose objects (valueObjectOf's answers) change only when
        callerObjectsVersion moves. The values and range sets the inputs are read from move only with
        ParameterValueObject::getValueStores: while neither count nor wholeNumbers moved since
        the last block opened this way, that block's inputs are the same, and they are not read
        again (a held note's blocks). Every time with RenderCaches off.
    */
    template <typename ValueObjectOf>
    void open (ValueObjectOf&& valueObjectOf, std::uint64_t wholeNumbers, std::uint64_t callerObjectsVersion) noexcept
    {
        // Read before the inputs: a store after this moves it for the next block.
        const OpenKey key { ParameterValueObject::getValueStores(), callerObjectsVersion, wholeNumbers };

        if (openKey == key && inputsKept && RenderCaches::areEnabled())
        {
            close();
            ++blocksOpened;
            isOpen = true;
            return;
        }

        readAndOpen (valueObjectOf, wholeNumbers);
        openKey = key;
    }

    /** Closes the readers the block opened: the sets they kept may be freed again. */
    void close() noexcept
    {
        // The objects stay for the next block to compare with; nothing is looked up while closed.
        for (auto opened = openedReaders; opened != 0; opened &= opened - 1)
            entries[(size_t) std::countr_zero (opened)].reader.reset();

        openedReaders = 0;
        isOpen = false;
    }

    /** Every value's plain value at its unmodulated proportion of this block (rounded where the
        block was opened with the value's whole-number bit), while open and every object p of
        voiceObjects is the block's object p; otherwise null. Holds numValues values.
    */
    template <typename Object>
    const float* blockPlainsFor (const std::array<Object*, (size_t) numValues>& voiceObjects) const noexcept
    {
        if (! isOpen || ! sameObjects (voiceObjects))
            return nullptr;

        return blockPlains.data();
    }

    /** What a caller's comparison of its objects with the block's is known by: the version of
        the block's objects (which moves whenever they do) and the caller's own (which must move
        whenever its pointers do).
    */
    struct ObjectsKey
    {
        std::uint64_t blockObjects = 0, callerObjects = 0;

        bool operator== (const ObjectsKey&) const = default;
    };

    /** A caller's last comparison of its objects with the block's. */
    using ObjectsMatch = LastResult<ObjectsKey, bool>;

    /** As blockPlainsFor above, for a caller that renders block after block with the same
        objects: they are compared with the block's again only when callerObjectsVersion or the
        block's objects moved since the comparison kept in match (every time with RenderCaches
        off).
    */
    template <typename Object>
    const float* blockPlainsFor (const std::array<Object*, (size_t) numValues>& voiceObjects,
                                 std::uint64_t callerObjectsVersion, ObjectsMatch& match) const noexcept
    {
        if (! isOpen)
            return nullptr;

        if (! RenderCaches::areEnabled())
            match.forget();

        const auto same = match.get ({ objectsVersion, callerObjectsVersion }, [this, &voiceObjects] (const ObjectsKey&)
        {
            return sameObjects (voiceObjects);
        });

        return same ? blockPlains.data() : nullptr;
    }

    /** The active unit of value p while open and p's object is vo; otherwise null. The first call
        for p in a block opens a reader of its ranges, kept until the block closes.
    */
    const ParameterValueObject::UnitRecord* activeUnitOf (int p, const ParameterValueObject* vo) const noexcept
    {
        if (! isOpen || p < 0 || p >= numValues)
            return nullptr;

        auto& e = entries[(size_t) p];

        if (e.object != vo || vo == nullptr)
            return nullptr;

        if (! e.reader.has_value())
        {
            e.reader.emplace (*vo);
            openedReaders |= std::uint64_t (1) << p;
        }

        return &e.reader->ranges->active();
    }

    /** What value p's range set was known by when the block opened, before any set of the block
        was read: every conversion of p in this block reads that set or a newer one. While open and
        p's object is vo; otherwise none.
    */
    std::optional<RangeSetKey> rangeSetKeyOf (int p, const ParameterValueObject* vo) const noexcept
    {
        if (! isOpen || p < 0 || p >= numValues)
            return std::nullopt;

        const auto& e = entries[(size_t) p];

        if (e.object != vo || vo == nullptr)
            return std::nullopt;

        return e.set;
    }

    /** The plain value of value p at its unmodulated proportion of this block, while open and p's
        object is vo; otherwise null.
    */
    const float* basePlainOf (int p, const ParameterValueObject* vo) const noexcept
    {
        if (! isOpen || p < 0 || p >= numValues)
            return nullptr;

        const auto& e = entries[(size_t) p];
        return e.object == vo && vo != nullptr ? &e.basePlain : nullptr;
    }

    /** The most values a voice's modulation may move for its values to be kept (see
        keepVoiceValues); a voice that moves more works its values out on its own.
    */
    static constexpr int maxMovedValues = 16;

    /** What a voice's values of a block are worked out from: the block (the number of its
        opening: its plain values, and the units its moved values convert with), the values the
        voice's modulation moves (bit p), and for each of those in turn the offset and the
        proportion the offset moves (their bits; 0 after the last).
    */
    struct VoiceValuesInputs
    {
        std::uint64_t block = 0, moved = 0;
        std::array<std::uint32_t, (size_t) maxMovedValues> offsets {}, proportions {};

        bool operator== (const VoiceValuesInputs&) const = default;
    };

    /** Fills inputs as those of a voice of this block that moves the values of `moved` (bit p)
        by offsets[p] from proportions[p] (both read only for the values moved); false (inputs
        left unfinished) when it moves more than maxMovedValues.
    */
    bool fillVoiceValuesInputs (VoiceValuesInputs& inputs, std::uint64_t moved, const float* offsets,
                                const float* proportions) const noexcept
    {
        inputs = {};
        inputs.block = blocksOpened;
        inputs.moved = moved;
        size_t k = 0;

        for (auto bits = moved; bits != 0; bits &= bits - 1, ++k)
        {
            if (k == (size_t) maxMovedValues)
                return false;

            const auto p = std::countr_zero (bits);
            inputs.offsets[k] = std::bit_cast<std::uint32_t> (offsets[p]);
            inputs.proportions[k] = std::bit_cast<std::uint32_t> (proportions[p]);
        }

        return true;
    }

    /** The numValues values a voice of this block kept (keepVoiceValues) for these inputs, or
        null: none kept in this block, other inputs, or RenderCaches off. The voices of a block
        struck together move the same values by the same offsets: all but the first take them.
    */
    const float* keptVoiceValuesFor (const VoiceValuesInputs& inputs) const noexcept
    {
        if (! isOpen || inputs.block != blocksOpened || ! RenderCaches::areEnabled() || ! (inputs == keptVoiceValues.inputs))
            return nullptr;

        return keptVoiceValues.values.data();
    }

    /** Keeps the numValues values a voice of this block worked out from the block's plain
        values (blockPlainsFor) and inputs, for the next voice with the same inputs. While open.
    */
    void keepVoiceValues (const VoiceValuesInputs& inputs, const float* values) const noexcept
    {
        if (! isOpen || inputs.block != blocksOpened)
            return;

        keptVoiceValues.inputs = inputs;
        std::copy_n (values, numValues, keptVoiceValues.values.begin());
    }

    /** Opens the readers for the length of a scope. */
    class ScopedBlock
    {
    public:
        template <typename ValueObjectOf>
        ScopedBlock (VoiceRangeReaders& r, ValueObjectOf&& valueObjectOf, std::uint64_t wholeNumbers = 0) noexcept : readers (r)
        {
            readers.open (valueObjectOf, wholeNumbers);
        }

        /** Opens through the keyed open (see open). */
        template <typename ValueObjectOf>
        ScopedBlock (VoiceRangeReaders& r, ValueObjectOf&& valueObjectOf, std::uint64_t wholeNumbers,
                     std::uint64_t callerObjectsVersion) noexcept : readers (r)
        {
            readers.open (valueObjectOf, wholeNumbers, callerObjectsVersion);
        }

        ~ScopedBlock()                                          { readers.close(); }

    private:
        VoiceRangeReaders& readers;

        JUCE_DECLARE_NON_COPYABLE (ScopedBlock)
    };

private:
    /** What a keyed open (see open) was known by: the count of value stores read before its
        inputs, the caller's objects version and the whole-number bits.
    */
    struct OpenKey
    {
        std::uint64_t valueStores = 0, callerObjects = 0, wholeNumbers = 0;

        bool operator== (const OpenKey&) const = default;
    };

    template <typename ValueObjectOf>
    void readAndOpen (ValueObjectOf& valueObjectOf, std::uint64_t wholeNumbers) noexcept
    {
        close();
        ++blocksOpened;

        auto& inputs = blockInputs[(size_t) (1 - latestInputs)];
        readInputs (inputs, valueObjectOf, wholeNumbers);

        // A block whose every object, range set count and proportion are the last block's has
        // the last block's values (a held note's block): nothing is worked out again.
        if (inputsKept && inputs == blockInputs[(size_t) latestInputs] && RenderCaches::areEnabled())
        {
            isOpen = true;
            return;
        }

        latestInputs = 1 - latestInputs;
        inputsKept = true;

        if (inputs.objects != objects)
            ++objectsVersion;

        for (int p = 0; p < numValues; ++p)
        {
            const auto* object = inputs.objects[(size_t) p];
            auto& e = entries[(size_t) p];
            e.object = object;
            objects[(size_t) p] = object;
            blockPlains[(size_t) p] = 0.0f;

            if (object == nullptr)
                continue;

            e.set = { object, inputs.generations[(size_t) p], inputs.replacements };

            if (! RenderCaches::areEnabled())
                e.base.forget();

            e.basePlain = e.base.get ({ e.set, std::bit_cast<float> (inputs.proportions[(size_t) p]) }, [] (const BaseInputs& base)
            {
                const auto ranges = base.set.object->readRanges();
                return ranges->active().scaleRange.convertFrom0to1 (base.proportion);
            });

            const auto whole = p < 64 && ((wholeNumbers >> p) & 1) != 0;
            blockPlains[(size_t) p] = whole ? std::round (e.basePlain) : e.basePlain;
        }

        isOpen = true;
    }

    template <typename Object>
    bool sameObjects (const std::array<Object*, (size_t) numValues>& voiceObjects) const noexcept
    {
        // Every voice asks at every block: the pointers are compared as one block of bytes.
        static_assert (sizeof (Object*) == sizeof (const ParameterValueObject*));
        return std::memcmp (voiceObjects.data(), objects.data(), sizeof (objects)) == 0;
    }

    struct Held
    {
        explicit Held (const ParameterValueObject& vo) noexcept : ranges (vo.readRanges()) {}
        ParameterValueObject::RangeReader ranges;
    };

    /** What a value's unmodulated plain value of the block is converted from. */
    struct BaseInputs
    {
        RangeSetKey set;
        float proportion = 0.0f;

        bool operator== (const BaseInputs&) const = default;
    };

    /** What a whole block's values are worked out from: each value's object, its range set's
        count and its proportion (as bits: equal bits convert alike), read in that order, and the
        count of replaced value objects read before them all.
    */
    struct BlockInputs
    {
        std::array<const ParameterValueObject*, (size_t) numValues> objects {};
        std::array<std::uint64_t, (size_t) numValues> generations {};
        std::array<std::uint32_t, (size_t) numValues> proportions {};
        std::uint64_t replacements = 0, wholeNumbers = 0;

        bool operator== (const BlockInputs&) const = default;
    };

    template <typename ValueObjectOf>
    static void readInputs (BlockInputs& inputs, ValueObjectOf& valueObjectOf, std::uint64_t wholeNumbers) noexcept
    {
        // Read before the objects: a replaced object moves it after it is in place.
        inputs.replacements = MidiParam::getValueObjectReplacements();
        inputs.wholeNumbers = wholeNumbers;

        for (int p = 0; p < numValues; ++p)
        {
            const auto* object = valueObjectOf (p);
            inputs.objects[(size_t) p] = object;

            // The count is read before the set, and moves only after a new set is in place.
            inputs.generations[(size_t) p] = object != nullptr ? object->getRangesGeneration() : 0;
            inputs.proportions[(size_t) p] = object != nullptr ? std::bit_cast<std::uint32_t> (juce::jlimit (0.0f, 1.0f, object->getNormalisedValue()))
                                                               : 0;
        }
    }

    struct KeptVoiceValues
    {
        VoiceValuesInputs inputs;   // block 0: nothing kept
        std::array<float, (size_t) numValues> values {};
    };

    struct Entry
    {
        const ParameterValueObject* object = nullptr;
        std::optional<Held> reader;         // opened by the block's first conversion of a modulated value
        RangeSetKey set;                    // what object's set was known by when the block opened
        float basePlain = 0.0f;
        LastResult<BaseInputs, float> base;
    };

    mutable std::array<Entry, (size_t) numValues> entries;
    std::array<const ParameterValueObject*, (size_t) numValues> objects {};     // entries' objects, side by side
    std::uint64_t objectsVersion = 0;           // moves whenever objects do
    std::uint64_t blocksOpened = 0;             // moves at every open (never 0 while open)
    mutable KeptVoiceValues keptVoiceValues;    // the last voice's of the block that keeps them
    std::array<float, (size_t) numValues> blockPlains {};
    std::array<BlockInputs, 2> blockInputs {};     // the latest block's and the one being read
    int latestInputs = 0;
    bool inputsKept = false;
    std::optional<OpenKey> openKey;             // the last open's, when it was keyed
    mutable std::uint64_t openedReaders = 0;    // bit p: entry p's reader is open
    bool isOpen = false;

    static_assert (numValues <= 64, "one bit per value");

    JUCE_DECLARE_NON_COPYABLE (VoiceRangeReaders)
};
