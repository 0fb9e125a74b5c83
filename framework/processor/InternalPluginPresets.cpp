// Presets: finding, loading, saving and stepping through ".fx" files.

#include "framework/processor/CurrentProcessorScope.h"
#include "framework/processor/InternalPlugin.h"

#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/state/PresetFiles.h"

namespace
{
    constexpr int presetLoadStopTimeoutMs = 6000;

    /** The index of a name in a list ignoring case, or -1. */
    int indexIgnoringCase (const juce::StringArray& list, const juce::String& name)
    {
        return name.isEmpty() ? -1 : list.indexOf (name, true);
    }

    // Top-level metadata that savePreset does not copy into a preset, whatever its case; the state
    // goes in as a child tree instead.
    bool isReservedProperty (const juce::Identifier& name)
    {
        return name.toString().equalsIgnoreCase ("owned") || name.toString().equalsIgnoreCase ("state");
    }
}

//==============================================================================
juce::File InternalPlugin::getFileForPreset (const juce::String& productName, const juce::String& presetName)
{
    return PresetFiles::findPresetFile (productName, presetName);
}

juce::ValueTree InternalPlugin::loadPresetXml (const juce::File& file, juce::String* error)
{
    return PresetFiles::loadPresetXml (file, error);
}

StoreClient& InternalPlugin::getWebClient()
{
    // Created on first use, with the reply listener attached before the caller can send a request.
    if (webClient == nullptr)
    {
        webClient = ContentServices::makeStoreClient();
        listenToStoreReplies (*webClient);
    }

    return *webClient;
}

void InternalPlugin::setWebClient (std::shared_ptr<StoreClient> client)
{
    // The old client is shared and may outlive this call, so its callback is cleared first. After
    // a null client, the next getWebClient makes a new one.
    if (webClient != nullptr)
        webClient->setReplyCallback (nullptr);

    webClient = std::move (client);

    if (webClient != nullptr)
        listenToStoreReplies (*webClient);
}

void InternalPlugin::startUsageSession()
{
    // Runs once per master processor; processors in slots start no session.
    if (! isMaster || usageSessionStarted)
        return;

    usageSessionStarted = true;
    getWebClient().startSession (getName(), getVersionNumber());
}

//==============================================================================
void InternalPlugin::loadPresetByName (const juce::String& requestedName, bool force)
{
    // Processors created while this one loads (in its effect slots) attach to it.
    const ScopedCurrentProcessor current (this);

    // Set before any check, so even a refused name counts as a request.
    presetLoadRequested = true;
    const auto name = toProperName (requestedName);

    if (! PresetFiles::isAcceptableName (name))
    {
        setLastStateError ("\"" + requestedName + "\" is not a usable preset name");
        return;
    }

    const auto file = getFileForPreset (getName(), name);

    // Without force, asking for the preset already loaded changes nothing and leaves a running
    // load alone.
    if (! force && getLoadedPresetName().equalsIgnoreCase (name))
        return;

    // A load still running is stopped before new metadata and state are put in place.
    if (isLoading())
    {
        restoring = false;
        loadSaveThread->stopJob (presetLoadStopTimeoutMs);
    }

    pendingDownloadName = name;

    // The file may be incomplete while its download runs, so it is not read yet.
    if (file != juce::File() && getWebClient().isDownloading (file.getFullPathName()))
        return;

    if (! file.existsAsFile())
    {
        requestPresetDownload (name);
        return;
    }

    juce::String error;
    auto tree = loadPresetXml (file, &error);

    // An unreadable file leaves the current metadata and state as they were.
    if (! tree.isValid())
    {
        setLastStateError (error);
        return;
    }

    setLastStateError ({});

    if (force)
        presetDownloadEnded (name);

    // A newer version in the library: load this one now and fetch the newer one.
    const auto local = tree.hasProperty ("product_version") ? (float) tree["product_version"] : -1.0f;
    // With the file at 1.20 and the library at 1.30, 1.20 loads now and the newer one is
    // requested. A file without a version counts as -1, below the default of 0, so it is requested
    // too.
    auto libraryVersion = 0.0f;

    if (auto* library = sharedData->getLibraryManager())
        libraryVersion = (float) library->getPreset (getName(), name).getProperty ("product_version", 0.0f);

    if (libraryVersion > local)
        requestPresetDownload (name);

    // The fade happens on the load/save thread before the state is applied.
    restoreMetaFromChunk (tree);
    updatePresetEntry (tree, false);
    LoadStateNode (tree, false);

    // LoadStateNode has already assigned stateTree on this thread and only posted the applying, so
    // the test sees its result.
    if (stateTree.getNumChildren() == 0 && stateTree.getNumProperties() == 0)
    {
        // The reset below clears both places getLoadedPresetName reads, so the name is kept here
        // for stepToPreset to find its position.
        statelessPresetName = name;
        presetIndex = indexIgnoringCase (presetNames, name);
        resetMetaAndState();
    }
    else
    {
        statelessPresetName.clear();
        // takeState has finished with the hex text by now, so the entry is updated again without
        // it.
        tree.removeProperty ("state", nullptr);
        updatePresetEntry (tree, false);
        sendChangeMessage();
    }
}

// Builds a preset from the metadata and the current state and writes it under the user's folder.
// Returns the file written, or an empty File on failure; a refused name or a failed write also
// sets the last state error.
juce::File InternalPlugin::savePreset()
{
    // During a load createStateTree can return the tree being loaded instead of the current
    // parameter values, so nothing is saved.
    if (isLoading())
        return {};

    const juce::ScopedLock sl (presetLock);

    metaTree.setProperty ("product_name", getName(), nullptr);
    metaTree.setProperty ("product_version", juce::String (getVersionNumber(), 2), nullptr);

    juce::ValueTree preset ("Preset");
    // A ValueTree child has one parent at a time, so the preset gets a copy and metaTree keeps its
    // own.
    preset.appendChild (metaTree.getOrCreateChildWithName ("asset", nullptr).createCopy(), nullptr);

    for (int i = 0; i < metaTree.getNumProperties(); ++i)
    {
        const auto property = metaTree.getPropertyName (i);
        const auto& value = metaTree[property];

        // Object values have no plain text form for an XML attribute.
        if (! isReservedProperty (property) && ! value.isObject())
            preset.setProperty (property, value, nullptr);
    }

    // False leaves out the session child and the parameters stored only with a session.
    preset.appendChild (createStateTree (false), nullptr);

    auto name = preset["name"].toString();

    if (name.isEmpty())
        name = preset["preset_name"].toString();

    if (! PresetFiles::isAcceptableName (name) || ! PresetFiles::isAcceptableName (getName()))
    {
        setLastStateError (name.isEmpty() ? juce::String ("The preset has no name")
                                          : "\"" + name + "\" is not a usable preset name");
        return {};
    }

    preset.setProperty ("preset_name", name, nullptr);

    auto pack = juce::String ("User");

    // Other accounts always save to "User". A developer account uses the preset's own pack, or
    // "Core" if it has none; an unusable pack name falls back to "User".
    if (sharedData->isDeveloperAccount())
        pack = preset.getProperty ("pack", "Core").toString();

    if (! PresetFiles::isAcceptableName (pack))
        pack = "User";

    // Characters illegal in file names are dropped here only; preset_name keeps the full name.
    const auto fileName = juce::File::createLegalFileName (name) + ".fx";
    const auto folder = PresetFiles::getUserPresetsFolder().getChildFile (getName());
    const auto target = folder.getChildFile (pack).getChildFile (fileName);

    if (! PresetFiles::writePresetXml (preset, target))
    {
        setLastStateError ("The preset \"" + name + "\" could not be written");
        return {};
    }

    // Only now that the new file is safe: the user's own older copies elsewhere go, so that the
    // name lives in one place. Presets in other packs (bought or built in) are left alone.
    if (const auto loose = folder.getChildFile (fileName); loose.existsAsFile())
        loose.deleteFile();

    // In pack "User" that path is the target just written, so it must not be deleted.
    if (pack != "User")
        if (const auto own = folder.getChildFile ("User").getChildFile (fileName); own.existsAsFile())
            own.deleteFile();

    setLastStateError ({});
    savedStateTree = stateTree.createCopy();
    sendChangeMessage();
    return target;
}

void InternalPlugin::reloadCurrentPreset()
{
    // Copied first, because loading replaces the metadata the name is read from.
    const auto name = getLoadedPresetName();

    if (name.isEmpty())
        return;

    // The local file stays until a good new copy has arrived (the download replaces it then).
    loadPresetByName (name, true);
    presetDownloadEnded (toProperName (name));
    requestPresetDownload (toProperName (name));
}

void InternalPlugin::forgetPreset (const juce::String& name)
{
    if (auto* library = sharedData->getLibraryManager())
        presetsTree.removeChild (presetsTree.getChildWithName (library->entryTypeFor (name)), nullptr);

    // Deletes from disk whichever file the preset lookup finds for this name.
    if (const auto file = getFileForPreset (getName(), name); file.existsAsFile())
        file.deleteFile();

    const juce::ScopedLock sl (presetLock);
    // Case counts here: forgetting "Pad" leaves "pad" in the list.
    presetNames.removeString (name, false);
}

//==============================================================================
juce::StringArray InternalPlugin::getPresetNameList() const
{
    return presetNames;
}

juce::String InternalPlugin::getLoadedPresetName() const
{
    // The metadata wins; otherwise the name createStateTree stored in the state is used, which a
    // restored state brings back.
    const auto name = metaTree["name"].toString();
    return name.isNotEmpty() ? name : stateTree["loaded_preset"].toString();
}

const juce::String InternalPlugin::getProgramName (int index)
{
    // Index 0 is the one program with a name; others give an empty string.
    if (index != 0)
        return {};

    const auto name = getLoadedPresetName();
    return name.isNotEmpty() ? name : juce::String ("Default");
}

juce::String InternalPlugin::getPresetPluginVersion()
{
    // Adds an empty asset child if there is none. With neither version set, the result is "0 0".
    const auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    return metaTree.getProperty ("plugin_version", "0").toString() + " "
         + asset.getProperty ("plugin_version", "0").toString();
}

float InternalPlugin::getVersionNumber() const
{
    juce::PluginDescription description;
    fillInPluginDescription (description);
    // Parses the version text as a number; text that does not start with one gives 0.
    return description.version.getFloatValue();
}

juce::StringArray InternalPlugin::getPresetFolder() const
{
    if (auto* library = sharedData->getLibraryManager())
        return library->findPackFolderNames (getName());

    return {};
}

juce::StringArray InternalPlugin::getPackFolder (const juce::String& pack) const
{
    if (auto* library = sharedData->getLibraryManager())
        return library->findPresetNames (getName(), pack);

    return {};
}

//==============================================================================
void InternalPlugin::loadPresetAtIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, presetNames.size()))
        return;

    // Set before loading, so if the load fails or waits for a download, the next step still
    // continues from here. Force reloads the entry even if it is already current.
    presetIndex = index;
    loadPresetByName (presetNames[index], true);
}

void InternalPlugin::loadNextPreset()
{
    stepToPreset (1);
}

void InternalPlugin::loadPreviousPreset()
{
    stepToPreset (-1);
}

void InternalPlugin::stepToPreset (int direction)
{
    const auto n = presetNames.size();

    if (n == 0)
        return;

    // The position comes from the last index, then the loaded name, then the name kept for a
    // preset without state.
    auto start = presetIndex;

    if (start < 0)
        start = indexIgnoringCase (presetNames, getLoadedPresetName());

    if (start < 0 && statelessPresetName.isNotEmpty())
        start = indexIgnoringCase (presetNames, statelessPresetName);

    // C++ remainders keep the dividend's sign: from -1, "next" starts at 0 and "previous" at
    // n - 2 (0 when n is 1).
    const auto first = direction > 0 ? (start + 1) % n : (n - 1 + start) % n;
    auto i = first;

    // Skips names whose file is missing and wraps round at both ends. With five names and start 2,
    // "next" tries 3, 4, 0, 1 and finally 2 itself; if no file exists, nothing is loaded.
    do
    {
        if (getFileForPreset (getName(), presetNames[i]).existsAsFile())
        {
            loadPresetAtIndex (i);
            return;
        }

        i = direction > 0 ? (i + 1) % n : (n - 1 + i) % n;
    }
    while (i != first);
}
