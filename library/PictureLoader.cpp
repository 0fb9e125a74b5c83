/*
 * Reads a picture's size from its header bytes and lets that decide whether it is refused, decoded
 * at once or handed to a background thread. Each background load has a flag shared by the loader
 * and its job: cancel() clears it, and the delivery swaps it to false on the message thread, so a
 * callback runs at most once.
 */
#include "library/PictureLoader.h"

namespace
{
    int bigEndian16 (const juce::uint8* p)    { return (p[0] << 8) | p[1]; }

    juce::int64 bigEndian32 (const juce::uint8* p)
    {
        // Widened before shifting, since a first byte of 0x80 or more would overflow an int.
        return ((juce::int64) p[0] << 24) | ((juce::int64) p[1] << 16) | ((juce::int64) p[2] << 8) | (juce::int64) p[3];
    }

    juce::Rectangle<int> sizeOf (juce::int64 width, juce::int64 height)
    {
        // An unusable size becomes an empty rectangle, which isAcceptableSize() refuses.
        if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
            return {};

        return { (int) width, (int) height };
    }

    /** A JPEG's size: the frame header (SOF0..SOF15 but DHT, JPG and DAC), found by walking the
        markers' segments from the start; at most a bounded number of segments.
    */
    juce::Rectangle<int> jpegSize (juce::InputStream& in)
    {
        for (int segments = 0; segments < 1000 && ! in.isExhausted(); ++segments)
        {
            juce::uint8 marker[2];

            if (in.read (marker, 2) != 2 || marker[0] != 0xff)
                return {};

            while (marker[1] == 0xff)                               // fill bytes
                if (in.read (marker + 1, 1) != 1)
                    return {};

            const auto type = marker[1];

            if (type == 0xd8 || type == 0x01 || (type >= 0xd0 && type <= 0xd7))
                continue;                                           // no length follows

            juce::uint8 length[2];

            // The length counts its own two bytes, so a value below 2 would move the walk
            // backwards.
            if (in.read (length, 2) != 2 || bigEndian16 (length) < 2)
                return {};

            if (type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc)
            {
                juce::uint8 frame[5];

                if (in.read (frame, 5) != 5)
                    return {};

                // After one byte of precision the height comes before the width: 08 04 38 07 80
                // gives 1920 x 1080.
                return sizeOf (bigEndian16 (frame + 3), bigEndian16 (frame + 1));
            }

            // A length of 16 includes the two bytes already read, so the walk moves 14 further.
            if (! in.setPosition (in.getPosition() + bigEndian16 (length) - 2))
                return {};
        }

        return {};
    }

    //==============================================================================
    /** The process's picture decoder: one thread for the pictures too large to decode at once. */
    juce::ThreadPool& decoderPool()
    {
        static juce::ThreadPool pool (1, 0, juce::Thread::Priority::low);
        return pool;
    }
}

//==============================================================================
PictureLoader::~PictureLoader()
{
    cancel();
}

void PictureLoader::cancel()
{
    if (pending != nullptr)
        pending->store (false);

    pending.reset();
}

void PictureLoader::load (const juce::File& file, std::function<void (const juce::Image&)> onLoaded)
{
    cancel();

    const auto size = readDeclaredSize (file);

    if (! isAcceptableSize (size))
    {
        onLoaded ({});
        return;
    }

    if ((juce::int64) size.getWidth() * size.getHeight() <= atOncePixels)
    {
        onLoaded (juce::ImageFileFormat::loadFrom (file));
        return;
    }

    auto wanted = std::make_shared<std::atomic<bool>> (true);
    pending = wanted;

    decoderPool().addJob ([file, wanted, onLoaded = std::move (onLoaded)]
    {
        // A load cancelled while still queued costs no decoding.
        if (! wanted->load())
            return;

        // The header is read again here, so a file replaced while the job waited is judged by its
        // new size.
        auto picture = decodeChecked (file);

        // The swap also clears the loader's own flag, so isLoading() is false by the time the
        // callback runs.
        juce::MessageManager::callAsync ([wanted, picture, onLoaded]
        {
            // Still wanted: no newer load, no cancel, and the loader (and its owner) still there.
            if (wanted->exchange (false))
                onLoaded (picture);
        });
    });
}

//==============================================================================
juce::Rectangle<int> PictureLoader::readDeclaredSize (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::uint8 head[26] = {};
    const auto n = in.read (head, (int) sizeof (head));

    // PNG: the signature, then IHDR with width and height.
    static const juce::uint8 png[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // Eight signature bytes and four of chunk length put "IHDR" at 12, the width at 16 and the
    // height at 20, hence the minimum of 24.
    if (n >= 24 && std::equal (std::begin (png), std::end (png), head) && memcmp (head + 12, "IHDR", 4) == 0)
        return sizeOf (bigEndian32 (head + 16), bigEndian32 (head + 20));

    if (n >= 2 && head[0] == 0xff && head[1] == 0xd8)
    {
        // Rewound because jpegSize() expects to meet the start marker itself, which it skips.
        in.setPosition (0);
        return jpegSize (in);
    }

    return {};
}

bool PictureLoader::isAcceptableSize (juce::Rectangle<int> size)
{
    return ! size.isEmpty() && size.getWidth() <= maxSide && size.getHeight() <= maxSide
            && (juce::int64) size.getWidth() * size.getHeight() <= maxPixels;
}

juce::Image PictureLoader::decodeChecked (const juce::File& file)
{
    return isAcceptableSize (readDeclaredSize (file)) ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}
