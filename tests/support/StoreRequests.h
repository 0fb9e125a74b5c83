#pragma once

#include "framework/processor/InternalPlugin.h"
#include "online/API_Adaptor.h"

/** The web client the program installs into a processor, whose requests a test reads back. */
inline API_Adaptor& storeRequestsOf (InternalPlugin& processor)
{
    return dynamic_cast<API_Adaptor&> (processor.getWebClient());
}
