#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The product's application-data folders, laid out as the desktop expects on Linux.

    | area          | holds                                                   | folder                                          |
    | ------------- | ------------------------------------------------------- | ----------------------------------------------- |
    | settings      | "Settings/" (groups, the account file "user"),          | $XDG_CONFIG_HOME/Tarnwick Software              |
    |               | "plugins.xml", the standalone program's window file     | (~/.config when unset)                          |
    | content       | "Presets/", "Downloads/" (the user's and downloaded     | $XDG_DATA_HOME/Tarnwick Software                |
    |               | content)                                                | (~/.local/share when unset)                     |
    | housekeeping  | "Updates/", "*.zip" archives, "Unpacked Archives/"      | $XDG_CACHE_HOME/Tarnwick Software               |
    |               |                                                         | (~/.cache when unset)                           |
    | sharedContent | factory content shared by all users, never written      | /opt/Tarnwick Software                          |

    An XDG variable that is empty or not an absolute path counts as unset. When the environment
    variable MORVEL_APP_DATA_ROOT is set to an absolute path (tests and sandboxed runs), every area
    lives below it instead, in "config", "data", "cache" and "common", so that nothing touches the
    real user's folders.

    Sub-folder and file names are the callers'; only the area's folder is decided here.
*/
enum class SupportArea
{
    settings,
    content,
    housekeeping,
    sharedContent
};

/** The folder of an area for the running process, worked out once per area on first use. */
const juce::File& supportFolder (SupportArea area);

/** Where an area lives for an environment: lookUp gives a variable's value (empty when unset). */
juce::File locateSupportFolder (SupportArea area, const std::function<juce::String (const char*)>& lookUp);

/** The name of the environment variable that redirects every area. */
inline constexpr const char* appDataRootVariable = "MORVEL_APP_DATA_ROOT";

/** The folder name below each area's base folder. */
inline constexpr const char* companyFolderName = "Tarnwick Software";
