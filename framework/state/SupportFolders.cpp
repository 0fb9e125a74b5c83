/*
 * Finds an area's folder by trying sources in order: the redirect variable, the area's XDG
 * variable, then a default below the home folder; the shared area has only the redirect and /opt.
 * Variables are read through lookUp, so locateSupportFolder can answer for a made-up environment,
 * while supportFolder keeps the answers for the real one.
 */
#include "framework/state/SupportFolders.h"

namespace
{
    struct AreaBase
    {
        const char* xdgVariable;      // null for the shared area, which has no per-user variable
        const char* homeRelative;     // the default below the home folder
        const char* redirectedName;   // the sub-folder of MORVEL_APP_DATA_ROOT
    };

    AreaBase baseOf (SupportArea area)
    {
        switch (area)
        {
            case SupportArea::settings:      return { "XDG_CONFIG_HOME", ".config", "config" };
            case SupportArea::content:       return { "XDG_DATA_HOME", ".local/share", "data" };
            case SupportArea::housekeeping:  return { "XDG_CACHE_HOME", ".cache", "cache" };
            case SupportArea::sharedContent: break;
        }

        return { nullptr, nullptr, "common" };
    }

    // The path is tested before a File is made from it, since juce::File expects an absolute one.
    // The empty File tells callers to try their next source.
    juce::File absoluteOrNone (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    juce::File homeFolder (const std::function<juce::String (const char*)>& lookUp)
    {
        if (const auto home = absoluteOrNone (lookUp ("HOME")); home != juce::File())
            return home;

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File baseFolder (SupportArea area, const std::function<juce::String (const char*)>& lookUp)
    {
        const auto base = baseOf (area);

        // Comes first so that it overrides everything else: with the variable at /tmp/t, content
        // is based in /tmp/t/data even when XDG_DATA_HOME is set.
        if (const auto root = absoluteOrNone (lookUp (appDataRootVariable)); root != juce::File())
            return root.getChildFile (base.redirectedName);

        // Has to stay ahead of the lines below, which would use the shared area's null variable
        // name and null home path.
        if (base.xdgVariable == nullptr)
            return juce::File ("/opt");

        if (const auto xdg = absoluteOrNone (lookUp (base.xdgVariable)); xdg != juce::File())
            return xdg;

        return homeFolder (lookUp).getChildFile (base.homeRelative);
    }

    juce::String environmentVariable (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }
}

juce::File locateSupportFolder (SupportArea area, const std::function<juce::String (const char*)>& lookUp)
{
    return baseFolder (area, lookUp).getChildFile (companyFolderName);
}

const juce::File& supportFolder (SupportArea area)
{
    // The first call, for whichever area, resolves all four; a later change to the environment is
    // not seen.
    static const juce::File settings      = locateSupportFolder (SupportArea::settings, environmentVariable);
    static const juce::File content       = locateSupportFolder (SupportArea::content, environmentVariable);
    static const juce::File housekeeping  = locateSupportFolder (SupportArea::housekeeping, environmentVariable);
    static const juce::File sharedContent = locateSupportFolder (SupportArea::sharedContent, environmentVariable);

    switch (area)
    {
        case SupportArea::settings:      return settings;
        case SupportArea::content:       return content;
        case SupportArea::housekeeping:  return housekeeping;
        case SupportArea::sharedContent: break;
    }

    return sharedContent;
}
