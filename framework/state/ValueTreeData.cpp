/*
 * Checks the bytes of a stored tree before JUCE parses them. Files and hexadecimal text both end
 * in read, which sends the block through a Walker and calls readFromData only when the whole walk
 * succeeds. The Walker builds nothing: it moves one cursor, pos, forward through the block, and at
 * the first problem it stores a reason and returns false, which each caller hands on up. Writing
 * streams a valid tree through SafeFileWriter.
 */
#include "framework/state/ValueTreeData.h"

#include "framework/state/SafeFileWriter.h"

namespace
{
    /** Walks the binary form of a tree exactly as JUCE writes it, refusing any count that the
        remaining bytes cannot hold.
    */
    class Walker
    {
    public:
        Walker (const void* d, size_t n) : data (static_cast<const juce::uint8*> (d)), size (n) {}

        // Follows the stream order of a node: type name, property count, name and value pairs,
        // child count, then the children by recursion. The root has depth 0, so depths 0 to 64 are
        // accepted and a node at 65 is refused before any of its bytes are read. That bounds the
        // recursion here and, later, in JUCE's reader.
        bool tree (int depth)
        {
            if (depth > ValueTreeData::maxDepth)
                return fail ("nesting too deep");

            size_t typeLength = 0;

            if (! string (typeLength))
                return false;

            if (typeLength == 0)
                return fail ("a tree without a type");

            int numProperties = 0;

            // A property takes at least its name's terminator and its value's size byte, hence 2.
            if (! count (numProperties, 2))
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                size_t nameLength = 0;

                if (! string (nameLength))
                    return false;

                if (nameLength == 0)
                    return fail ("a property without a name");

                if (! value (depth))
                    return false;
            }

            int numChildren = 0;

            // A child takes at least its type's terminator and two count bytes, hence 3. With 10
            // bytes left, a count of 4 is refused because 10 / 3 gives 3.
            if (! count (numChildren, 3))
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

        size_t position() const noexcept   { return pos; }
        juce::String reason;

    private:
        bool fail (const char* why)         { reason = why; return false; }
        // Cannot wrap below zero as long as pos stays within size, so whatever advances pos must
        // check against the end first.
        size_t remaining() const noexcept   { return size - pos; }

        /** A null-terminated UTF-8 string; its length without the terminator. */
        bool string (size_t& length)
        {
            // The search ends at size, so text without a terminator is refused instead of being
            // read past the block.
            for (size_t i = pos; i < size; ++i)
            {
                if (data[i] == 0)
                {
                    length = i - pos;
                    pos = i + 1;
                    return true;
                }
            }

            return fail ("truncated text");
        }

        // The first byte holds the number of value bytes in its low seven bits and the sign in its
        // top bit; the value bytes follow, lowest first. For example 02 2C 01 is 0x012C = 300, 82
        // 2C 01 is -300, and a single 00 is 0.
        bool compressedInt (int& result)
        {
            if (remaining() < 1)
                return fail ("truncated number");

            const auto sizeByte = data[pos++];
            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4)
                return fail ("malformed number");

            if (remaining() < (size_t) numBytes)
                return fail ("truncated number");

            juce::uint32 v = 0;

            for (int i = 0; i < numBytes; ++i)
                v |= (juce::uint32) data[pos++] << (8 * i);

            // Four bytes can hold up to 0xFFFFFFFF, which an int cannot; refusing it here keeps
            // the casts below in range.
            if (v > (juce::uint32) std::numeric_limits<int>::max())
                return fail ("malformed number");

            result = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
            return true;
        }

        /** A count of items that each need at least minBytesEach bytes. */
        bool count (int& n, size_t minBytesEach)
        {
            if (! compressedInt (n))
                return false;

            if (n < 0)
                return fail ("negative count");

            // Dividing the remaining bytes, rather than multiplying n, leaves no product that
            // could overflow.
            if ((size_t) n > remaining() / minBytesEach)
                return fail ("count larger than the data");

            return true;
        }

        bool value (int depth)
        {
            if (depth > ValueTreeData::maxDepth)
                return fail ("nesting too deep");

            int numBytes = 0;

            if (! compressedInt (numBytes))
                return false;

            // A size of zero is an empty value with no marker byte after it; a negative size is
            // taken the same way.
            if (numBytes <= 0)
                return true;

            if (remaining() < 1)
                return fail ("truncated value");

            const auto marker = data[pos++];
            // The stated size includes the marker, so a string value stated as 6 has a body of 5
            // bytes.
            const auto body = (size_t) numBytes - 1;

            switch (marker)
            {
                case 1:  return skip (4);          // int
                case 2:
                case 3:  return true;              // bool
                case 4:  return skip (8);          // double
                case 5:                            // string
                case 8:  return skip (body);       // binary
                case 6:  return skip (8);          // int64

                case 7:                            // array
                {
                    // The array's stated size is not used: its elements decide how far pos moves.
                    // Each element needs at least a size byte, hence the minimum of 1, and depth +
                    // 1 makes nested arrays count towards the same limit as nested trees.
                    int numElements = 0;

                    if (! count (numElements, 1))
                        return false;

                    for (int i = 0; i < numElements; ++i)
                        if (! value (depth + 1))
                            return false;

                    return true;
                }

                default:
                    // JUCE skips what it does not know by the stated size.
                    return skip (body);
            }
        }

        /** Skips a value's body. Numbers are read by their marker's size, whatever size the
            value states, exactly as JUCE's reader does.
        */
        bool skip (size_t bytes)
        {
            // Compared before pos moves, so a huge stated size can neither pass the end nor
            // overflow the sum.
            if (remaining() < bytes)
                return fail ("truncated value");

            pos += bytes;
            return true;
        }

        // Points into the caller's block, which must outlive the Walker.
        const juce::uint8* data;
        size_t size, pos = 0;
    };
}

bool ValueTreeData::isWellFormed (const void* data, size_t numBytes, juce::String* error)
{
    if (data == nullptr || numBytes == 0)
    {
        if (error != nullptr)
            *error = "no data";

        return false;
    }

    Walker walker (data, numBytes);

    if (! walker.tree (0))
    {
        if (error != nullptr)
            *error = walker.reason;

        return false;
    }

    return true;
}

juce::ValueTree ValueTreeData::read (const void* data, size_t numBytes, juce::String* error)
{
    if (! isWellFormed (data, numBytes, error))
        return {};

    auto tree = juce::ValueTree::readFromData (data, numBytes);

    if (! tree.isValid() && error != nullptr)
        *error = "no tree";

    return tree;
}

juce::ValueTree ValueTreeData::readFile (const juce::File& file, juce::String* error)
{
    if (! file.existsAsFile())
        return {};

    // Tested before loading, so an oversized file is refused without being held in memory. A file
    // of exactly maxFileSize still passes.
    if (file.getSize() > maxFileSize)
    {
        if (error != nullptr)
            *error = "file too large";

        return {};
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        if (error != nullptr)
            *error = "cannot read the file";

        return {};
    }

    return read (bytes.getData(), bytes.getSize(), error);
}

juce::ValueTree ValueTreeData::readHex (const juce::String& hexText, juce::String* error)
{
    juce::MemoryBlock bytes;
    // JUCE skips characters that are not hexadecimal digits, so text without any gives an empty
    // block, which read refuses with "no data".
    bytes.loadFromHexString (hexText);
    return read (bytes.getData(), bytes.getSize(), error);
}

bool ValueTreeData::writeFile (const juce::ValueTree& tree, const juce::File& file, bool ownerOnly)
{
    // Refused before the writer is called, so an existing file stays as it is.
    if (! tree.isValid())
        return false;

    return SafeFileWriter::write (file, [&tree] (juce::OutputStream& out)
    {
        tree.writeToStream (out);
        return true;
    }, ownerOnly);
}
