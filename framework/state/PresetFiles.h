#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The normalised form of a preset name: words separated by one space, each starting with a
    capital, underscores counted as spaces and a lower-case letter followed by a capital starting
    a new word ("piano lead" and "pianoLead" give "Piano Lead").
*/
juce::String toProperName (const juce::String& name);

/** Preset files on disk: ".fx" XML files in Presets / <product> / <pack> below the user's and the
    all-users application-data folders.

    Names that reach these functions come from host projects, preset files and the store, so
    none of them is trusted: a name that could leave its folder or act as a pattern is refused.

    Any thread (plain file operations).
*/
class PresetFiles
{
public:
    /** The user's preset folder (written by saves and downloads) and the all-users one. */
    static juce::File getUserPresetsFolder();
    static juce::File getCommonPresetsFolder();

    /** True for a name usable as a product, pack or preset file name as it stands: one legal
        file-name segment (ContentNames::isLegalSegment).
    */
    static bool isAcceptableName (const juce::String& name);

    /** True for the pack folder of the user's own presets ("User", in any case). Nothing that
        arrives from outside (downloads, packs) replaces a file there.
    */
    static bool isUsersOwnPack (const juce::String& packFolderName);

    /** True for a file in the user's own pack of a product: Presets / <product> / User / file
        below the user folder.
    */
    static bool isUsersOwnPreset (const juce::File& file);

    /** The preset file of a preset name in a product: the exact file name toProperName (name)
        + ".fx" in any pack below the user folder, else below the common folder; the newest one
        when several packs hold it. An empty File when there is none or the names are refused.
    */
    static juce::File findPresetFile (const juce::String& productName, const juce::String& presetName);

    /** Every file of exactly that name below folder (any depth), without following symbolic
        links into cycles.
    */
    static juce::Array<juce::File> findFilesNamed (const juce::File& folder, const juce::String& fileName);

    /** Reads a preset file: any XML file whose root element has a child element. A file that
        cannot be read gives an invalid tree and the reason in error; the file is left alone.
    */
    static juce::ValueTree loadPresetXml (const juce::File& file, juce::String* error = nullptr);

    /** Parses a preset file as XML after checking, before any parsing, that it is no larger than
        maxPresetFileSize, nests its elements no deeper than maxPresetDepth and declares no
        document type (whose entities could expand without bound). Null, with the reason in error,
        when it cannot be read or fails a check.
    */
    static std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file, juce::String* error = nullptr);

    /** The deepest element nesting of an XML text, without parsing it; -1 when the text is not
        well-formed enough to tell or declares a document type. Stops counting past limit.
    */
    static int nestingDepthOf (const juce::String& xmlText, int limit);

    /** Writes a preset tree as XML (UTF-8 header, lines wrapped at 60, CR LF line ends) through a
        temporary file. False, with the old file untouched, when it could not.
    */
    static bool writePresetXml (const juce::ValueTree& preset, const juce::File& target);

    /** A readable dump of a tree: one line per element and property, indented two spaces per
        level, CR LF line ends. For debugging; nothing writes it by itself.
    */
    static juce::String writeTreeText (const juce::ValueTree& tree, int depth = 0);

    /** Preset files larger than this, or nesting elements deeper than this, are not read. */
    static constexpr juce::int64 maxPresetFileSize = 32 * 1024 * 1024;
    static constexpr int maxPresetDepth = 128;
};
