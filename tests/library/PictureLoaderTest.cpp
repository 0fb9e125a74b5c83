#include "library/PictureLoader.h"

#include "gui/account/UserImageBox.h"
#include "gui/browser/ImageBox.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    void writeBigEndian (juce::OutputStream& out, juce::uint32 v)
    {
        const juce::uint8 b[] = { (juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v };
        out.write (b, 4);
    }

    juce::uint32 crcOf (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= (juce::uint8) data[i];

            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    void writeChunk (juce::OutputStream& out, const char* type, const juce::MemoryBlock& body)
    {
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        writeBigEndian (out, (juce::uint32) body.getSize());
        out.write (typed.getData(), typed.getSize());
        writeBigEndian (out, crcOf (typed));
    }

    /** A black RGB PNG of any declared size, written row by row (a few hundred kilobytes for
        millions of pixels); without its pixel data when whole is false.
    */
    void writePng (const juce::File& file, int width, int height, bool whole)
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        out.write (signature, sizeof (signature));

        juce::MemoryOutputStream header;
        writeBigEndian (header, (juce::uint32) width);
        writeBigEndian (header, (juce::uint32) height);
        const juce::uint8 rest[] = { 8, 2, 0, 0, 0 };
        header.write (rest, sizeof (rest));
        writeChunk (out, "IHDR", header.getMemoryBlock());

        if (! whole)
            return;

        juce::MemoryOutputStream pixels;
        {
            juce::GZIPCompressorOutputStream zip (pixels, 9);
            juce::MemoryBlock row ((size_t) width * 3 + 1, true);

            for (int y = 0; y < height; ++y)
                zip.write (row.getData(), row.getSize());
        }

        writeChunk (out, "IDAT", pixels.getMemoryBlock());
        writeChunk (out, "IEND", {});
    }

    /** The start of a JPEG whose frame header declares the size, and nothing after it. */
    void writeJpegHeader (const juce::File& file, int width, int height)
    {
        const juce::uint8 bytes[] = { 0xff, 0xd8, 0xff, 0xe0, 0, 4, 'J', 'F',
                                      0xff, 0xc0, 0, 11, 8, (juce::uint8) (height >> 8), (juce::uint8) height,
                                      (juce::uint8) (width >> 8), (juce::uint8) width, 1, 1, 0x11, 0 };
        file.replaceWithData (bytes, sizeof (bytes));
    }
}

//==============================================================================
// Pictures from outside: one whose header declares too large a size is never decoded (a
// 16000 x 16000 picture of a few hundred kilobytes took seconds and gigabytes), a small one shows
// at once, and a large one is decoded off the message thread and shows when it arrives.
TEST (PictureLoader, TooLargeAPictureIsNeverDecodedAndALargeOneIsDecodedOffTheMessageThread)
{
    juce::TemporaryFile root;
    const auto folder = root.getFile();
    folder.createDirectory();

    enum class Shown { never, atOnce, later };
    struct Case { const char* label; std::function<void (const juce::File&)> write; juce::Rectangle<int> declared; Shown shown; };

    const Case cases[] =
    {
        { "16000 a side, no pixel data", [] (const juce::File& f) { writePng (f, 16000, 16000, false); }, { 16000, 16000 }, Shown::never },
        { "5000 a side, whole", [] (const juce::File& f) { writePng (f, 5000, 5000, true); }, { 5000, 5000 }, Shown::never },
        { "wide beyond the side limit", [] (const juce::File& f) { writePng (f, 40000, 10, true); }, { 40000, 10 }, Shown::never },
        { "a JPEG 20000 wide", [] (const juce::File& f) { writeJpegHeader (f, 20000, 100); }, { 20000, 100 }, Shown::never },
        { "no picture", [] (const juce::File& f) { f.replaceWithText ("not a picture"); }, {}, Shown::never },
        { "a GIF", [] (const juce::File& f) { f.replaceWithText ("GIF89a\x10\x00\x10\x00"); }, {}, Shown::never },
        { "small", [] (const juce::File& f) { writePng (f, 300, 200, true); }, { 300, 200 }, Shown::atOnce },
        { "large", [] (const juce::File& f) { writePng (f, 1500, 1000, true); }, { 1500, 1000 }, Shown::later },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = folder.getChildFile ("picture" + juce::String (++n) + ".png");
        c.write (file);

        EXPECT_EQ (PictureLoader::readDeclaredSize (file), c.declared);

        ImageBox box;
        box.setSize (100, 100);
        box.setImage (file.getFullPathName());

        // Just after the call, on the message thread: only a small picture has been decoded.
        EXPECT_EQ (box.getImage().isValid(), c.shown == Shown::atOnce);
        EXPECT_EQ (box.isDecoding(), c.shown == Shown::later);

        if (c.shown == Shown::later)
        {
            ASSERT_TRUE (runMessageLoopUntil ([&] { return box.getImage().isValid(); }, 30000));
            EXPECT_EQ (box.getImage().getBounds(), c.declared);
            EXPECT_FALSE (box.isDecoding());
        }

        if (c.shown == Shown::never)
        {
            EXPECT_FALSE (PictureLoader::decodeChecked (file).isValid());

            UserImageBox user;
            EXPECT_FALSE (user.loadImageFile (file));
        }
    }

    // A box that goes while its picture is decoded is never called back.
    const auto large = folder.getChildFile ("large.png");
    writePng (large, 2000, 2000, true);
    {
        auto box = std::make_unique<ImageBox>();
        box->setImage (large.getFullPathName());
        EXPECT_TRUE (box->isDecoding());
    }

    ImageBox after;
    after.setImage (large.getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return after.getImage().isValid(); }, 30000));

    folder.deleteRecursively();
}
