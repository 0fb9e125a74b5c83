#include "framework/processor/PresetSearch.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"

#include <set>

namespace
{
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

        for (const auto& root : { PresetFiles::getCommonPresetsFolder(), PresetFiles::getUserPresetsFolder() })
            for (const auto& folder : root.getChildFile (product).findChildFiles (juce::File::findDirectories, false))
                for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.fx"))
                    found.add ({ file.getFileNameWithoutExtension(), folder.getFileName(), file.getFullPathName() });

        return found;
    }
}

void PresetSearch::triggerPresetSearch (InternalPlugin& processor)
{
    if (! processor.isMasterProcessor() || presetSearchRunning.exchange (true))
        return;

    // The folders are read without the library lock; only the merge takes it.
    const auto files = findPresetFiles (processor.getName());

    if (auto* library = MySharedData::getInstance()->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        std::set<juce::String> known;

        for (const auto& entry : processor.presetsTree)
            known.insert (entry["name"].toString().toLowerCase());

        for (const auto& f : files)
        {
            if (known.count (f.name.toLowerCase()) > 0)
                continue;

            juce::ValueTree entry ("preset");
            entry.setProperty ("name", f.name, nullptr);
            entry.setProperty ("pack", f.pack, nullptr);
            entry.setProperty ("path", f.path, nullptr);
            processor.presetsTree.appendChild (entry, nullptr);
            known.insert (f.name.toLowerCase());
        }
    }

    presetSearchRunning = false;
}

juce::ValueTree PresetSearch::getPackPresets (InternalPlugin& processor)
{
    if (auto* library = MySharedData::getInstance()->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        std::set<juce::String> seen;

        for (const auto& entry : processor.presetsTree)
        {
            const auto pack = entry["pack"].toString();

            if (pack.isEmpty() || ! seen.insert (pack).second)
                continue;

            library->getPack (processor.getName(), pack).getOrCreateChildWithName ("presets", nullptr);
        }
    }

    return processor.packsTree;
}
