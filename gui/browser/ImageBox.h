#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/KeptPainting.h"
#include "library/PictureLoader.h"
#include "online/API_Adaptor.h"

/** A picture from a web address or a local file.

    A web picture is taken from the download cache when it is there, else downloaded through the
    box's own web client; while that download runs the box shows animated dots. The picture is
    scaled so that its shorter side matches the box's shorter side and repeated along the longer
    one; the scaled picture is never larger than the box, whatever the picture's proportions.
    A vignette may darken its edges. What the box shows while it waits for nothing (the picture,
    the vignette and the glow) is painted once and kept as a picture until the size, the picture,
    the colours or the place on screen change.

    Pictures are read through a PictureLoader: one whose header declares too large a size is
    never decoded, and a large one is decoded off the message thread (nothing shows until then).

    Clicks pass through the box to the component below.

    Threads: message thread only; downloads run on the web client's tasks and arrive as change
    messages, large pictures are decoded on the picture decoder and arrive as posted calls.
*/
class ImageBox : public ColorShiftingComponent,
                 private juce::ChangeListener,
                 private juce::Timer
{
public:
    ImageBox();
    ~ImageBox() override;

    /** Shows the picture of a web address or an absolute path; the same source again does
        nothing, an empty one clears the picture.
    */
    void setImage (const juce::String& source);

    /** Loads the picture from a file (the source stays as it was). */
    void setImageFromFile (const juce::String& path);

    /** A folder name an owner keeps with the box; the box does not use it. */
    void setSourceName (const juce::String& name)             { sourceName = name; }
    const juce::String& getSourceName() const noexcept         { return sourceName; }

    void setVignette (bool shouldShow)                         { vignette = shouldShow; repaint(); }

    const juce::Image& getImage() const noexcept               { return image; }

    /** The picture as drawn: at most the box's size (tiled when smaller). */
    const juce::Image& getScaledImage() const noexcept         { return scaledImage; }

    /** The size the whole picture takes at the box's scale (which may exceed the box). */
    juce::Rectangle<int> getScaledPictureSize() const noexcept { return scaledPicture; }

    /** True while the box waits for its own download. */
    bool isWaitingForDownload() const;

    /** True while a large picture is being decoded for the box. */
    bool isDecoding() const noexcept;

    API_Adaptor& getWebClient() noexcept                       { return webClient; }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** How many times the box painted its kept picture afresh. */
    int getNumFreshPaintings() const noexcept                  { return kept.getNumPaintings(); }

    /** The part of a picture of the given size that a box shows, and the size of the whole
        picture at the box's scale: the shorter sides match; the part is cut to the box.
    */
    struct Fit
    {
        juce::Rectangle<int> scaledPicture;    // the whole picture at the box's scale
        juce::Rectangle<int> visible;          // its part inside the box (top-left anchored)
        juce::Rectangle<float> sourceArea;     // that part in the picture's own pixels
    };

    static Fit fitPicture (juce::Rectangle<int> picture, juce::Rectangle<int> box);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void loadFrom (const juce::File& file);
    void showPicture (const juce::File& file);
    void updateDots();
    void paintLayers (juce::Graphics&);
    juce::uint64 keyOfLayers() const;

    API_Adaptor webClient;
    juce::Image image { juce::Image::ARGB, 400, 80, true };
    juce::Image scaledImage;
    juce::Rectangle<int> scaledPicture;
    juce::String source, sourceName, pendingFile;
    bool vignette = false;
    KeptPainting kept;
    PictureLoader pictures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
