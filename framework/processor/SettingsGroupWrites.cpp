/*
 * Mirrors single processor settings into the loaded settings group at the moment they change.
 */
#include "framework/processor/SettingsGroupWrites.h"

#include "framework/processor/InternalPlugin.h"

bool SettingsGroupWrites::hasLoadedGroup (const InternalPlugin& processor)
{
    // Only a loaded group carries the processor's name (InternalPlugin::loadSettings).
    return processor.settingsTree.isValid() && processor.settingsTree.hasProperty ("pluginName");
}

void SettingsGroupWrites::storeLive (InternalPlugin& processor)
{
    if (hasLoadedGroup (processor))
        processor.liveParam.saveState (processor.settingsTree);
}

void SettingsGroupWrites::setArmToRec (InternalPlugin& processor, bool shouldBeArmed)
{
    // The processor's own flag changes even before its settings have loaded; only the copy in the
    // tree waits for a loaded group. The null argument means no undo step.
    processor.armToRec = shouldBeArmed;

    if (hasLoadedGroup (processor))
        processor.settingsTree.setProperty ("armToRec", shouldBeArmed, nullptr);
}
