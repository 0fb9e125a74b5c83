#include "framework/state/StartupHousekeeping.h"

#include "framework/state/PackInstaller.h"

juce::StringArray StartupHousekeeping::run (const juce::File& housekeepingFolder, const juce::File& contentFolder)
{
    auto problems = unpackArchives (housekeepingFolder, contentFolder);
    emptyUpdates (housekeepingFolder);
    return problems;
}

juce::StringArray StartupHousekeeping::unpackArchives (const juce::File& housekeepingFolder, const juce::File& contentFolder)
{
    juce::StringArray problems;

    if (! housekeepingFolder.isDirectory())
        return problems;

    const auto setAside = housekeepingFolder.getChildFile ("Unpacked Archives");

    for (const auto& archive : housekeepingFolder.findChildFiles (juce::File::findFiles, false, "*.zip"))
    {
        // The same checks as every pack, whole or not at all; what the user changed since the
        // archive was made stays.
        PackInstaller::Control control;
        control.keepNewerFiles = true;

        if (const auto result = PackInstaller::install (archive, contentFolder, {}, {}, control); result.failed())
            problems.add ("\"" + archive.getFileName() + "\" was not unpacked: " + result.getErrorMessage());

        // Set aside either way, so that no later start unpacks (or tries) it again.
        setAside.createDirectory();
        const auto destination = setAside.getChildFile (archive.getFileName());

        if (! archive.moveFileTo (destination))
            problems.add ("\"" + archive.getFileName() + "\" could not be set aside");
    }

    return problems;
}

void StartupHousekeeping::emptyUpdates (const juce::File& housekeepingFolder)
{
    for (const auto& file : housekeepingFolder.getChildFile ("Updates").findChildFiles (juce::File::findFiles, false))
        file.deleteFile();
}
