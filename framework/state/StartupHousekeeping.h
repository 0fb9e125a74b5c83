#pragma once

#include <juce_core/juce_core.h>

/** What the shared state tidies in the application-data folder when it is created.

    Archives ("*.zip") left directly in the folder by installers and updates are unpacked into
    it once and then set aside in "Unpacked Archives", so later starts neither unpack them again
    nor undo the user's changes; an entry never lands outside the folder, and a file already
    there that is as new as the entry or newer is kept. Every file directly in "Updates" is
    deleted.

    Any thread; runs while the shared state is being built.
*/
class StartupHousekeeping
{
public:
    /** Unpacks and sets aside the archives, then empties "Updates". Returns the problems met
        (one line each); an empty array when all went well.
    */
    static juce::StringArray run (const juce::File& supportFolder);

    static juce::StringArray unpackArchives (const juce::File& supportFolder);
    static void emptyUpdates (const juce::File& supportFolder);
};
