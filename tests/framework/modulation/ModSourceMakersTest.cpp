/*
 * Checks the table that maps a modulation source type to a function building it. A default table
 * is asked for each built-in type and for types it must refuse, then single entries are replaced,
 * cleared or set out of range to show that another type is unaffected.
 */
#include <gtest/gtest.h>

#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/ModSourceMakers.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"

#include <functional>

TEST (ModSourceMakers, BuildTheBuiltInSourcesAndNothingElse)
{
    const ModSourceMakers makers;

    // An empty slot has no class of its own to cast to, so any object will do there; its type is
    // checked in the loop.
    const struct { int type; std::function<bool (AutoMod*)> isRightClass; } builtIn[] = {
        { AutoMod::emptySlotType,        [] (AutoMod* m) { return m != nullptr; } },
        { AutoMod::lfoType,              [] (AutoMod* m) { return dynamic_cast<WaveGenMod*> (m) != nullptr; } },
        { AutoMod::envelopeFollowerType, [] (AutoMod* m) { return dynamic_cast<EnvFollMod*> (m) != nullptr; } },
        { AutoMod::adsrType,             [] (AutoMod* m) { return dynamic_cast<ADSRMod*> (m) != nullptr; } },
        { AutoMod::sequencerType,        [] (AutoMod* m) { return dynamic_cast<SeqMod*> (m) != nullptr; } },
        { AutoMod::curveType,            [] (AutoMod* m) { return dynamic_cast<CurveMod*> (m) != nullptr; } },
        { AutoMod::audioFollowerType,    [] (AutoMod* m) { return dynamic_cast<AudioMod*> (m) != nullptr; } },
    };

    for (const auto& b : builtIn)
    {
        auto source = makers.make (b.type);
        ASSERT_NE (source, nullptr) << b.type;
        EXPECT_TRUE (b.isRightClass (source.get())) << b.type;
        EXPECT_EQ (source->getModType(), b.type);
        // The first source is still held here, so the second cannot get the same address by
        // reusing freed memory.
        EXPECT_NE (makers.make (b.type), source) << "a new source each time, type " << b.type;
    }

    // The casts give the braced list the single element type that the loop needs.
    for (const int type : { (int) AutoMod::metaType, (int) AutoMod::midiSourceType, -1, (int) AutoMod::numTypes, 42 })
        EXPECT_EQ (makers.make (type), nullptr) << type;
}

TEST (ModSourceMakers, AMakerIsReplacedOrRemovedPerType)
{
    ModSourceMakers makers;
    int calls = 0;

    makers.set (AutoMod::lfoType, [&calls] { ++calls; return AutoMod::Ptr (new AutoMod()); });
    auto replaced = makers.make (AutoMod::lfoType);
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (dynamic_cast<WaveGenMod*> (replaced.get()), nullptr);
    EXPECT_EQ (calls, 1);

    // A null function empties the entry, and asking for that type then gives null instead of
    // calling it.
    makers.set (AutoMod::adsrType, nullptr);
    EXPECT_EQ (makers.make (AutoMod::adsrType), nullptr);

    makers.set (-1, [&calls] { ++calls; return AutoMod::Ptr (new AutoMod()); });     // ignored
    makers.set (AutoMod::numTypes, [&calls] { ++calls; return AutoMod::Ptr (new AutoMod()); });
    EXPECT_EQ (makers.make (-1), nullptr);
    EXPECT_EQ (calls, 1);
    EXPECT_NE (dynamic_cast<SeqMod*> (makers.make (AutoMod::sequencerType).get()), nullptr);   // the others stay
}
