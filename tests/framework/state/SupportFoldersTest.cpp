/*
 * Checks where settings, content, housekeeping and shared content are placed on disk. The first
 * test feeds made-up environments to the locating function through a lookup callback, so the real
 * environment has no influence. The second asks the real accessors for their paths and compares
 * them relative to the test root, which must be set in the environment and exist before the run.
 */
#include <gtest/gtest.h>

#include "effects/processors/reverb/ImpulseFiles.h"
#include "framework/hosting/PluginListFile.h"
#include "framework/hosting/PluginListWindow.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"

#include <map>

namespace
{
    using Environment = std::map<juce::String, juce::String>;

    // Resolves an area against a map instead of the process environment. A name missing from the
    // map yields an empty string, so an unset variable and an empty one look the same to the code
    // under test.
    juce::File locate (SupportArea area, const Environment& environment)
    {
        return locateSupportFolder (area, [&environment] (const char* name)
        {
            const auto found = environment.find (name);
            return found != environment.end() ? found->second : juce::String();
        });
    }

    // One environment with the full path expected for each of the four areas.
    struct Placement
    {
        const char* description;
        Environment environment;
        const char* settings;
        const char* content;
        const char* housekeeping;
        const char* sharedContent;
    };
}

TEST (SupportFolders, EachAreaFollowsTheDesktopFoldersOrTheRedirection)
{
    const Environment home { { "HOME", "/home/ann" } };
    const Environment xdg { { "HOME", "/home/ann" }, { "XDG_CONFIG_HOME", "/x/conf" },
                            { "XDG_DATA_HOME", "/x/data" }, { "XDG_CACHE_HOME", "/x/cache" } };
    // The three ways a value can fail to be an absolute path: a bare name, an empty string and a
    // path starting with a dot. Each must fall back to the default below HOME.
    const Environment relativeXdg { { "HOME", "/home/ann" }, { "XDG_CONFIG_HOME", "conf" },
                                    { "XDG_DATA_HOME", "" }, { "XDG_CACHE_HOME", "./cache" } };
    // The XDG values are kept on purpose, to show that the redirection wins over them.
    auto redirected = xdg;
    redirected[appDataRootVariable] = "/tmp/root";

    // Shared content stays under /opt whatever HOME and the XDG variables say; only the
    // redirection moves it. With the root at /tmp/root, the areas become its config, data, cache
    // and common subfolders.
    const Placement placements[] = {
        { "XDG variables unset", home,
          "/home/ann/.config/Tarnwick Software", "/home/ann/.local/share/Tarnwick Software",
          "/home/ann/.cache/Tarnwick Software", "/opt/Tarnwick Software" },
        { "XDG variables set", xdg,
          "/x/conf/Tarnwick Software", "/x/data/Tarnwick Software",
          "/x/cache/Tarnwick Software", "/opt/Tarnwick Software" },
        { "relative or empty XDG variables count as unset", relativeXdg,
          "/home/ann/.config/Tarnwick Software", "/home/ann/.local/share/Tarnwick Software",
          "/home/ann/.cache/Tarnwick Software", "/opt/Tarnwick Software" },
        { "the test root redirects everything", redirected,
          "/tmp/root/config/Tarnwick Software", "/tmp/root/data/Tarnwick Software",
          "/tmp/root/cache/Tarnwick Software", "/tmp/root/common/Tarnwick Software" },
    };

    for (const auto& p : placements)
    {
        // Adds the case's description to a failure message, since the expectations are the same
        // lines for each case.
        SCOPED_TRACE (p.description);
        EXPECT_EQ (locate (SupportArea::settings, p.environment).getFullPathName(), p.settings);
        EXPECT_EQ (locate (SupportArea::content, p.environment).getFullPathName(), p.content);
        EXPECT_EQ (locate (SupportArea::housekeeping, p.environment).getFullPathName(), p.housekeeping);
        EXPECT_EQ (locate (SupportArea::sharedContent, p.environment).getFullPathName(), p.sharedContent);
    }
}

TEST (SupportFolders, EveryFileAndFolderKeepsItsNameInItsArea)
{
    const juce::File root (juce::SystemStats::getEnvironmentVariable (appDataRootVariable, {}));
    // Without an existing root the relative paths below would mean nothing, so the test stops
    // here.
    ASSERT_TRUE (root.isDirectory());

    // Pins the names below each area, because a renamed folder would leave existing files unfound.
    // The plugin list sits beside the Settings folder, not in it, and user presets and common
    // presets belong to different areas.
    const struct
    {
        juce::File actual;
        const char* expected;
    } items[] = {
        { MySharedData::getSettingsFolder(),                "config/Tarnwick Software/Settings" },
        { MySharedData::getUserDataFile(),                  "config/Tarnwick Software/Settings/user" },
        { PluginListWindow::getDeadMansPedalFile(),         "config/Tarnwick Software/Settings/RecentlyCrashedPluginsList" },
        { PluginListFile::getDefaultFile(),                 "config/Tarnwick Software/plugins.xml" },
        { PresetFiles::getUserPresetsFolder(),              "data/Tarnwick Software/Presets" },
        { ImpulseFiles::getClipFolder(),                    "data/Tarnwick Software/Downloads/API/Media/1/Caveglass" },
        { supportFolder (SupportArea::housekeeping),        "cache/Tarnwick Software" },
        { PresetFiles::getCommonPresetsFolder(),            "common/Tarnwick Software/Presets" },
    };

    for (const auto& item : items)
        EXPECT_EQ (item.actual.getRelativePathFrom (root), item.expected);
}
