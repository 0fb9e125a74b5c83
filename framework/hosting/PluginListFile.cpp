/*
 * Mirrors a known-plug-in list to an XML file. Construction loads the file and then registers for
 * changes; each change message rewrites everything through the static write, and destruction
 * unregisters first, as the list outlives this object.
 */
#include "framework/hosting/PluginListFile.h"

#include "framework/state/SupportFolders.h"

PluginListFile::PluginListFile (juce::KnownPluginList& listToKeep, const juce::File& fileToUse)
    : list (listToKeep), file (fileToUse)
{
    if (! file.existsAsFile())
        file.create();
    else
        read (list, file);

    list.addChangeListener (this);
}

PluginListFile::~PluginListFile()
{
    list.removeChangeListener (this);
}

juce::File PluginListFile::getDefaultFile()
{
    return supportFolder (SupportArea::settings).getChildFile ("plugins.xml");
}

bool PluginListFile::write (const juce::KnownPluginList& listToWrite, const juce::File& target)
{
    const auto xml = listToWrite.createXml();

    if (xml == nullptr || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        // The inner scope closes the stream before the temporary file replaces the target.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        xml->writeTo (out);
        out.flush();

        // Checked after the flush, since buffered bytes may fail only when they reach the disk.
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool PluginListFile::read (juce::KnownPluginList& listToFill, const juce::File& source)
{
    const auto xml = juce::parseXML (source);

    // Checked first because recreateFromXml clears the list before filling it.
    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return false;

    listToFill.recreateFromXml (*xml);
    return true;
}

void PluginListFile::changeListenerCallback (juce::ChangeBroadcaster*)
{
    write (list, file);
}
