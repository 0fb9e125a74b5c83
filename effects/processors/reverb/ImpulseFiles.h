#pragma once

#include <juce_core/juce_core.h>

/** Where the convolution processors find impulse-response files, and which ones they accept.

    Impulse clips of the store pack "Caveglass" live in the clip folder (the user's application
    data / "Downloads" / "API" / "Media" / "1" / "Caveglass"). A name that comes from a preset or a
    saved state is a file name only: it is looked up in the clip folder and nowhere else, a path
    written with "/" or "\" (old saves) keeps only its last part, and a name with a ".." part is
    refused. Only a file the user picks in a file chooser may lie anywhere. Every accepted file
    has an audio file extension, so no preset can make the product read (or later upload) an
    arbitrary local file.

    Any thread (plain file-name work and file look-ups).
*/
class ImpulseFiles
{
public:
    /** The folder of the downloaded impulse clips. */
    static juce::File getClipFolder();

    /** True for the file extensions of the audio formats the product reads. */
    static bool hasAudioExtension (const juce::String& fileName);

    /** The file name a stored impulse name stands for: its last part after "/" or "\". Empty
        when the name is refused (a ".." part, or a last part that is no plain file name).
    */
    static juce::String storedFileName (const juce::String& storedName);

    /** The clip-folder file a stored name stands for; an empty File when the name is refused or
        has no audio extension. The file need not exist.
    */
    static juce::File resolveStoredName (const juce::String& storedName);

    /** True for a file the user may load by hand: an existing file with an audio extension. */
    static bool isLoadableUserFile (const juce::File& file);

    /** The clip-folder file that keeps a file the user picked, so that a state can name it: the
        file itself when it is already in the clip folder, else a copy there (under its own name,
        or a numbered one when another file has that name). An empty File when the copy fails or
        the file is not loadable.
    */
    static juce::File keepInClipFolder (const juce::File& picked);

    /** The store pack whose clips the clip folder holds. */
    static constexpr const char* packName = "Caveglass";
};
