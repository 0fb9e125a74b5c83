#pragma once

#include "framework/processor/InternalPlugin.h"

/** A member placed before a processor's embedded processors: it makes the owner the thread's
    current processor while they are built, so each takes the owner as its parent. The owner's
    constructor ends the scope (InternalPlugin::popCurrentProcessor).
*/
struct CurrentProcessorScope
{
    explicit CurrentProcessorScope (InternalPlugin* owner)   { InternalPlugin::pushCurrentProcessor (owner); }
};

/** Makes a processor the thread's current processor for the scope (a state load, a rebuild): the
    processors created meanwhile take it as their parent. Ends the scope on every return.
*/
struct ScopedCurrentProcessor
{
    explicit ScopedCurrentProcessor (InternalPlugin* p)      { InternalPlugin::pushCurrentProcessor (p); }
    ~ScopedCurrentProcessor()                                { InternalPlugin::popCurrentProcessor(); }

    ScopedCurrentProcessor (const ScopedCurrentProcessor&) = delete;
    ScopedCurrentProcessor& operator= (const ScopedCurrentProcessor&) = delete;
};
