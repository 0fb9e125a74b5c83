#pragma once

#include "core/dsp/RenderCaches.h"
#include "framework/parameters/ParameterValueObject.h"
#include "synth/VoiceRangeReaders.h"

#include <array>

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
    PlainValueCache() noexcept                                  { forget(); }

    /** The plain value of value p at proportion (0..1) in the active unit's scale range of vo. */
    float plainFor (int p, const ParameterValueObject& vo, float proportion) noexcept
    {
        const auto ranges = vo.readRanges();
        return plainFor (p, ranges->active(), proportion);
    }

    /** The plain value of value p at proportion (0..1) in the unit's scale range; the caller
        keeps unit's set alive (a reader of it is open).
    */
    float plainFor (int p, const ParameterValueObject::UnitRecord& unit, float proportion) noexcept
    {
        auto& e = entries[(size_t) p];
        const auto& r = unit.scaleRange;

        if (! RenderCaches::areEnabled() || unit.customMapping || e.custom || proportion != e.proportion || r.start != e.start
            || r.end != e.end || r.skew != e.skew || r.interval != e.interval || r.symmetricSkew != e.symmetricSkew)
        {
            e = { proportion, r.start, r.end, r.skew, r.interval, r.symmetricSkew, r.convertFrom0to1 (proportion), false, {} };
        }

        return e.plain;
    }

    /** As above, where the unit's set is known by set (read before the set, see RangeSetKey): a
        custom mapping's value is then kept too, while the proportion and the key stay.
    */
    float plainFor (int p, const ParameterValueObject::UnitRecord& unit, float proportion, const RangeSetKey& set) noexcept
    {
        if (! unit.customMapping)
            return plainFor (p, unit, proportion);

        auto& e = entries[(size_t) p];

        if (! (RenderCaches::areEnabled() && e.custom && e.proportion == proportion && e.set == set))
        {
            e = {};
            e.proportion = proportion;
            e.plain = unit.scaleRange.convertFrom0to1 (proportion);
            e.custom = true;
            e.set = set;
        }

        return e.plain;
    }

    /** Every value is converted afresh at its next use. */
    void forget() noexcept
    {
        for (auto& e : entries)
            e.proportion = -1.0f;
    }

private:
    struct Entry
    {
        float proportion = -1.0f, start = 0.0f, end = 0.0f, skew = 1.0f, interval = 0.0f;
        bool symmetricSkew = false;
        float plain = 0.0f;
        bool custom = false;        // converted by a custom mapping, kept under set
        RangeSetKey set;
    };

    std::array<Entry, (size_t) numValues> entries;
};
