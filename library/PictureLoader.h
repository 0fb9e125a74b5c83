#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Pictures from files that came from outside (downloads, packs, the user's choice), read so that
    no picture can stall the message thread or take a great deal of memory.

    The size a PNG or JPEG file declares is read from its header before anything is decoded: a
    picture wider or taller than maxSide, or of more than maxPixels, is refused undecoded, and so
    is a file whose size cannot be told (any other format, whose frames may differ from what its
    header says). A picture of at most atOncePixels is decoded at once
    (a few milliseconds); a larger one on the process's picture decoder (a one-thread pool),
    delivered on the message thread.

    A loader is owned by the component that shows the pictures: a newer load, cancel() or the
    loader's end drops a delivery still on its way. Message thread, except the static functions
    (any thread).
*/
class PictureLoader
{
public:
    PictureLoader() = default;
    ~PictureLoader();

    /** Reads the picture of a file for onLoaded, which gets an invalid image when the picture is
        refused or cannot be decoded. Called before load returns for a small or refused picture,
        else later on the message thread (never after a newer load, cancel() or the loader's end).
    */
    void load (const juce::File& file, std::function<void (const juce::Image&)> onLoaded);

    /** Drops the delivery of a load still on its way. */
    void cancel();

    /** True while a picture is being decoded for this loader. */
    bool isLoading() const noexcept                            { return pending != nullptr && pending->load(); }

    /** The pixel size the file's header declares; empty when the file is no PNG or JPEG or its
        header cannot be read.
    */
    static juce::Rectangle<int> readDeclaredSize (const juce::File& file);

    /** True for a size that may be decoded: not empty, at most maxSide a side and maxPixels. */
    static bool isAcceptableSize (juce::Rectangle<int> size);

    /** Decodes a file on the calling thread when its declared size is acceptable; an invalid
        image otherwise.
    */
    static juce::Image decodeChecked (const juce::File& file);

    static constexpr int maxSide = 4096;
    static constexpr juce::int64 maxPixels = (juce::int64) 4096 * 4096;
    static constexpr juce::int64 atOncePixels = (juce::int64) 512 * 512;

private:
    std::shared_ptr<std::atomic<bool>> pending;

    JUCE_DECLARE_NON_COPYABLE (PictureLoader)
};
