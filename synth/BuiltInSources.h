#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "framework/modulation/AutoMod.h"

#include <array>

/** The synthesiser's built-in modulation sources (the filter LFO, the gain envelope and the
    filter envelope), which the thread that applies a state takes again from the restored
    modulation list while editors and hosts ask for them from their own threads.

    The three are published as one set (a shared published snapshot): set() publishes a new set
    when a source changed; get() copies a counted reference out of the current set without taking
    a lock or allocating. A replaced set, with the references it holds, is freed by a later set()
    once no reader is inside it, so no reader ever counts in a source that is being freed.

    Threads: set() from any thread, one at a time (its own lock, never taken by get()); get() from
    any thread.
*/
class BuiltInSources
{
public:
    enum Source { filterLFO = 0, gainEnvelope, filterEnvelope, numSources };
    using Set = std::array<AutoMod::Ptr, numSources>;

    /** The source as last set (null before the first set). */
    AutoMod::Ptr get (Source which) const;

    /** Makes these the sources get() gives from now on. */
    void set (const Set& sources);

private:
    SharedPublishedSnapshot<Set> sources;
    juce::CriticalSection setLock;
};
