#pragma once

#include <juce_core/juce_core.h>

/** The product's application-data folders.

    userSupportFolder() is the user's application data / "Application Support" / "Tarnwick Software"
    (presets, settings, downloads, the library); commonSupportFolder() is the same below the all-users
    application data, which holds shared content and is treated as read-only.

    Both are worked out once, on first use. When the environment variable MORVEL_APP_DATA_ROOT is set
    (tests and sandboxed runs), the user and all-users application data are its sub-folders "user"
    and "common", so that nothing touches the real user's folders.
*/
const juce::File& userSupportFolder();
const juce::File& commonSupportFolder();

/** The name of the environment variable that redirects both folders. */
inline constexpr const char* appDataRootVariable = "MORVEL_APP_DATA_ROOT";
