#pragma once

#include "framework/parameters/ParameterValueObject.h"
#include "synth/PlainValueCache.h"

#include <array>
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

    /** Opens a reader of every value object's ranges; valueObjectOf (p) gives object p (may be null). */
    template <typename ValueObjectOf>
    void open (ValueObjectOf&& valueObjectOf) noexcept
    {
        close();

        for (int p = 0; p < numValues; ++p)
        {
            auto& e = entries[(size_t) p];
            e.object = valueObjectOf (p);

            if (e.object != nullptr)
            {
                e.reader.emplace (*e.object);
                const auto proportion = juce::jlimit (0.0f, 1.0f, e.object->getNormalisedValue());
                e.basePlain = basePlains.plainFor (p, e.reader->ranges->active(), proportion);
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

        isOpen = false;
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
        ScopedBlock (VoiceRangeReaders& r, ValueObjectOf&& valueObjectOf) noexcept : readers (r)
        {
            readers.open (valueObjectOf);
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
    PlainValueCache<numValues> basePlains;
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE (VoiceRangeReaders)
};
