#include "synth/PlainValueCache.h"

#include <gtest/gtest.h>

#include <cmath>

// A voice's kept plain values: each is converted again when anything it is converted from moves
// (the proportion, a number of the range, or, for a range with functions of its own, what its set
// is known by), and kept while nothing does.

namespace
{
    using Unit = ParameterValueObject::UnitRecord;

    /** What one conversion is asked with. */
    struct Lookup
    {
        Unit unit;
        float proportion = 0.3f;
        RangeSetKey set;
    };

    // Sets are known by their objects' addresses: these are only compared, never read.
    const ParameterValueObject* const someObject = reinterpret_cast<const ParameterValueObject*> (0x1000);
    const ParameterValueObject* const otherObject = reinterpret_cast<const ParameterValueObject*> (0x2000);

    /** A range from start to end converted by functions of its own: p^power of the way. */
    Unit customUnit (float start, float end, float power)
    {
        Unit unit;
        unit.scaleRange = ParameterValueObject::Range (start, end,
            [power] (float s, float e, float p) { return s + std::pow (p, power) * (e - s); },
            [power] (float s, float e, float v) { return std::pow ((v - s) / (e - s), 1.0f / power); });
        unit.customMapping = true;
        return unit;
    }

    Lookup plainLookup()
    {
        Lookup lookup;
        lookup.unit.scaleRange = ParameterValueObject::Range (10.0f, 50.0f, 0.0f, 0.5f);
        return lookup;
    }

    Lookup customLookup()
    {
        Lookup lookup;
        lookup.unit = customUnit (10.0f, 50.0f, 2.0f);
        lookup.set = { someObject, 4, 7 };
        return lookup;
    }

    struct MovedInput
    {
        const char* name;
        Lookup (*before)();
        void (*move) (Lookup&);
    };

    void PrintTo (const MovedInput& c, std::ostream* os)   { *os << c.name; }

    float convertedAfresh (const Lookup& lookup)    { return lookup.unit.scaleRange.convertFrom0to1 (lookup.proportion); }

    class PlainValueCacheInputs : public ::testing::TestWithParam<MovedInput> {};
}

TEST_P (PlainValueCacheInputs, AMovedInputIsConvertedAgain)
{
    const auto& c = GetParam();
    PlainValueCache<2> cache;
    auto lookup = c.before();

    const auto lookUp = [&cache, &lookup]
    {
        return lookup.unit.customMapping ? cache.plainFor (1, lookup.unit, lookup.proportion, lookup.set)
                                         : cache.plainFor (1, lookup.unit, lookup.proportion);
    };

    ASSERT_EQ (lookUp(), convertedAfresh (lookup));
    c.move (lookup);
    ASSERT_NE (convertedAfresh (lookup), convertedAfresh (c.before())) << "the move changes nothing";
    EXPECT_EQ (lookUp(), convertedAfresh (lookup));
}

INSTANTIATE_TEST_SUITE_P (Inputs, PlainValueCacheInputs, ::testing::Values (
    MovedInput { "proportion",            plainLookup,  [] (Lookup& l) { l.proportion = 0.6f; } },
    MovedInput { "start",                 plainLookup,  [] (Lookup& l) { l.unit.scaleRange.start = 20.0f; } },
    MovedInput { "end",                   plainLookup,  [] (Lookup& l) { l.unit.scaleRange.end = 90.0f; } },
    MovedInput { "skew",                  plainLookup,  [] (Lookup& l) { l.unit.scaleRange.skew = 2.0f; } },
    MovedInput { "symmetricSkew",         plainLookup,  [] (Lookup& l) { l.unit.scaleRange.symmetricSkew = true; } },
    MovedInput { "customProportion",      customLookup, [] (Lookup& l) { l.proportion = 0.6f; } },
    // A set replaced by an edit: other functions, known by another key.
    MovedInput { "customSetGeneration",   customLookup, [] (Lookup& l) { l.unit = customUnit (10.0f, 50.0f, 3.0f); ++l.set.generation; } },
    MovedInput { "customSetReplacements", customLookup, [] (Lookup& l) { l.unit = customUnit (10.0f, 50.0f, 3.0f); ++l.set.replacements; } },
    MovedInput { "customSetObject",       customLookup, [] (Lookup& l) { l.unit = customUnit (10.0f, 50.0f, 3.0f); l.set.object = otherObject; } },
    // The same numbers, now with functions of their own.
    MovedInput { "rangeTakesFunctions",   plainLookup,  [] (Lookup& l) { l.unit = customUnit (10.0f, 50.0f, 3.0f); l.unit.scaleRange.skew = 0.5f; l.set = { someObject, 4, 7 }; } },
    MovedInput { "rangeLosesFunctions",   customLookup, [] (Lookup& l) { l.unit.scaleRange = ParameterValueObject::Range (10.0f, 50.0f); l.unit.customMapping = false; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PlainValueCache, KeepsAValueWhileNothingMovesAndOnlyUnderAKnownSet)
{
    auto conversions = 0;
    Unit unit;
    unit.scaleRange = ParameterValueObject::Range (0.0f, 1.0f,
        [&conversions] (float, float, float p) { ++conversions; return p * p; },
        [] (float, float, float v) { return std::sqrt (v); });
    unit.customMapping = true;

    const RangeSetKey set { someObject, 1, 1 };
    PlainValueCache<1> cache;

    const auto countConversions = [&conversions] (auto&& lookUp)
    {
        conversions = 0;

        for (int block = 0; block < 3; ++block)
            EXPECT_EQ (lookUp(), 0.25f);

        return conversions;
    };

    EXPECT_EQ (countConversions ([&] { return cache.plainFor (0, unit, 0.5f, set); }), 1) << "kept under the set's key";
    EXPECT_EQ (countConversions ([&] { return cache.plainFor (0, unit, 0.5f); }), 3) << "functions without a key cannot be compared";

    cache.plainFor (0, unit, 0.5f, set);
    const RenderCaches::ScopedSetting off (false);
    EXPECT_EQ (countConversions ([&] { return cache.plainFor (0, unit, 0.5f, set); }), 3) << "the render caches are off";
}
