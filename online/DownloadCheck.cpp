/*
 * Decides whether a downloaded file may stand in for a target, whose file extension selects the
 * checks. The size limit comes first, then presets are scanned for nesting depth and parsed as
 * XML, while pictures must have a format that JUCE recognises. That order matters: the size bounds
 * what is loaded into memory, and the depth scan bounds the recursion of the XML parser that runs
 * after it.
 */
#include "online/DownloadCheck.h"

#include "framework/state/PresetFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
    bool isPresetFile (const juce::File& f)     { return f.hasFileExtension ("fx"); }
    bool isPicture (const juce::File& f)    { return f.hasFileExtension ("png;jpg;jpeg;gif"); }

    /** The index just past the first occurrence of what at or after from; size when none. */
    size_t skipPast (const char* text, size_t size, size_t from, const char* what)
    {
        const auto length = std::strlen (what);

        for (auto i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, what, length) == 0)
                return i + length;

        // One more than size marks a missing end, because size itself is a valid result. For
        // "</a>" the match ends at 4, which equals the size and passes; "</a" has size 3 and also
        // gives 4, which the caller refuses.
        return size + 1;
    }

    bool startsWith (const char* text, size_t size, size_t at, const char* what)
    {
        const auto length = std::strlen (what);
        return at + length <= size && std::memcmp (text + at, what, length) == 0;
    }
}

// Walks the text once with a counter instead of recursion, so deep nesting costs no stack here.
bool DownloadCheck::isXmlWithinDepth (const char* text, size_t size, int maxDepth)
{
    int depth = 0;

    for (size_t i = 0; i < size;)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // The search starts after the opening marker, so the dashes of "<!-->" cannot also serve
        // as its end.
        if (startsWith (text, size, i, "<!--"))           i = skipPast (text, size, i + 4, "-->");
        else if (startsWith (text, size, i, "<![CDATA["))  i = skipPast (text, size, i + 9, "]]>");
        else if (startsWith (text, size, i, "<?"))         i = skipPast (text, size, i + 2, "?>");
        else if (startsWith (text, size, i, "</"))
        {
            --depth;
            i = skipPast (text, size, i + 2, ">");
        }
        else
        {
            // An element (or a declaration, counted as one): its tag runs to the first '>' outside
            // quotes, and "/>" closes it again.
            if (++depth > maxDepth)
                return false;

            char quote = 0;
            auto j = i + 1;

            for (; j < size; ++j)
            {
                const auto c = text[j];

                if (quote != 0)             { if (c == quote) quote = 0; }
                else if (c == '"' || c == '\'')  quote = c;
                else if (c == '>')          break;
            }

            if (j >= size)
                return false;

            // The level was counted before the slash is seen, so an empty element needs a free
            // level too: with maxDepth 1, "<a><b/></a>" is refused at b. The index is in range
            // because j is at least i + 1.
            if (text[j - 1] == '/')
                --depth;

            i = j + 1;
        }

        if (i > size)
            return false;   // ends inside a comment, a section or a tag
    }

    return true;
}

juce::int64 DownloadCheck::maxBytesFor (const juce::File& target)
{
    if (isPresetFile (target))
        return PresetFiles::maxPresetFileSize;

    return isPicture (target) ? maxPictureBytes : maxOtherBytes;
}

bool DownloadCheck::isWholeFileFor (const juce::File& download, const juce::File& target)
{
    const auto size = download.getSize();

    // JUCE reports size 0 for a file that does not exist, so a missing download fails here as an
    // empty one does.
    if (size <= 0 || size > maxBytesFor (target))
        return false;

    if (isPresetFile (target))
    {
        juce::MemoryBlock bytes;

        if (! download.loadFileAsData (bytes)
             || ! isXmlWithinDepth (static_cast<const char*> (bytes.getData()), bytes.getSize(), maxPresetDepth))
            return false;

        return juce::XmlDocument::parse (bytes.toString()) != nullptr;
    }

    if (isPicture (target))
    {
        // The format is told from the content, not from the name, so PNG data is accepted for a
        // ".jpg" target.
        juce::FileInputStream in (download);
        return in.openedOk() && juce::ImageFileFormat::findImageFormatForStream (in) != nullptr;
    }

    return true;
}
