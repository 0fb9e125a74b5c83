#pragma once

#include "framework/modulation/AutoMod.h"

#include <array>
#include <functional>

/** The constructors of a processor's modulation sources, one per source type: the built-in
    sources (empty slot, envelope, LFO, envelope follower, sequencer, curve, audio follower) to
    begin with, each replaceable, and none for the types the lists build themselves (meta knobs,
    MIDI sources).

    Threads: the editing thread, under the lists' lock (ModulationLists::getLock).
*/
class ModSourceMakers
{
public:
    using Maker = std::function<AutoMod::Ptr()>;

    /** The built-in makers. */
    ModSourceMakers();

    /** Sets (or with an empty maker removes) the maker of a type; other types are ignored. */
    void set (int type, Maker maker);

    /** A new source of the type, or null when the type has no maker. */
    AutoMod::Ptr make (int type) const;

private:
    std::array<Maker, AutoMod::numTypes> makers;
};
