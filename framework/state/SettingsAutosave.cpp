/*
 * Turns value-tree callbacks into delayed writes: markChanged finds the group a changed tree
 * belongs to and adds its name to pending, then the timer's flush passes each named group to
 * SettingsGroups::write. Only names are kept, so a write takes the group as it stands at flush
 * time.
 */
#include "framework/state/SettingsAutosave.h"

#include <utility>

SettingsAutosave::SettingsAutosave (SettingsGroups& g, std::function<bool()> ready)
    : groups (g), isReady (std::move (ready)), allSettings (g.getAllSettings())
{
    allSettings.addListener (this);
}

SettingsAutosave::~SettingsAutosave()
{
    allSettings.removeListener (this);
    stopTimer();
}

void SettingsAutosave::markChanged (const juce::ValueTree& changed)
{
    // The group is the ancestor that is a direct child of "ALLSettings"; a new group arriving
    // there is read from its file, not changed.
    auto group = changed;

    while (group.isValid() && group.getParent() != allSettings)
        group = group.getParent();

    if (! group.isValid())
        return;

    if (pending.isEmpty())
        firstChangeMs = juce::Time::getMillisecondCounter();

    pending.addIfNotAlreadyThere (group.getType().toString());

    const auto waited = (int) (juce::Time::getMillisecondCounter() - firstChangeMs);
    // A change 2800 ms after the first gets min (500, 200) = 200 ms; once 3000 ms have passed, the
    // floor of 1 keeps the interval positive.
    startTimer (juce::jmax (1, juce::jmin (delayMs, maxDelayMs - waited)));
}

void SettingsAutosave::timerCallback()
{
    stopTimer();
    flush();
}

void SettingsAutosave::flush()
{
    if (pending.isEmpty() || (isReady != nullptr && ! isReady()))
        return;

    // Emptied before the writes, so a group marked while they run starts a new batch.
    const auto names = std::exchange (pending, {});

    for (const auto& name : names)
        if (const auto group = allSettings.getChildWithName (name); group.isValid())
            groups.write (name, group);
}
