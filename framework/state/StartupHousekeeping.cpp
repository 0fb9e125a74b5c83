#include "framework/state/StartupHousekeeping.h"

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
        juce::ZipFile zip (archive);

        if (zip.getNumEntries() == 0)
        {
            problems.add ("\"" + archive.getFileName() + "\" is not a readable archive");
            continue;
        }

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            const auto target = contentFolder.getChildFile (entry->filename.replaceCharacter ('\\', '/'));

            if (! target.isAChildOf (contentFolder))
            {
                problems.add ("\"" + archive.getFileName() + "\": entry \"" + entry->filename + "\" points outside the folder");
                continue;
            }

            if (target.existsAsFile() && target.getLastModificationTime() >= entry->fileTime)
                continue;

            if (const auto result = zip.uncompressEntry (i, contentFolder, juce::ZipFile::OverwriteFiles::yes,
                                                         juce::ZipFile::FollowSymlinks::no);
                result.failed())
                problems.add ("\"" + archive.getFileName() + "\": " + result.getErrorMessage());
        }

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
