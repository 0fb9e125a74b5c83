/*
 * Holds one process-wide maker, built on first use so that installing it works even during static
 * initialisation.
 */
#include "framework/processor/ContentRescanner.h"

namespace
{
    ContentRescanner::Maker& installedMaker()
    {
        static ContentRescanner::Maker maker;
        return maker;
    }
}

void ContentRescanner::setMaker (Maker maker)
{
    installedMaker() = std::move (maker);
}

std::unique_ptr<ContentRescanner> ContentRescanner::make (InternalPlugin& processor)
{
    if (auto& maker = installedMaker())
        return maker (processor);

    return {};
}
