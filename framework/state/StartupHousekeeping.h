#pragma once

#include <juce_core/juce_core.h>

/** What the shared state tidies in the application-data folders when it is created.

    Archives ("*.zip") left directly in the housekeeping folder by installers and updates are
    installed into the content folder once, through the PackInstaller with all of its checks
    (whole or not at all; a refused archive is reported and nothing of it written), and then set
    aside in the housekeeping folder's "Unpacked Archives", so later starts neither unpack them
    again nor undo the user's changes; a file already there that is as new as the entry or newer
    is kept. Every file directly in the housekeeping folder's "Updates" is deleted. Both folders
    may be the same.

    Any thread; runs while the shared state is being built.
*/
class StartupHousekeeping
{
public:
    /** Unpacks and sets aside the archives, then empties "Updates". Returns the problems met
        (one line each); an empty array when all went well.
    */
    static juce::StringArray run (const juce::File& housekeepingFolder, const juce::File& contentFolder);

    static juce::StringArray unpackArchives (const juce::File& housekeepingFolder, const juce::File& contentFolder);
    static void emptyUpdates (const juce::File& housekeepingFolder);
};
