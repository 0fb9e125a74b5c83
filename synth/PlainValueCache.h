#pragma once

#include "core/dsp/LastResult.h"
#include "core/dsp/RenderCaches.h"
#include "framework/parameters/ParameterValueObject.h"
#include "synth/VoiceRangeReaders.h"

#include <array>
#include <optional>

/** A voice's plain values of its parameters, converted from their proportions only when the
    proportion or the range itself changed since the last block. Most of a voice's parameters
    hold still from block to block, and a skewed range costs a pow per conversion (a custom
    mapping a function call, which is cached only under the key of the range set it came from:
    its functions cannot be compared). Audio thread.

    The ranges are read through the value object's counted reader: an edit on another thread may
    replace them at any moment, and the set a conversion reads is never freed under it.
*/
template <int numValues>
class PlainValueCache
{
public:
    /** The plain value of value p at proportion (0..1) in the active unit's scale range of vo. */
    float plainFor (int p, const ParameterValueObject& vo, float proportion) noexcept
    {
        const auto ranges = vo.readRanges();
        return plainFor (p, ranges->active(), proportion);
    }

    /** The plain value of value p at proportion (0..1) in the unit's scale range; the caller
        keeps unit's set alive (a reader of it is open). A custom mapping is converted every time.
    */
    float plainFor (int p, const ParameterValueObject::UnitRecord& unit, float proportion) noexcept
    {
        return convert (p, unit, proportion, unit.customMapping ? std::nullopt : std::optional<RangeSetKey> (RangeSetKey {}));
    }

    /** As above, where the unit's set is known by set (read before the set, see RangeSetKey): a
        custom mapping's value is then kept too, while the proportion and the key stay.
    */
    float plainFor (int p, const ParameterValueObject::UnitRecord& unit, float proportion, const RangeSetKey& set) noexcept
    {
        // A range without functions is known by its numbers: a value object replaced anywhere
        // moves every key, and would convert every value again.
        return convert (p, unit, proportion, unit.customMapping ? set : RangeSetKey {});
    }

    /** Every value is converted afresh at its next use. */
    void forget() noexcept
    {
        for (auto& e : entries)
            e.forget();
    }

private:
    /** What a plain value is converted from: the proportion and the scale range's numbers (all
        that juce::NormalisableRange::convertFrom0to1 reads without functions), and, for a custom
        mapping, the key of the set its functions came from.
    */
    struct Inputs
    {
        float proportion = 0.0f, start = 0.0f, end = 0.0f, skew = 1.0f;
        bool symmetricSkew = false;
        RangeSetKey set;

        bool operator== (const Inputs&) const = default;
    };

    /** set: what the unit's set is known by (an empty key for a range without functions), or none
        to convert without keeping.
    */
    float convert (int p, const ParameterValueObject::UnitRecord& unit, float proportion, std::optional<RangeSetKey> set) noexcept
    {
        auto& e = entries[(size_t) p];

        if (! set.has_value() || ! RenderCaches::areEnabled())
            e.forget();

        const auto& r = unit.scaleRange;

        return e.get ({ proportion, r.start, r.end, r.skew, r.symmetricSkew, set.value_or (RangeSetKey {}) }, [&r] (const Inputs& in)
        {
            return r.convertFrom0to1 (in.proportion);
        });
    }

    std::array<LastResult<Inputs, float>, (size_t) numValues> entries;
};
