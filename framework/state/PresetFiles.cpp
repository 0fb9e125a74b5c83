/*
 * Finds, checks, reads and writes preset files, and normalises the names they are looked up by. A
 * lookup checks the names, normalises the preset name and searches the user's folder before the
 * common one. A read goes from loadPresetXml through parsePresetFile, where nestingDepthOf scans
 * the text before the XML parser sees it. No state is kept between calls, and a failed read or
 * search gives an empty result, with a reason where the caller passed an error string.
 */
#include "framework/state/PresetFiles.h"

#include "framework/state/ContentNames.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/SupportFolders.h"

// Builds the result one character at a time, comparing each with the last one written.
// "piano_lead" gives "Piano Lead": the underscore only sets newWord, and the "l" then adds the
// space and its capital. Separators at the end are therefore dropped, and a run of capitals as in
// "FMBass" is not split.
juce::String toProperName (const juce::String& name)
{
    juce::String result;
    auto newWord = true;
    int index = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto ch = p.getAndAdvance();
        const auto last = result.getLastCharacter();

        if (juce::CharacterFunctions::isUpperCase (ch) && juce::CharacterFunctions::isLowerCase (last))
            result << ' ';

        if (juce::CharacterFunctions::isWhitespace (ch) || ch == '_')
        {
            newWord = true;
        }
        else if (newWord)
        {
            // In "piano Lead" the capital after a lower-case letter has already added a space
            // above; this check prevents a second one.
            if (index > 0 && ! juce::CharacterFunctions::isWhitespace (result.getLastCharacter()))
                result << ' ';

            result << juce::String::charToString (juce::CharacterFunctions::toUpperCase (ch));
            newWord = false;
        }
        else
        {
            result << juce::String::charToString (ch);
        }
    }

    return result;
}

//==============================================================================
juce::File PresetFiles::getUserPresetsFolder()
{
    return supportFolder (SupportArea::content).getChildFile ("Presets");
}

juce::File PresetFiles::getCommonPresetsFolder()
{
    return supportFolder (SupportArea::sharedContent).getChildFile ("Presets");
}

bool PresetFiles::isAcceptableName (const juce::String& name)
{
    return ContentNames::isLegalSegment (name);
}

bool PresetFiles::isUsersOwnPack (const juce::String& packFolderName)
{
    return packFolderName.equalsIgnoreCase ("User");
}

bool PresetFiles::isUsersOwnPreset (const juce::File& file)
{
    const auto pack = file.getParentDirectory();
    // Going up from Presets/X/User/a.fx, the pack's parent is X and the next parent must be the
    // user's preset folder. A file in a subfolder of User does not match.
    return isUsersOwnPack (pack.getFileName()) && pack.getParentDirectory().getParentDirectory() == getUserPresetsFolder();
}

// The final comparison respects case, so "piano lead.fx" is not found as "Piano Lead.fx", even on
// a file system that ignores case.
juce::Array<juce::File> PresetFiles::findFilesNamed (const juce::File& folder, const juce::String& fileName)
{
    juce::Array<juce::File> found;

    if (! folder.isDirectory())
        return found;

    // The pattern only narrows the listing; every name is compared exactly afterwards, so
    // characters of the name never act as wildcards.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.fx", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (entry.getFile().getFileName() == fileName)
            found.add (entry.getFile());

    return found;
}

juce::File PresetFiles::findPresetFile (const juce::String& productName, const juce::String& presetName)
{
    if (! isAcceptableName (productName) || ! isAcceptableName (presetName))
        return {};

    const auto proper = toProperName (presetName);

    // Normalising can change a name that passed the first check ("_" becomes empty), so the form
    // used as the file name is checked too.
    if (! isAcceptableName (proper))
        return {};

    const auto fileName = proper + ".fx";

    // The common folder is searched only when the user's holds no match, so an older user file
    // wins over a newer common one.
    for (const auto& root : { getUserPresetsFolder(), getCommonPresetsFolder() })
    {
        const auto files = findFilesNamed (root.getChildFile (productName), fileName);

        if (files.isEmpty())
            continue;

        auto newest = files.getFirst();

        // On equal times the file listed first is kept.
        for (const auto& f : files)
            if (f.getLastModificationTime() > newest.getLastModificationTime())
                newest = f;

        return newest;
    }

    return {};
}

// Counts opening and closing tags in one pass, without recursion. In "<a><b/><c></c></a>" a gives
// 1, b closes itself and adds nothing, and c gives 2, the result. Text without tags gives 0, and
// tags left open at the end are not reported here; that is left to the parser.
int PresetFiles::nestingDepthOf (const juce::String& xmlText, int limit)
{
    auto p = xmlText.getCharPointer();
    int depth = 0, deepest = 0;

    // Skips to just past the text that ends a section; false when it never ends.
    const auto skipPast = [&p] (const char* end)
    {
        // indexOf and += both count characters, not bytes, and the end markers are plain ASCII, so
        // strlen gives their length in characters.
        const auto at = p.indexOf (juce::CharPointer_UTF8 (end));

        if (at < 0)
            return false;

        p += at + (int) strlen (end);
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA must be tested before the plain "<!" below, which would match them
        // too and refuse the file.
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            if (! skipPast ("-->"))
                return -1;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            if (! skipPast ("]]>"))
                return -1;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
        {
            if (! skipPast ("?>"))
                return -1;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<!"), 2) == 0)
        {
            return -1;   // a document type: presets have none
        }
        else
        {
            const auto closing = p[1] == '/';
            juce::juce_wchar quote = 0, last = 0;

            // To the end of the tag; a ">" inside a quoted attribute value does not end it.
            for (++p;; ++p)
            {
                if (p.isEmpty())
                    return -1;

                const auto ch = *p;

                if (quote != 0)
                {
                    if (ch == quote)
                        quote = 0;
                }
                else if (ch == '"' || ch == '\'')
                {
                    quote = ch;
                }
                else if (ch == '>')
                {
                    break;
                }

                last = ch;
            }

            ++p;

            // The short circuit matters: depth grows only for a tag that does not end in "/", so
            // self-closing elements leave it unchanged.
            if (closing)
                --depth;
            else if (last != '/' && ++depth > deepest)
                deepest = depth;

            if (depth < 0)
                return -1;

            // With a limit of 128 the scan ends at 129, enough for the caller to see that the
            // limit is passed.
            if (deepest > limit)
                return deepest;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> PresetFiles::parsePresetFile (const juce::File& file, juce::String* error)
{
    const auto fail = [error] (const juce::String& why) -> std::unique_ptr<juce::XmlElement>
    {
        if (error != nullptr)
            *error = why;

        return {};
    };

    if (! file.existsAsFile())
        return fail ("no such file");

    // Checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > maxPresetFileSize)
        return fail ("the file is too large");

    // Read once and checked before parsing: the parser recurses once per level of nesting.
    const auto text = file.loadFileAsString();
    const auto depth = nestingDepthOf (text, maxPresetDepth);

    if (depth < 0)
        return fail ("not XML");

    if (depth > maxPresetDepth)
        return fail ("its elements nest too deeply");

    // Parses the same text that was checked; reading the file again could bring in content that
    // has changed since.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return fail (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("not XML"));

    return xml;
}

juce::ValueTree PresetFiles::loadPresetXml (const juce::File& file, juce::String* error)
{
    const auto fail = [error, &file] (const juce::String& why)
    {
        if (error != nullptr)
            *error = "Preset \"" + file.getFileName() + "\" cannot be read: " + why;

        return juce::ValueTree();
    };

    juce::String why;
    const auto xml = parsePresetFile (file, &why);

    if (xml == nullptr)
        return fail (why);

    // Refused before the conversion, since a lone root element would still make a valid tree.
    if (xml->getFirstChildElement() == nullptr)
        return fail ("it holds no state");

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return fail ("not a preset");

    return tree;
}

bool PresetFiles::writePresetXml (const juce::ValueTree& preset, const juce::File& target)
{
    const auto xml = preset.createXml();

    if (xml == nullptr)
        return false;

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    // Set here because writeText passes the text on without converting line ends.
    format.newLineChars = "\r\n";

    return SafeFileWriter::writeText (target, xml->toString (format));
}

// Calls itself for each child with depth + 1: a child of the root has its tag indented by two
// spaces and its properties by four. Properties come before children.
juce::String PresetFiles::writeTreeText (const juce::ValueTree& tree, int depth)
{
    const auto indent = juce::String::repeatedString ("  ", depth);
    juce::String text;

    text << indent << "<" << tree.getType().toString() << ">\r\n";

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        text << indent << "  " << name.toString() << " [isObject: " << (value.isObject() ? 1 : 0)
             << "] = " << value.toString() << "\r\n";
    }

    for (const auto& child : tree)
        text << writeTreeText (child, depth + 1);

    text << indent << "</" << tree.getType().toString() << ">\r\n";
    return text;
}
