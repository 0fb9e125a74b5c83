#pragma once

class InternalPlugin;

/** What a processor keeps in its settings group besides the MIDI mappings and quick-launch
    names ("Live" and the record arm), put into the group the moment it changes. The shared
    settings write a changed group soon after (SettingsAutosave), so a program ended by a signal
    keeps it; the master processor's saveSettings still writes the whole group when it goes.

    Until a processor's settings have loaded, its settings tree is its own empty one, which
    nothing here writes. Message thread.
*/
class SettingsGroupWrites
{
public:
    /** Whether the processor's settings tree is its loaded group in the shared settings. */
    static bool hasLoadedGroup (const InternalPlugin& processor);

    /** Puts "Live" (the processor's liveParam) into its group. */
    static void storeLive (InternalPlugin& processor);

    /** Arms (or disarms) the processor to record, and puts that into its group. */
    static void setArmToRec (InternalPlugin& processor, bool shouldBeArmed);
};
