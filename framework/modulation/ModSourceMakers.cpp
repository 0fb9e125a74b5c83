/*
 * Keeps a table of factory functions indexed by source type, from which
 * ModulationLists::makeSource takes a new source before adopting it.
 */
#include "framework/modulation/ModSourceMakers.h"

#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"

ModSourceMakers::ModSourceMakers()
{
    // Entries not assigned here stay empty functions, so make returns null for them until set
    // fills them.
    makers[AutoMod::emptySlotType] = [] { return AutoMod::Ptr (new AutoMod()); };
    makers[AutoMod::adsrType] = [] { return AutoMod::Ptr (new ADSRMod()); };
    makers[AutoMod::lfoType] = [] { return AutoMod::Ptr (new WaveGenMod()); };
    makers[AutoMod::envelopeFollowerType] = [] { return AutoMod::Ptr (new EnvFollMod()); };
    makers[AutoMod::sequencerType] = [] { return AutoMod::Ptr (new SeqMod()); };
    makers[AutoMod::curveType] = [] { return AutoMod::Ptr (new CurveMod()); };
    makers[AutoMod::audioFollowerType] = [] { return AutoMod::Ptr (new AudioMod()); };
}

void ModSourceMakers::set (int type, Maker maker)
{
    // The cast below is reached only with 0 to numTypes - 1.
    if (juce::isPositiveAndBelow (type, (int) AutoMod::numTypes))
        makers[(size_t) type] = std::move (maker);
}

AutoMod::Ptr ModSourceMakers::make (int type) const
{
    // The range test must come first, as it guards the index; calling an empty std::function would
    // throw.
    if (! juce::isPositiveAndBelow (type, (int) AutoMod::numTypes) || makers[(size_t) type] == nullptr)
        return {};

    return makers[(size_t) type]();
}
