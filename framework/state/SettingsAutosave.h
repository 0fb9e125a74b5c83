#pragma once

#include "framework/state/SettingsGroups.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Writes the settings groups that changed soon after they change, so that a program ended by a
    signal or a crash keeps the user's settings.

    It listens to every group of a SettingsGroups; a change marks its group, and the marked groups
    are written together (through the groups' safe file writing) once no change has come for
    delayMs, or at the latest maxDelayMs after the first change: a burst of changes (a drag, a
    restored state) is one write per group. While isReady says no (nothing may be written before
    the settings are ready), marked groups wait for the next change or flush.

    Threads: the groups belong to the message thread, where changes arrive and writes run.
*/
class SettingsAutosave : private juce::ValueTree::Listener,
                         private juce::Timer
{
public:
    SettingsAutosave (SettingsGroups& groups, std::function<bool()> isReady);
    ~SettingsAutosave() override;

    /** Writes every marked group now (when ready). Message thread. */
    void flush();

    /** Whether a group is marked and not yet written. Message thread. */
    bool hasPendingWrites() const                               { return ! pending.isEmpty(); }

    static constexpr int delayMs = 500;
    static constexpr int maxDelayMs = 3000;

private:
    void markChanged (const juce::ValueTree& changed);
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override    { markChanged (tree); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override               { markChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override        { markChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override                { markChanged (parent); }

    SettingsGroups& groups;
    std::function<bool()> isReady;
    juce::ValueTree allSettings;
    juce::StringArray pending;
    juce::uint32 firstChangeMs = 0;

    JUCE_DECLARE_NON_COPYABLE (SettingsAutosave)
};
