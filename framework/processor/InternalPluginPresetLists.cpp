// Preset lists: entries, names, packs and the import of preset files.

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/PresetSearch.h"
#include "framework/processor/PresetSearcher.h"

#include "framework/state/PresetFiles.h"

juce::ValueTree InternalPlugin::getPresetEntry (const juce::String& requestedName)
{
    auto name = toProperName (requestedName);
    const auto loaded = getLoadedPresetName();

    if (loaded.equalsIgnoreCase (name) && loaded != name)
        name = toProperName (loaded);

    for (const auto& entry : presetsTree)
        if (entry["name"].toString() == name)
            return entry;

    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", name, nullptr);
    presetsTree.appendChild (entry, nullptr);
    return entry;
}

juce::File InternalPlugin::filePresetIntoPack (const juce::File& file)
{
    return file;
}

juce::ValueTree InternalPlugin::getPackPresets()
{
    return PresetSearch::getPackPresets (*this);
}

void InternalPlugin::triggerPresetSearch()
{
    PresetSearch::triggerPresetSearch (*this);
}

bool InternalPlugin::isPresetSearchRunning() const
{
    return presetSearcher != nullptr && presetSearcher->isThreadRunning();
}

juce::String InternalPlugin::getQuickLaunchName (int index) const
{
    return juce::isPositiveAndBelow (index, quickLaunchNames.size()) ? quickLaunchNames[index] : juce::String();
}

void InternalPlugin::setQuickLaunchName (int index, const juce::String& name)
{
    if (juce::isPositiveAndBelow (index, quickLaunchNames.size()))
        quickLaunchNames.set (index, name);
    else if (index == quickLaunchNames.size())
        quickLaunchNames.add (name);
}

void InternalPlugin::mergePresetRecord (juce::ValueTree, bool)
{
}

void InternalPlugin::addPresetName (const juce::String& properName)
{
    if (properName.isNotEmpty() && ! presetNames.contains (properName, true))
        presetNames.add (properName);
}
