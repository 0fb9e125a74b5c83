#pragma once

#include "framework/parameters/ParameterValueObject.h"
#include "synth/PlainValueCache.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

/** The ranges of the value objects every voice shares, read once for a whole block of the
    synthesiser: one counted reader per value object, open while the voices render, so every voice
    converts with sets that no edit on another thread can free meanwhile, at the cost of one reader
    per value object and block instead of one per voice.

    With them, each value's unmodulated plain value of the block (its proportion when the block
    opens, converted in its active unit's scale range) is worked out once: a voice whose
    modulation leaves a value where it is takes it from here, without reading the value object
    or its ranges again.

    Threads: the audio thread only (open, close and the lookups of the voices it renders).
    Never allocates, locks or waits.
*/
template <int numValues>
class VoiceRangeReaders
{
public:
    VoiceRangeReaders() = default;
    ~VoiceRangeReaders()                                        { close(); }

    /** Opens a reader of every value object's ranges; valueObjectOf (p) gives object p (may be null).
        wholeNumbers: bit p set when value p plays as a whole number (see blockPlainsFor).
    */
    template <typename ValueObjectOf>
    void open (ValueObjectOf&& valueObjectOf, std::uint64_t wholeNumbers = 0) noexcept
    {
        close();

        for (int p = 0; p < numValues; ++p)
        {
            auto& e = entries[(size_t) p];
            e.object = valueObjectOf (p);
            objects[(size_t) p] = e.object;
            blockPlains[(size_t) p] = 0.0f;

            if (e.object != nullptr)
            {
                e.reader.emplace (*e.object);
                const auto proportion = juce::jlimit (0.0f, 1.0f, e.object->getNormalisedValue());
                e.basePlain = basePlains.plainFor (p, e.reader->ranges->active(), proportion);

                const auto whole = p < 64 && ((wholeNumbers >> p) & 1) != 0;
                blockPlains[(size_t) p] = whole ? std::round (e.basePlain) : e.basePlain;
            }
        }

        isOpen = true;
    }

    /** Closes every reader: the sets they kept may be freed again. */
    void close() noexcept
    {
        for (auto& e : entries)
        {
            e.reader.reset();
            e.object = nullptr;
        }

        objects.fill (nullptr);
        isOpen = false;
    }

    /** Every value's plain value at its unmodulated proportion of this block (rounded where the
        block was opened with the value's whole-number bit), while open and every object p of
        voiceObjects is the block's object p; otherwise null. Holds numValues values.
    */
    template <typename Object>
    const float* blockPlainsFor (const std::array<Object*, (size_t) numValues>& voiceObjects) const noexcept
    {
        static_assert (sizeof (Object*) == sizeof (const ParameterValueObject*));

        if (! isOpen || std::memcmp (voiceObjects.data(), objects.data(), sizeof (objects)) != 0)
            return nullptr;

        return blockPlains.data();
    }

    /** The active unit of value p while open and p's object is vo; otherwise null. */
    const ParameterValueObject::UnitRecord* activeUnitOf (int p, const ParameterValueObject* vo) const noexcept
    {
        if (! isOpen || p < 0 || p >= numValues)
            return nullptr;

        const auto& e = entries[(size_t) p];
        return e.object == vo && e.reader.has_value() ? &e.reader->ranges->active() : nullptr;
    }

    /** The plain value of value p at its unmodulated proportion of this block, while open and p's
        object is vo; otherwise null.
    */
    const float* basePlainOf (int p, const ParameterValueObject* vo) const noexcept
    {
        if (! isOpen || p < 0 || p >= numValues)
            return nullptr;

        const auto& e = entries[(size_t) p];
        return e.object == vo && e.reader.has_value() ? &e.basePlain : nullptr;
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

        ~ScopedBlock()                                          { readers.close(); }

    private:
        VoiceRangeReaders& readers;

        JUCE_DECLARE_NON_COPYABLE (ScopedBlock)
    };

private:
    struct Held
    {
        explicit Held (const ParameterValueObject& vo) noexcept : ranges (vo.readRanges()) {}
        ParameterValueObject::RangeReader ranges;
    };

    struct Entry
    {
        const ParameterValueObject* object = nullptr;
        std::optional<Held> reader;
        float basePlain = 0.0f;
    };

    std::array<Entry, (size_t) numValues> entries;
    std::array<const ParameterValueObject*, (size_t) numValues> objects {};     // entries' objects, side by side
    std::array<float, (size_t) numValues> blockPlains {};
    PlainValueCache<numValues> basePlains;
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE (VoiceRangeReaders)
};
