#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

/** Points HOME and the XDG base folders at an empty temporary folder for the lifetime of the
    object, so that a test can see whether anything was written where a path beginning with "~"
    (or a default folder) would lead. The application-data folders of the tests stay where the
    test runner put them.
*/
class RedirectedHome
{
public:
    RedirectedHome()
    {
        folder.createDirectory();

        for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        {
            if (const auto* value = std::getenv (name))
                previous[name] = value;

            const auto path = juce::String (name) == "HOME" ? folder : folder.getChildFile (name);
            ::setenv (name, path.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~RedirectedHome()
    {
        for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        {
            if (const auto it = previous.find (name); it != previous.end())
                ::setenv (name, it->second.c_str(), 1);
            else
                ::unsetenv (name);
        }

        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept     { return folder; }

    /** Everything below the redirected home, relative paths; empty when nothing was written. */
    juce::StringArray written() const
    {
        juce::StringArray names;

        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
            names.add (e.getFile().getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

private:
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("home", {}, false) };
    std::map<std::string, std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (RedirectedHome)
};
