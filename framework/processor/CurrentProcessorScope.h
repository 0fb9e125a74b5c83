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
