/*
 * Shows a picture from a link or a file, scaled to cover the shorter side of the box, with moving
 * dots while a download runs. setImage takes a link's picture from the local cache or starts a
 * download, whose reply arrives in changeListenerCallback; both ways lead to showPicture, where
 * the loader delivers the decoded image. Each new image must be followed by resized, which builds
 * the scaled copy that paint uses and drops the kept painting. pendingFile names the awaited file
 * and, through updateDots, controls the timer.
 */
#include "gui/browser/ImageBox.h"

#include "gui/look/StyleSheet.h"

namespace
{
    // Judges by the extension alone; whether the content can be read turns out in the loader.
    bool isPictureFile (const juce::File& f)
    {
        return f.hasFileExtension ("jpg;jpeg;png");
    }

    constexpr int dotsIntervalMs = 100;   // ten frames a second while a download runs
}

//==============================================================================
ImageBox::ImageBox()
{
    setInterceptsMouseClicks (false, false);
    webClient.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    // The loader's callback captures this, so loading is ended before the rest is taken down.
    pictures.cancel();
    stopTimer();
    webClient.removeChangeListener (this);
}

//==============================================================================
void ImageBox::setImage (const juce::String& newSource)
{
    // The same source again does nothing, so it doesn't start a failed download a second time.
    if (newSource == source)
        return;

    source = newSource;
    pendingFile.clear();

    if (source.isEmpty())
    {
        pictures.cancel();
        image = {};
    }
    else if (juce::URL::isProbablyAWebsiteURL (source) || source.startsWithIgnoreCase ("https://")
             || source.startsWithIgnoreCase ("http://"))
    {
        const auto local = API_Adaptor::getLocalFileForUrl (juce::URL (source), false);

        if (local.isNotEmpty() && juce::File (local).existsAsFile())
        {
            showPicture (juce::File (local));
        }
        else
        {
            pictures.cancel();
            image = {};
            // Set before updateDots runs below, which starts the timer only when a file is
            // awaited.
            pendingFile = local;
            webClient.downloadFileAtAddress (source);
        }
    }
    else if (juce::File::isAbsolutePath (source))
    {
        showPicture (juce::File (source));
    }

    updateDots();
    resized();
    repaint();
}

// Leaves source as it was, so setImage still compares with the last source given to it.
void ImageBox::setImageFromFile (const juce::String& path)
{
    loadFrom (juce::File (path));
}

void ImageBox::loadFrom (const juce::File& file)
{
    showPicture (file);
    resized();
    repaint();
}

void ImageBox::showPicture (const juce::File& file)
{
    // Until a large picture has been decoded, nothing shows.
    image = {};

    // The callback may come long after this method has returned, so it does its own resized and
    // repaint and doesn't rely on the caller's.
    pictures.load (file, [this] (const juce::Image& picture)
    {
        image = picture;
        resized();
        repaint();
    });
}

bool ImageBox::isWaitingForDownload() const
{
    return pendingFile.isNotEmpty() && (webClient.isThreadRunning() || webClient.isDownloading (pendingFile));
}

bool ImageBox::isDecoding() const noexcept
{
    return pictures.isLoading();
}

//==============================================================================
void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* broadcaster)
{
    if (broadcaster == &webClient)
    {
        if (webClient.getResponses().size() > 9)
            webClient.removeOldResponses();

        for (const auto& reply : webClient.getResponses())
        {
            // A finished download is told by its "file" address, and its text is then the path of
            // the file. Other replies are passed over.
            if (! reply.url.toString (false).startsWith ("file"))
                continue;

            const juce::File file (reply.text);

            if (isPictureFile (file))
            {
                showPicture (file);

                if (file.getFullPathName() == pendingFile)
                    pendingFile.clear();

                webClient.removeResponsesFor (reply);
            }
        }
    }

    updateDots();
    resized();
    repaint();
}

// Keeps the timer running just as long as a file is awaited. It is called after every change and
// from timerCallback too, so a download that ends without a message still stops the dots.
void ImageBox::updateDots()
{
    if (pendingFile.isNotEmpty() && ! isWaitingForDownload() && ! webClient.isTimerRunning())
        pendingFile.clear();   // the download ended without a picture

    if (pendingFile.isNotEmpty())
    {
        // Starting a running timer again would restart its interval, and frequent change messages
        // could then hold back the next frame.
        if (! isTimerRunning())
            startTimer (dotsIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void ImageBox::timerCallback()
{
    updateDots();
    repaint();
}

//==============================================================================
ImageBox::Fit ImageBox::fitPicture (juce::Rectangle<int> picture, juce::Rectangle<int> box)
{
    Fit fit;

    if (picture.isEmpty() || box.isEmpty())
        return fit;

    // The shorter sides are matched, so the picture may run over the box or leave part of it
    // uncovered. A 400 x 200 picture in a 100 x 100 box gets the scale 0.5 and becomes 200 x 100.
    const auto scale = (double) juce::jmin (box.getWidth(), box.getHeight())
                     / (double) juce::jmin (picture.getWidth(), picture.getHeight());

    // In 64 bits: an extreme proportion would overflow the whole picture's size in ints.
    const auto w = (juce::int64) ((double) picture.getWidth() * scale);
    const auto h = (juce::int64) ((double) picture.getHeight() * scale);
    fit.scaledPicture = { (int) juce::jmin<juce::int64> (w, std::numeric_limits<int>::max()),
                          (int) juce::jmin<juce::int64> (h, std::numeric_limits<int>::max()) };

    // Cut to the box from the top left corner, not centred: in the example above 100 x 100 pixels
    // are visible, which come from the left 200 x 200 of the picture.
    fit.visible = { (int) juce::jmin<juce::int64> (w, box.getWidth()), (int) juce::jmin<juce::int64> (h, box.getHeight()) };
    fit.sourceArea = { 0.0f, 0.0f, (float) ((double) fit.visible.getWidth() / scale),
                       (float) ((double) fit.visible.getHeight() / scale) };
    return fit;
}

// Also called directly whenever the image changes, not just for a new size. The old copy is
// dropped before the checks, so an empty image or box leaves nothing to draw.
void ImageBox::resized()
{
    scaledImage = {};
    scaledPicture = {};
    kept.reset();

    if (! image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto fit = fitPicture (image.getBounds(), getLocalBounds());
    scaledPicture = fit.scaledPicture;

    if (fit.visible.isEmpty())
        return;

    // Only the visible part is ever made: the picture's area that lands inside the box.
    scaledImage = juce::Image (juce::Image::ARGB, fit.visible.getWidth(), fit.visible.getHeight(), true);
    juce::Graphics g (scaledImage);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    const auto area = fit.sourceArea;
    // drawImage takes its source area in whole pixels. A 300 x 200 picture in a 100 x 90 box has
    // the scale 0.45 and a source width of 222.2, drawn from 222; jmax keeps at least one pixel.
    g.drawImage (image, 0.0f, 0.0f, (float) fit.visible.getWidth(), (float) fit.visible.getHeight(),
                 juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                 juce::jmax (1, juce::roundToInt (area.getWidth())), juce::jmax (1, juce::roundToInt (area.getHeight())));
}

void ImageBox::paint (juce::Graphics& g)
{
    // The dots move while a download runs, and a see-through background shows what lies behind:
    // those are painted each time; everything else holds still and is kept.
    const auto still = scaledImage.isValid() || ! isWaitingForDownload();

    if (still && findColour (StyleSheet::secondaryFillColourId).isOpaque())
        kept.draw (g, getWidth(), getHeight(), keyOfLayers(), [this] (juce::Graphics& target) { paintLayers (target); });
    else
        paintLayers (g);
}

// Whatever else paintLayers comes to depend on must be mixed in here or reset kept, or an outdated
// painting stays on screen.
juce::uint64 ImageBox::keyOfLayers() const
{
    // Everything the layers depend on besides the size and the picture (a new one is kept afresh
    // from resized()): the vignette, the colours, and the place on screen and the monitor's
    // centre, which aim the glow.
    const auto onScreen = getScreenBounds();
    auto monitorCentre = onScreen.getCentreX();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen))
        monitorCentre = display->totalArea.getCentreX();

    juce::uint64 key = 0;

    // Coordinates can be negative on a monitor left of or above the main one. Going through 32
    // bits turns -1 into 4294967295 and keeps different positions different.
    for (const auto value : { (juce::uint64) (vignette ? 1 : 0),
                              (juce::uint64) findColour (StyleSheet::secondaryFillColourId).getARGB(),
                              (juce::uint64) findColour (StyleSheet::textColourId).getARGB(),
                              (juce::uint64) findColour (StyleSheet::strokeColourId).getARGB(),
                              (juce::uint64) (juce::uint32) onScreen.getX(), (juce::uint64) (juce::uint32) onScreen.getY(),
                              (juce::uint64) (juce::uint32) monitorCentre })
        key = KeptPainting::mix (key, value);

    return key;
}

// Paints from back to front: background, picture or dots, vignette, spotlight. The picture fill
// and the vignette cover the whole box, so their order matters.
void ImageBox::paintLayers (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::secondaryFillColourId));

    if (scaledImage.isValid())
    {
        // An image fill repeats: a square picture in a 200 x 100 box is scaled to 100 x 100 and
        // appears twice, side by side.
        g.setFillType (juce::FillType (scaledImage, juce::AffineTransform()));
        g.setOpacity (1.0f);
        g.fillRect (getLocalBounds());
    }
    else if (isWaitingForDownload())
    {
        // Taken from the clock, not from counted frames: the milliseconds 0 to 999 give n = 0, 1
        // or 2, so two to four dots, with the brightness factor rising from 0.7 to about 0.83.
        const auto n = (int) (juce::Time::getCurrentTime().getMilliseconds() / 334);
        const auto text = ".." + juce::String::repeatedString (".", n);
        g.setColour (findColour (StyleSheet::textColourId).withMultipliedBrightness ((float) n * 0.2f / 3.0f + 0.7f));
        g.setFont (20.0f);
        g.drawText (text, 0, 0, w, h * 2 / 3, juce::Justification::centred, true);
    }

    if (vignette)
    {
        // A radial gradient from a quarter of the colour's strength at the centre to the full
        // colour at 7/8 of the width and height. In an 80 x 80 box that is a radius of about 42,
        // so the corners, about 57 away, get the full colour.
        const auto c = findColour (StyleSheet::textColourId).withRotatedHue (0.5f).withBrightness (0.1f);
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.25f), (float) (w / 2), (float) (h / 2),
                                                 c, (float) (w * 7 / 8), (float) (h * 7 / 8), true));
        g.fillRect (getLocalBounds());
    }

    paintSpotlight (g, *this);
}
