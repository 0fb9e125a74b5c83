#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** The settings groups of the process: one value tree per group name, all children of one tree
    "ALLSettings", each stored as "<group>.settings" (binary value-tree format) in one folder.

    A group is read from its file the first time it is asked for; every holder then shares that
    tree. Writes go through a temporary file, so a crash or a full disk never loses the previous
    file; a file that cannot be read is moved aside (never deleted) and the group starts empty.

    Threads: get and the trees themselves belong to the message thread (other threads hand their
    changes to it); write, writeAll and readGroupFile may run on any thread.
*/
class SettingsGroups
{
public:
    explicit SettingsGroups (const juce::File& folder);

    /** The group, read from its file on first use. A name that is not a usable file name gives
        a group that lives in memory only.
    */
    juce::ValueTree get (const juce::String& group);

    /** Whether the group has been read or created already. */
    bool contains (const juce::String& group) const;

    /** Writes a tree as the group's file; false (old file untouched) when it could not. */
    bool write (const juce::String& group, const juce::ValueTree& tree) const;

    /** Writes every group held. */
    void writeAll() const;

    /** The file of a group, or an empty File for a name that is not a usable file name. */
    juce::File getFileFor (const juce::String& group) const;

    /** Reads a settings or account file. A missing file gives an invalid tree; an unreadable one
        is moved aside and also gives an invalid tree, with the reason in error.
    */
    static juce::ValueTree readFileOrMoveAside (const juce::File& file, juce::String* error = nullptr);

    juce::ValueTree getAllSettings() const                     { return allSettings; }
    const juce::File& getFolder() const noexcept               { return folder; }

    /** How many group files have been read (each group at most once). */
    int getNumFileReads() const noexcept                       { return fileReads; }

    /** How many group files have been written. */
    int getNumFileWrites() const noexcept                      { return fileWrites.load(); }

    /** Group files that could not be read (one line each). */
    const juce::StringArray& getProblems() const noexcept      { return problems; }

private:
    juce::File folder;
    juce::StringArray problems;
    juce::ValueTree allSettings { "ALLSettings" };
    int fileReads = 0;
    mutable std::atomic<int> fileWrites { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsGroups)
};
