/*
 * Merges the ".fx" files found on disk into presetsTree and works out the packs from that tree. A
 * search first collects names, packs and paths, then appends the missing names under the library's
 * lock. getPackPresets walks the same tree under the same lock, so a preset merged earlier brings
 * its pack with it. With no library manager, neither method changes the trees.
 */
#include "framework/processor/InternalPlugin.h"

#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"

#include <set>

// The preset and pack lists that the preset browser searches. So far the preset list is brought
// up to date from the preset files on the calling thread; the lists' own search comes later.

namespace
{
    // One flag for all processors in the process: a request made while another search runs returns
    // at once and is not queued.
    std::atomic<bool> presetSearchRunning { false };

    struct FoundPreset
    {
        juce::String name, pack, path;
    };

    juce::Array<FoundPreset> findPresetFiles (const juce::String& product)
    {
        juce::Array<FoundPreset> found;

        if (! PresetFiles::isAcceptableName (product))
            return found;

        // Exactly one folder level counts as the pack: "Core/Pad.fx" under the product gives name
        // "Pad" and pack "Core". Common files come first, so in the merge they win over user files
        // of the same name.
        for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
            for (const auto& folder : root.getChildFile (product).findChildFiles (juce::File::findDirectories, false))
                for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.fx"))
                    found.add ({ file.getFileNameWithoutExtension(), folder.getFileName(), file.getFullPathName() });

        return found;
    }
}

void InternalPlugin::triggerPresetSearch()
{
    // The master test comes first, so a processor in a slot never sets the flag.
    if (! isMasterProcessor() || presetSearchRunning.exchange (true))
        return;

    // The folders are read without the library lock; only the merge takes it.
    const auto files = findPresetFiles (getName());

    if (auto* library = sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        std::set<juce::String> known;

        // Names are compared in lower case; an entry already listed keeps its own pack and path.
        for (const auto& entry : presetsTree)
            known.insert (entry["name"].toString().toLowerCase());

        for (const auto& f : files)
        {
            if (known.count (f.name.toLowerCase()) > 0)
                continue;

            juce::ValueTree entry ("preset");
            entry.setProperty ("name", f.name, nullptr);
            entry.setProperty ("pack", f.pack, nullptr);
            entry.setProperty ("path", f.path, nullptr);
            presetsTree.appendChild (entry, nullptr);
            // Also stops a second file of this name within the same pass.
            known.insert (f.name.toLowerCase());
        }
    }

    presetSearchRunning = false;
}

juce::ValueTree InternalPlugin::getPackPresets()
{
    if (auto* library = sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        juce::StringArray seen;

        for (const auto& entry : presetsTree)
        {
            const auto pack = entry["pack"].toString();

            // Presets without a pack add none, and a pack shared by several presets is handled
            // once.
            if (pack.isEmpty() || seen.contains (pack))
                continue;

            seen.add (pack);
            library->getPack (getName(), pack).getOrCreateChildWithName ("presets", nullptr);
        }
    }

    return packsTree;
}
