/*
 * Maps group names to trees held under one root and to files in one folder. get serves a group
 * from the root, or else builds it from its file and attaches it; write and writeAll go the other
 * way. The file name always comes from getFileFor, whose empty File marks a group that has no
 * file.
 */
#include "framework/state/SettingsGroups.h"

#include "framework/state/PresetFiles.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/ValueTreeData.h"

SettingsGroups::SettingsGroups (const juce::File& settingsFolder)
    : folder (settingsFolder)
{
}

juce::File SettingsGroups::getFileFor (const juce::String& group) const
{
    if (! PresetFiles::isAcceptableName (group))
        return {};

    return folder.getChildFile (group + ".settings");
}

bool SettingsGroups::contains (const juce::String& group) const
{
    return group.isNotEmpty() && allSettings.getChildWithName (group).isValid();
}

juce::ValueTree SettingsGroups::get (const juce::String& group)
{
    if (group.isEmpty())
        return {};

    if (auto existing = allSettings.getChildWithName (group); existing.isValid())
        return existing;

    // The type comes from the requested name; the copy below takes over only properties and
    // children, whatever type the file's root has.
    juce::ValueTree created (group);

    if (const auto file = getFileFor (group); file.existsAsFile())
    {
        ++fileReads;

        juce::String error;

        if (const auto stored = readFileOrMoveAside (file, &error); stored.isValid())
            created.copyPropertiesAndChildrenFrom (stored, nullptr);
        else if (error.isNotEmpty())
            problems.add (error);
    }

    // Attached only after filling, so listeners on the root get one child-added call, whose parent
    // is the root itself, instead of a change for each loaded value.
    allSettings.appendChild (created, nullptr);
    return created;
}

bool SettingsGroups::write (const juce::String& group, const juce::ValueTree& tree) const
{
    const auto file = getFileFor (group);

    if (file == juce::File() || ! tree.isValid())
        return false;

    // A folder where the file belongs (left by an old version) gives way to the file.
    if (file.isDirectory())
        file.deleteRecursively();

    if (! ValueTreeData::writeFile (tree, file))
        return false;

    ++fileWrites;
    return true;
}

void SettingsGroups::writeAll() const
{
    for (const auto& group : allSettings)
        write (group.getType().toString(), group);
}

juce::ValueTree SettingsGroups::readFileOrMoveAside (const juce::File& file, juce::String* error)
{
    // A missing file leaves error untouched, which get takes as a new group and not as a problem.
    if (! file.existsAsFile())
        return {};

    juce::String why;
    auto tree = ValueTreeData::readFile (file, &why);

    if (tree.isValid())
        return tree;

    // Keep what could not be read: the next write would otherwise replace it for good.
    const auto aside = file.getSize() > 0 ? SafeFileWriter::moveAside (file) : juce::File();

    // An empty file is not moved aside but is still reported, without the "kept as" part.
    if (error != nullptr)
        *error = "\"" + file.getFileName() + "\" cannot be read (" + why + ")"
                   + (aside != juce::File() ? "; kept as \"" + aside.getFileName() + "\"" : juce::String());

    return {};
}
