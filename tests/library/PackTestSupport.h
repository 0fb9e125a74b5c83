#pragma once

// Zip packs for the pack installation tests, written byte by byte so that entries can be anything
// an attacker could put there, and a listing of what a folder holds.

#include <juce_core/juce_core.h>

#include <vector>

namespace PackTestSupport
{
    struct Entry
    {
        juce::String name, content;
        bool symbolicLink = false;
        bool wrongCrc = false;          // the index and header give a CRC-32 the content does not have
    };

    inline juce::uint32 crc32Of (const juce::String& text)
    {
        juce::uint32 crc = 0xffffffffu;

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            crc ^= (juce::uint8) *p;

            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    /** A stored (uncompressed) zip written byte by byte, so that entries can be anything an
        attacker could put there: climbing names, absolute names, symbolic links.
    */
    inline juce::MemoryBlock makeZip (const std::vector<Entry>& entries)
    {
        juce::MemoryOutputStream out, central;
        auto u16 = [] (juce::OutputStream& o, int v)          { o.writeShort ((short) v); };
        auto u32 = [] (juce::OutputStream& o, juce::uint32 v) { o.writeInt ((int) v); };

        for (const auto& e : entries)
        {
            const auto offset = (juce::uint32) out.getPosition();
            const auto size = (juce::uint32) e.content.getNumBytesAsUTF8();
            const auto nameBytes = (int) e.name.getNumBytesAsUTF8();
            const auto crc = crc32Of (e.content) ^ (e.wrongCrc ? 0x5a5a5a5au : 0u);

            u32 (out, 0x04034b50u); u16 (out, 20); u16 (out, 0); u16 (out, 0); u16 (out, 0); u16 (out, 0x21);
            u32 (out, crc); u32 (out, size); u32 (out, size); u16 (out, nameBytes); u16 (out, 0);
            out.write (e.name.toRawUTF8(), (size_t) nameBytes);
            out.write (e.content.toRawUTF8(), size);

            const juce::uint32 mode = e.symbolicLink ? 0xA1FFu : (e.name.endsWithChar ('/') ? 0x41EDu : 0x81A4u);
            u32 (central, 0x02014b50u); u16 (central, (3 << 8) | 20); u16 (central, 20); u16 (central, 0); u16 (central, 0);
            u16 (central, 0); u16 (central, 0x21); u32 (central, crc); u32 (central, size); u32 (central, size);
            u16 (central, nameBytes); u16 (central, 0); u16 (central, 0); u16 (central, 0); u16 (central, 0);
            u32 (central, mode << 16); u32 (central, offset);
            central.write (e.name.toRawUTF8(), (size_t) nameBytes);
        }

        const auto centralOffset = (juce::uint32) out.getPosition();
        out.write (central.getData(), central.getDataSize());
        u32 (out, 0x06054b50u); u16 (out, 0); u16 (out, 0); u16 (out, (int) entries.size()); u16 (out, (int) entries.size());
        u32 (out, (juce::uint32) central.getDataSize()); u32 (out, centralOffset); u16 (out, 0);
        return out.getMemoryBlock();
    }

    /** A deflated zip of one entry of that many zero bytes: a few kilobytes that unpack to a lot. */
    inline juce::MemoryBlock makeDeflatedZeros (const juce::String& name, size_t size)
    {
        juce::MemoryBlock zeros (size, true);
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (zeros, false), 9, name, juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    inline juce::StringArray listing (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
            names.add (e.getFile().getRelativePathFrom (folder) + (e.isDirectory() ? "/" : ""));

        names.sort (false);
        return names;
    }
}
