// The processor's settings: its group in the shared settings, shared by every processor of the
// same name (MIDI mappings, "Live", record arm, quick-launch names), loaded once by the master
// processor and written back when the master processor goes.

#include "framework/processor/InternalPlugin.h"

#include "framework/state/MySharedData.h"
#include "framework/state/PlugLoadSave.h"

namespace
{
    constexpr int numQuickLaunchNames = 10;

    juce::Identifier favouriteKey (int i)
    {
        return juce::Identifier ("favorite" + juce::String (i));
    }
}

void InternalPlugin::startSettingsLoad()
{
    // Once per processor: the first load replaces the empty initial tree by the shared group.
    if (! isMaster || settingsTree.getNumProperties() > 0)
        return;

    settingsTree.setProperty ("loaded", true, nullptr);
    loadSaveThread->startJob (PlugLoadSave::loadSettingsJob, {});
}

void InternalPlugin::loadSettings()
{
    // Message thread: the group is shared with every processor of this name and its editors.
    settingsTree = sharedData->getSettings (getName());

    if (! settingsTree.isValid())
        return;

    settingsTree.setProperty ("pluginName", getName(), nullptr);

    liveParam.loadState (settingsTree);
    setLiveMode (liveParam.getPlainValue() != 0.0f);

    armToRec = settingsTree.getProperty ("armToRec", armToRec);

    quickLaunchNames.clearQuick();

    for (int i = 0; i < numQuickLaunchNames; ++i)
        quickLaunchNames.add (settingsTree.getProperty (favouriteKey (i), juce::String()).toString());

    for (auto* p : params)
        p->loadMidiSettings (settingsTree);

    loadExtraSettings (settingsTree);

    sharedData->settingsReady = true;
}

void InternalPlugin::saveSettings()
{
    if (! settingsTree.isValid())
        return;

    for (int i = 0; i < numQuickLaunchNames; ++i)
        settingsTree.setProperty (favouriteKey (i), quickLaunchNames[i], nullptr);

    liveParam.saveState (settingsTree);
    settingsTree.setProperty ("armToRec", armToRec, nullptr);

    for (auto* p : params)
        p->saveMidiSettings (settingsTree);

    if (settingsTree.hasProperty ("pluginName"))
        sharedData->writeSettingsFile (settingsTree["pluginName"].toString(), settingsTree);
}
