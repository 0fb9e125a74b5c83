#include "library/LibraryManager.h"

#include "framework/state/PresetFiles.h"

namespace
{
    const juce::String samplePlayer { "Sample Player" };
}

LibraryManager::LibraryManager() = default;
LibraryManager::~LibraryManager() = default;

juce::Identifier LibraryManager::entryTypeFor (const juce::String& presetName) const
{
    const auto reduced = presetName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return reduced.isEmpty() ? juce::Identifier ("_") : juce::Identifier (reduced);
}

juce::ValueTree LibraryManager::getProductPresets (const juce::String& product)
{
    const juce::ScopedLock sl (lock);

    if (product == samplePlayer)
        return samples;

    return presets.getOrCreateChildWithName (entryTypeFor (product), nullptr);
}

juce::ValueTree LibraryManager::getPreset (const juce::String& product, const juce::String& presetName)
{
    const juce::ScopedLock sl (lock);
    return getProductPresets (product).getChildWithName (entryTypeFor (presetName));
}

juce::ValueTree LibraryManager::getPack (const juce::String& product, const juce::String& pack)
{
    const juce::ScopedLock sl (lock);
    auto& list = product == samplePlayer ? audioPacks : packs;

    for (auto child : list)
        if (child["product_name"].toString() == product && child["name"].toString() == pack)
            return child;

    juce::ValueTree record ("pack");
    record.setProperty ("product_name", product, nullptr);
    record.setProperty ("name", pack, nullptr);
    list.appendChild (record, nullptr);
    return record;
}

juce::StringArray LibraryManager::findPackFolderNames (const juce::String& product) const
{
    juce::StringArray names;

    if (! PresetFiles::isAcceptableName (product))
        return names;

    for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
        for (const auto& folder : root.getChildFile (product).findChildFiles (juce::File::findDirectories, false))
            names.add (folder.getFileName());

    names.removeDuplicates (false);
    names.sort (true);
    return names;
}

juce::StringArray LibraryManager::findPresetNames (const juce::String& product, const juce::String& pack) const
{
    juce::StringArray names;

    if (! PresetFiles::isAcceptableName (product) || ! PresetFiles::isAcceptableName (pack))
        return names;

    for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
        for (const auto& file : root.getChildFile (product).getChildFile (pack).findChildFiles (juce::File::findFiles, false, "*.fx"))
            names.add (file.getFileNameWithoutExtension());

    names.removeDuplicates (false);
    names.sort (true);
    return names;
}
