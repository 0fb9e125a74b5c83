/*
 * Turns stored names and picked files into files of the clip folder. A name is cut to its last
 * part, then checked for its extension and for lying below the folder; a picked file is copied in
 * and its result goes through the same checks, so what is returned can be found again by name
 * alone. Refusals come back as an empty string or File.
 */
#include "effects/processors/reverb/ImpulseFiles.h"

#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"

juce::File ImpulseFiles::getClipFolder()
{
    return supportFolder (SupportArea::content).getChildFile ("Downloads").getChildFile ("API").getChildFile ("Media")
                              .getChildFile ("1").getChildFile (packName);
}

bool ImpulseFiles::hasAudioExtension (const juce::String& fileName)
{
    static const juce::StringArray extensions { "wav", "aif", "aiff", "flac", "ogg", "mp3" };
    const auto dot = fileName.lastIndexOfChar ('.');
    // A dot at position 0 is refused, so ".wav" alone does not count, while "Cave.WAV" does
    // because case is ignored.
    return dot > 0 && extensions.contains (fileName.substring (dot + 1), true);
}

juce::String ImpulseFiles::storedFileName (const juce::String& storedName)
{
    juce::StringArray parts;
    parts.addTokens (storedName.trim(), "/\\", {});

    if (parts.contains ("..") || parts.isEmpty())
        return {};

    const auto name = parts[parts.size() - 1];
    return PresetFiles::isAcceptableName (name) && name != "." ? name : juce::String();
}

juce::File ImpulseFiles::resolveStoredName (const juce::String& storedName)
{
    const auto name = storedFileName (storedName);

    if (name.isEmpty() || ! hasAudioExtension (name))
        return {};

    const auto folder = getClipFolder();
    const auto candidate = folder.getChildFile (name);
    return candidate.isAChildOf (folder) ? candidate : juce::File();
}

bool ImpulseFiles::isLoadableUserFile (const juce::File& file)
{
    return file.existsAsFile() && hasAudioExtension (file.getFileName());
}

juce::File ImpulseFiles::keepInClipFolder (const juce::File& picked)
{
    if (! isLoadableUserFile (picked))
        return {};

    const auto folder = getClipFolder();

    if (picked.getParentDirectory() == folder && resolveStoredName (picked.getFileName()) == picked)
        return picked;

    if (! folder.createDirectory())
        return {};

    const auto legal = juce::File::createLegalFileName (picked.getFileName());
    auto target = resolveStoredName (legal);

    if (target == juce::File())
        return {};

    // A file of the same name and content is reused without copying. With different content it
    // stays untouched, and the picked "Cave.wav" becomes "Cave (2).wav".
    if (target.existsAsFile() && ! target.hasIdenticalContentTo (picked))
        target = folder.getNonexistentChildFile (target.getFileNameWithoutExtension(), target.getFileExtension(), true);

    if (! target.existsAsFile() && ! picked.copyFileTo (target))
        return {};

    return resolveStoredName (target.getFileName()) == target ? target : juce::File();
}
