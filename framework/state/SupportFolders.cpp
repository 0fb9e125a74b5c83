#include "framework/state/SupportFolders.h"

namespace
{
    juce::File supportFolderBelow (juce::File applicationData)
    {
        return applicationData.getChildFile ("Application Support").getChildFile ("Tarnwick Software");
    }

    juce::File applicationDataFolder (juce::File::SpecialLocationType type, const char* redirectedName)
    {
        const auto root = juce::SystemStats::getEnvironmentVariable (appDataRootVariable, {});

        if (root.isNotEmpty() && juce::File::isAbsolutePath (root))
            return juce::File (root).getChildFile (redirectedName);

        return juce::File::getSpecialLocation (type);
    }
}

const juce::File& userSupportFolder()
{
    static const juce::File folder = supportFolderBelow (
        applicationDataFolder (juce::File::userApplicationDataDirectory, "user"));
    return folder;
}

const juce::File& commonSupportFolder()
{
    static const juce::File folder = supportFolderBelow (
        applicationDataFolder (juce::File::commonApplicationDataDirectory, "common"));
    return folder;
}
