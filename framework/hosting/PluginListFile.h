#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Keeps the known-plug-in list in "plugins.xml": reads it once at construction and rewrites the
    whole file (through a temporary file, so a crash mid-write leaves the old file whole) every
    time the list announces a change. The file is shared by every deliverable of the user.

    Message thread: the list's change messages arrive there.
*/
class PluginListFile : private juce::ChangeListener
{
public:
    /** Creates the file (and its folders) empty when it is missing; when it holds a known-plug-in
        list, the list is recreated from it. Then listens to the list.
    */
    PluginListFile (juce::KnownPluginList& listToKeep, const juce::File& fileToUse);
    ~PluginListFile() override;

    /** "plugins.xml" in the user application-data folder. */
    static juce::File getDefaultFile();

    /** Writes the list's XML to file through a temporary file; false when it could not. */
    static bool write (const juce::KnownPluginList& list, const juce::File& file);

    /** Reads a list written by write into list; false (and list untouched) when the file holds none. */
    static bool read (juce::KnownPluginList& list, const juce::File& file);

    const juce::File& getFile() const noexcept     { return file; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::KnownPluginList& list;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListFile)
};
