#pragma once

#include "framework/parameters/ObjectWithParamArray.h"

/** Marks, on the thread that runs a state job of the processor the host sees, the span in which
    that processor's parameters tell the host of no value change; the job tells the host of each
    value it changed once, from the message thread, when it has applied the whole state
    (MidiParam::tellHostFromMessageThread).

    A job applies ranges, modulation and repairs after the host has read the state's values, and
    may move a value several times on the way (a stored range gives it one proportion, a repair
    another). Told from the job's thread, each step reaches a VST3 host as the processor's output
    of a later block, which the host hands back to the plug-in's controller, and the controller
    sets that older step in the parameter again, over what the job applied last. Parameters of
    other processors (those applying their states on the same thread, embedded in the one the host
    sees) tell their listeners as they change.

    Threads: the mark belongs to the calling thread; it is set and read without locks or
    allocation.
*/
class HostTellsDeferredScope
{
public:
    explicit HostTellsDeferredScope (const ObjectWithParamArray::ParamList& hostParameters) noexcept
        : previous (deferred)
    {
        deferred = &hostParameters;
    }

    ~HostTellsDeferredScope() noexcept              { deferred = previous; }

    HostTellsDeferredScope (const HostTellsDeferredScope&) = delete;
    HostTellsDeferredScope& operator= (const HostTellsDeferredScope&) = delete;

    /** True while the calling thread runs a state job of the processor that owns p. */
    static bool defers (const MidiParam& p) noexcept { return deferred != nullptr && deferred->contains (&p); }

private:
    const ObjectWithParamArray::ParamList* previous;
    static inline thread_local const ObjectWithParamArray::ParamList* deferred = nullptr;
};
