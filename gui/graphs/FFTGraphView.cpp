/*
 * Draws a spectrum as a curve over a fading trail. A render thread wakes about every 20 ms, copies
 * the staged settings under the lock, turns the source's magnitudes into held peaks, an outline
 * and a trail in its own PassState, and publishes the result into the back one of two slots.
 * draw() paints the published slot under the same lock and tells the thread whether to deliver
 * doubled pictures. With nothing to show the thread sleeps without a timeout, so the owner has to
 * keep polling getPublishCount(), which wakes it when sound returns.
 */
#include "gui/graphs/FFTGraphView.h"

#include "core/threads/ThreadStopping.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "gui/graphs/PictureFade.h"
#include "gui/look/PictureDoubler.h"
#include "gui/look/StyleSheet.h"

#include <cmath>
#include <cstring>

std::atomic<int> FFTGraphView::threadsStarted { 0 };

namespace
{
    constexpr int passMs = 20;
    constexpr int quietPassesBeforeRest = 50;   // a second of nothing to show

    /** Taken by every view around its read of a tap (never by the audio thread), so two views
        of one tap never share the tap's result buffer.
    */
    juce::CriticalSection& tapReaderLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    class TapSource : public FFTGraphView::Source
    {
    public:
        // The tap may be null: the queries then answer 0 or false, which isTapActive() takes for
        // inactive, so a view without a tap never asks for a frame.
        explicit TapSource (FFTProcessor* t) : tap (t) {}

        int getNumReady() override                 { return tap != nullptr ? tap->getNumReady() : 0; }
        int getFFTSize() override                  { return tap != nullptr ? tap->getFFTSize() : 0; }
        juce::uint32 getLastProcessTime() override { return tap != nullptr ? tap->lastProcessTime.load() : 0; }
        bool hasSignal() const noexcept            { return tap != nullptr && tap->hasSignal.load (std::memory_order_relaxed); }

        void readFrame (float* dest, int numBins, bool diffMode) override
        {
            if (tap == nullptr)
                return;

            // The lock has to last through the copy, because the returned pointer leads to the
            // tap's result and not to memory of this view.
            const juce::ScopedLock sl (tapReaderLock());
            const auto* frame = diffMode ? tap->getMagnitudePair (numBins) : tap->getMagnitudes (numBins, true);
            std::copy (frame, frame + numBins, dest);
        }

    private:
        FFTProcessor* tap;
    };

    /** Whether the last block a source's tap heard was not silent (any thread). A stand-in
        source cannot tell: it counts as sounding.
    */
    bool fftGraphViewHearsSignal (FFTGraphView::Source& source)
    {
        const auto* tap = dynamic_cast<const TapSource*> (&source);
        return tap == nullptr || tap->hasSignal();
    }

    juce::Image makeImage (int w, int h)
    {
        // Starts fully transparent and lives in plain memory, so the render thread can draw into
        // it and reach its pixels without a native graphics context.
        return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    /** Copies a picture into another of the same size and format, row by row. */
    void copyPixels (const juce::Image& from, juce::Image& to)
    {
        const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dest (to, juce::Image::BitmapData::writeOnly);
        // Only the pixels of a row are copied, not its line stride, since the two pictures may pad
        // their rows differently.
        const auto rowBytes = (size_t) (source.width * source.pixelStride);

        for (int y = 0; y < source.height; ++y)
            std::memcpy (dest.getLinePointer (y), source.getLinePointer (y), rowBytes);
    }

    // Lays a gradient from left to right over a width in pixels. The colour stops are proportions
    // and need no change.
    void spread (juce::ColourGradient& g, int width)
    {
        g.point1 = { 0.0f, 0.0f };
        g.point2 = { (float) width, 0.0f };
        g.isRadial = false;
    }

    juce::ColourGradient bandAround (juce::Colour colour, float centre, float halfWidth, int width)
    {
        // Centre and half width are shares of the width: 0.5 and 0.1 over 400 px put the dim ends
        // at 160 and 240 and the full colour at 200. Beyond the ends the dim colour carries on.
        const auto dim = colour.withMultipliedSaturation (0.33f).withMultipliedBrightness (0.5f);
        juce::ColourGradient g (dim, (centre - halfWidth) * (float) width, 0.0f,
                                dim, (centre + halfWidth) * (float) width, 0.0f, false);
        g.addColour (0.5, colour);
        return g;
    }
}

//==============================================================================
FFTGraphView::Sizes FFTGraphView::sizesForDisplay (int width, int height) noexcept
{
    // The picture has half the display's size, with one bin per picture pixel between 128 and 512.
    // A display of 800 x 300 gives 400 x 150 and 400 bins; one 100 px wide gives 50 px and 128
    // bins; one 3000 px wide gives 1024 px and 512 bins.
    const auto w = juce::jlimit (20, 1024, width / 2);
    const auto h = juce::jlimit (20, 1024, height / 2);
    return { w, h, juce::jlimit (128, 512, w) };
}

float FFTGraphView::holdPeak (float held, float v, bool diffMode) noexcept
{
    // A higher value is taken at once, otherwise the peak sinks by 0.25 per pass and stops at 0: a
    // peak of 3 is gone after 12 passes without input.
    if (! diffMode)
        return v > held ? v : juce::jmax (held - 0.25f, 0.0f);

    // Differences have a sign, so the value further from zero wins whichever side it is on.
    // Otherwise the peak moves towards zero from its own side: -1 held against 0.5 becomes -0.75.
    if (std::abs (v) > std::abs (held))
        return v;

    return held > 0.0f ? juce::jmax (held - 0.25f, 0.0f) : juce::jmin (held + 0.25f, 0.0f);
}

float FFTGraphView::stepLevel (float level, bool active) noexcept
{
    // The level climbs by 10 per pass and falls by 5, so a trail comes in twice as fast as it goes
    // out. Both ways end exactly on their limit.
    if (active)
        return level < levelMax ? juce::jmin (level + 10.0f, levelMax) : level;

    return level > 0.0f ? juce::jmax (juce::jmin (level - 5.0f, levelMax), 0.0f) : level;
}

// A time of 0 means that no block was processed yet. The subtraction also survives the counter's
// wrap: a block at 0xfffffff0 looked at from 0x10 is 32 ms old.
bool FFTGraphView::isTapActive (juce::uint32 lastProcessTime, juce::uint32 nowMs) noexcept
{
    // Signed: a block that arrived after nowMs was read is as fresh as can be.
    return lastProcessTime != 0 && (juce::int32) (nowMs - lastProcessTime) <= 100;
}

juce::ColourGradient FFTGraphView::makeDefaultGradient()
{
    // Both ends are transparent, so curve and trail vanish towards the left and right edges. The
    // 500 px length is provisional: spread() sets the real one.
    const auto base = StyleSheet::fixedColour (StyleSheet::spectrumBaseColourId).withSaturation (0.7f).withBrightness (0.65f);
    juce::ColourGradient g (base.withAlpha (0.0f), 0.0f, 0.0f,
                            base.withRotatedHue (0.95f).withAlpha (0.0f), 500.0f, 0.0f, false);

    for (auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
        g.addColour (stop, base.withRotatedHue (stop));

    return g;
}

//==============================================================================
void FFTGraphView::PassState::adopt (const Settings& s)
{
    // The buffers are rebuilt only when the serial moved, since peaks and trail must carry over
    // from pass to pass. A resize starts both from nothing but keeps the level.
    if (sizeSerial == s.sizeSerial)
        return;

    sizeSerial = s.sizeSerial;
    magnitudes.assign ((size_t) s.numBins, 0.0f);
    peaks.assign ((size_t) s.numBins, 0.0f);
    scratch.assign ((size_t) s.numBins, 0.0f);
    // A size under 20 px leaves an invalid image, which renderPass() and run() treat as having no
    // size to draw at.
    workImage = s.imageWidth >= 20 && s.imageHeight >= 20 ? makeImage (s.imageWidth, s.imageHeight) : juce::Image();
    path.clear();
    quietPasses = 0;
}

// Advances the state by one step and returns true only when workImage and path are ready to
// publish. The time and the random number come in as arguments, so nothing here depends on a clock
// or a generator of its own.
bool FFTGraphView::renderPass (PassState& state, const Settings& s, Source& source,
                               juce::uint32 nowMs, float randomValue)
{
    state.adopt (s);

    if (! state.workImage.isValid() || state.workImage.getWidth() < 20 || state.workImage.getHeight() < 20
         || s.numBins == 0)
        return false;

    // Activity first, so a tap that stopped still greys out its trail.
    state.active = isTapActive (source.getLastProcessTime(), nowMs);
    // Successive frames may overlap by three quarters: with an FFT size of 4096, a new one is due
    // once 1024 values are ready.
    const auto freshFrame = state.active && source.getNumReady() >= source.getFFTSize() / 4;

    // Leaves before peaks and trail are touched, so with a running tap they decay once per frame
    // and not once per wake. With a stopped tap they decay on each pass.
    if (state.active && ! freshFrame)
        return false;

    const auto numBins = s.numBins;

    if (freshFrame)
    {
        source.readFrame (state.magnitudes.data(), numBins, s.diffMode);
        std::copy (state.magnitudes.begin(), state.magnitudes.end(), state.scratch.begin());
    }

    auto quiet = true;

    for (int j = 0; j < numBins; ++j)
    {
        auto& p = state.peaks[(size_t) j];
        // Without a frame the peaks are fed a value that cannot win: -1 lies below the plain
        // peaks, which never go under 0, and 0 has the smallest size a difference can have.
        p = freshFrame ? holdPeak (p, state.scratch[(size_t) j], s.diffMode)
                       : holdPeak (p, s.diffMode ? 0.0f : -1.0f, s.diffMode);
        quiet = quiet && std::abs (p) < 0.01f;
    }

    // Outline.
    const auto W = (float) state.workImage.getWidth();
    const auto H = (float) state.workImage.getHeight();
    auto& path = state.path;
    path.clear();
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (0.0f, 1.0f);
    auto started = false;

    for (int j = 0; j < numBins; ++j)
    {
        const auto p = state.peaks[(size_t) j];

        // An infinite peak has no place in the picture. Its bin is left out and the outline runs
        // straight on to the next one.
        if (std::isinf (p) && p > 0.0f)
            continue;

        const auto range = s.maxDb - s.minDb;
        // In diff mode minDb to maxDb fills the height, and an empty range puts the line in the
        // middle; otherwise a peak of 8 does. At a height of 100, a plain peak of 4 lands at y =
        // 49, and a difference of 6 in a range of -12 to 12 at y = 25. The 0.99 keeps a silent
        // plain spectrum just above the bottom edge.
        const auto u = s.diffMode ? (range != 0.0f ? (p - s.minDb) / range : 0.5f) : p / 8.0f;
        const auto top = s.diffMode ? 1.0f : 0.99f;
        // Values out of range may leave the picture by one height on either side, so the line
        // still crosses the edge while its coordinates stay bounded.
        const auto y = juce::jlimit (-H, 2.0f * H, (top - u) * H);
        const auto x = (float) j / (float) numBins * W;

        if (! started)
        {
            // The outline starts in the bottom left corner and ends in the bottom right one, so
            // that fillPath() closes it along the bottom edge.
            path.startNewSubPath (0.0f, H);
            path.lineTo (0.0f, y);
            started = true;
        }

        path.lineTo (x, y);
    }

    path.lineTo (W, H);

    const auto bounds = path.getBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return false;

    state.level = stepLevel (state.level, state.active);

    state.quietPasses = quiet ? state.quietPasses + 1 : 0;

    // After more than 50 quiet passes in a row nothing is drawn or published any more. One louder
    // bin sets the count back to 0.
    if (state.quietPasses > quietPassesBeforeRest)
        return false;

    // Trail.
    auto& image = state.workImage;
    // The random share varies the fade by up to 0.1 from pass to pass, with 0.98 as the limit. The
    // last argument grows with the picture: 0 below a width of 200, 2 at 400.
    fadeAndDriftPicture (image, juce::jmin (s.fade + 0.1f * randomValue, 0.98f), (int) (W / 200.0f));

    if (! state.active)
        image.desaturate();

    // At level 0 nothing new is added and the old trail only fades. The opacities below are small
    // because each pass paints over what is left of the earlier ones.
    if (state.level / levelMax > 0.0f)
    {
        juce::Graphics g (image);
        g.setGradientFill (s.trailGradient);

        if (s.diffMode)
        {
            g.setOpacity (0.1f * state.level / levelMax);
            g.strokePath (path, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        else
        {
            g.setOpacity (0.075f * state.level / levelMax);
            g.fillPath (path);
        }
    }

    return true;
}

//==============================================================================
FFTGraphView::FFTGraphView (FFTProcessor* tap)
    : FFTGraphView (std::make_unique<TapSource> (tap), tap)
{
}

FFTGraphView::FFTGraphView (std::unique_ptr<Source> s, FFTProcessor* tapForOptions)
    : juce::Thread ("FFT_Render_Thread"),
      options (tapForOptions),
      source (std::move (s))
{
    staged.trailGradient = makeDefaultGradient();
    staged.curveGradient = makeDefaultGradient();
    startRenderThread();
}

FFTGraphView::~FFTGraphView()
{
    // Both the render loop and a start still waiting in the message queue check this flag.
    stopRequested = true;

    // Passes are short and check the exit flag at their top: waited for, never killed.
    ThreadStopping::stopAndWait (*this);

    // Empties the weak references, so a start that is still queued finds no view.
    masterReference.clear();
}

void FFTGraphView::startRenderThread()
{
    // The start is posted, so a view built on the message thread is complete before its thread
    // runs. The weak reference covers a view that is deleted before the message arrives.
    juce::WeakReference<FFTGraphView> weak (this);

    juce::MessageManager::callAsync ([weak]
    {
        if (auto* view = weak.get())
        {
            if (! view->isThreadRunning() && ! view->stopRequested)
            {
                ++threadsStarted;
                view->startThread();
            }
        }
    });
}

//==============================================================================
void FFTGraphView::setDisplaySize (int width, int height)
{
    const auto sizes = sizesForDisplay (width, height);
    const juce::ScopedLock sl (lock);

    // Setting the same size again must not get past here, or each repeated call would wipe the
    // trail. Zero bins mean that no size was set yet.
    if (staged.displayWidth == width && staged.displayHeight == height && staged.numBins != 0)
        return;

    staged.displayWidth = width;
    staged.displayHeight = height;
    staged.imageWidth = sizes.imageWidth;
    staged.imageHeight = sizes.imageHeight;
    staged.numBins = sizes.numBins;
    // The new serial makes PassState::adopt() rebuild its buffers and makes publish() drop a pass
    // that was begun at the old size.
    ++staged.sizeSerial;
    // The same stops are needed at two scales: the trail is drawn in picture pixels, the curve in
    // display pixels.
    spread (staged.trailGradient, sizes.imageWidth);
    spread (staged.curveGradient, width);

    // Both slots are blanked under the lock, so draw() never stretches a picture of the old size;
    // it shows nothing until the next publish.
    for (int i = 0; i < 2; ++i)
    {
        images[(size_t) i] = makeImage (sizes.imageWidth, sizes.imageHeight);
        paths[(size_t) i].clear();
        publishedWidth[(size_t) i] = sizes.imageWidth;
        publishedHeight[(size_t) i] = sizes.imageHeight;
        publishedDoubled[(size_t) i] = false;
    }

    notify();   // a resting thread draws the new size
}

void FFTGraphView::setGradient (const juce::ColourGradient& gradient)
{
    const juce::ScopedLock sl (lock);
    staged.trailGradient = gradient;
    staged.curveGradient = gradient;
    spread (staged.trailGradient, staged.imageWidth);
    spread (staged.curveGradient, staged.displayWidth);
}

void FFTGraphView::setHighlight (juce::Colour colour, float centre, float halfWidth)
{
    // Only the third colour choice, Highlight, uses a band. With the others the gradient in place
    // stays.
    if (options.colour != 2)
        return;

    const juce::ScopedLock sl (lock);
    staged.trailGradient = bandAround (colour, centre, halfWidth, staged.imageWidth);
    staged.curveGradient = bandAround (colour, centre, halfWidth, staged.displayWidth);
}

void FFTGraphView::setFade (float f)
{
    const juce::ScopedLock sl (lock);
    staged.fade = f;
}

void FFTGraphView::setDiffMode (bool shouldShowDifference)
{
    const juce::ScopedLock sl (lock);
    staged.diffMode = shouldShowDifference;
}

void FFTGraphView::setDbRange (float minimumDb, float maximumDb)
{
    const juce::ScopedLock sl (lock);
    staged.minDb = minimumDb;
    staged.maxDb = maximumDb;
}

bool FFTGraphView::isDiffMode() const
{
    const juce::ScopedLock sl (lock);
    return staged.diffMode;
}

FFTGraphView::Settings FFTGraphView::getSettings() const
{
    const juce::ScopedLock sl (lock);
    return staged;
}

bool FFTGraphView::hasPublishedImage() const
{
    const juce::ScopedLock sl (lock);
    // A valid image alone proves nothing, since setDisplaySize() puts in blank ones. The path is
    // filled only by publish().
    return images[(size_t) publishedIndex.load()].isValid() && ! paths[(size_t) publishedIndex.load()].isEmpty();
}

//==============================================================================
void FFTGraphView::draw (juce::Graphics& g)
{
    const juce::ScopedLock sl (lock);
    const auto dw = staged.displayWidth, dh = staged.displayHeight;

    if (dw < 50 || dh < 50 || staged.imageWidth < 20 || staged.imageHeight < 20)
        return;

    const auto i = (size_t) publishedIndex.load();
    // The size before any doubling, which is also the space the path's points are in. The image
    // itself may be twice as large.
    const auto iw = publishedWidth[i], ih = publishedHeight[i];
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) dw, (float) dh);

    // Tells the render thread which picture to publish next: doubled where this draws at 1:1.
    drawnOneToOne = PictureDoubler::canDouble (g, iw, ih, area);

    if (const auto& image = images[i]; image.isValid())
    {
        g.setOpacity (1.0f);

        if (publishedDoubled[i] && image.getWidth() == 2 * iw && image.getHeight() == 2 * ih)
        {
            PictureDoubler::drawDoubled (g, image, area, publishedCovered[i]);
        }
        else if (image.getWidth() == iw && image.getHeight() == ih)
        {
            // The half-size picture (a scaled context, or the first frames): doubled here where
            // the context draws 1:1 (one doubler per painting thread, reused by every view).
            thread_local PictureDoubler doubler;
            doubler.draw (g, image, area);
        }
        else
        {
            g.drawImage (image, 0, 0, dw, dh, 0, 0, iw, ih);
        }
    }

    if (! paths[i].isEmpty() && iw > 0 && ih > 0)
    {
        g.setGradientFill (staged.curveGradient);
        g.setOpacity (0.85f);
        // The transform is applied to the points before they are stroked, so the line stays 1.2 px
        // thick whatever the scale is.
        g.strokePath (paths[i], juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt),
                      juce::AffineTransform::scale ((float) dw / (float) iw, (float) dh / (float) ih));
    }
}

//==============================================================================
void FFTGraphView::publish (PassState& state, PictureDoubler& doubler)
{
    const auto& work = state.workImage;
    // Read once, because draw() may change the flag during this call, and size, pixels and the
    // published flag have to agree.
    const auto doubled = drawnOneToOne.load();
    const auto w = work.getWidth() * (doubled ? 2 : 1), h = work.getHeight() * (doubled ? 2 : 1);
    size_t target = 0;
    juce::Image image;

    {
        const juce::ScopedLock sl (lock);

        if (state.sizeSerial != staged.sizeSerial)
            return;   // the display was resized during the pass: its picture no longer fits

        target = (size_t) (1 - publishedIndex.load());
        // Copying a juce::Image shares its pixels, so drawing into this copy fills the slot
        // itself. If a resize replaces the slot meanwhile, the copy keeps the old pixels alive
        // until this call is done.
        image = images[target];
    }

    // The back slot is filled outside the lock: draw reads only the published slot, and only
    // this thread flips them.
    if (! image.isValid() || image.getWidth() != w || image.getHeight() != h)
        image = makeImage (w, h);

    juce::Rectangle<int> covered;

    if (doubled)
        covered = doubler.makeDoubledInto (work, image);
    else
        copyPixels (work, image);

    const juce::ScopedLock sl (lock);

    // Checked a second time because a resize may have come in while the pixels were copied without
    // the lock.
    if (state.sizeSerial != staged.sizeSerial)
        return;

    images[target] = image;
    paths[target] = state.path;
    publishedWidth[target] = work.getWidth();
    publishedHeight[target] = work.getHeight();
    publishedDoubled[target] = doubled;
    publishedCovered[target] = covered;
    // The slot is complete before the index flips, and the count goes up last, so an owner who
    // sees a new count finds the new picture.
    publishedIndex.exchange ((int) target);
    ++publishCount;
}

void FFTGraphView::run()
{
    // Peaks, trail and path belong to this thread alone and need no lock. Other threads see them
    // only through publish().
    PassState state;
    PictureDoubler doubler;
    juce::Random random;

    while (! threadShouldExit() && ! stopRequested)
    {
        // Waiting comes first in the loop, so a pass that published and continued is paced as
        // well. notify() cuts the wait short.
        wait (passMs);

        if (threadShouldExit() || stopRequested)
            break;

        threadWakes.fetch_add (1);

        Settings settings;
        {
            const juce::ScopedLock sl (lock);
            // The whole pass works from one copy, so a setter called halfway cannot mix old and
            // new values, and drawing does not hold up the message thread.
            settings = staged;
        }

        if (renderPass (state, settings, *source, juce::Time::getMillisecondCounter(), random.nextFloat()))
        {
            publish (state, doubler);
            continue;
        }

        // Nothing to show and no audio coming in (the trail has faded, or there is no size yet),
        // or nothing to show and a tap that runs but hears only silence (a device playing
        // nothing): the thread sleeps until the owner's display refresh finds the tap active
        // and hearing sound, or the display or its looks change.
        const auto silent = state.active && state.quietPasses > quietPassesBeforeRest && ! fftGraphViewHearsSignal (*source);

        // A running tap that merely lacks enough new values fits none of these cases, and the loop
        // simply goes round again.
        if (! state.workImage.isValid() || ! state.active || silent)
        {
            // Set before the tap is checked. If the tap wakes up between that check and the wait,
            // the next getPublishCount() sees the flag, and its notify() stays pending until
            // wait() picks it up.
            resting = true;

            // Without a picture size there is nothing to draw even for an active tap, so the
            // thread sleeps in that case too.
            if (! tapIsActive() || ! state.workImage.isValid())
                wait (-1);

            resting = false;
        }
    }
}

bool FFTGraphView::tapIsActive() const
{
    // Active for the render thread: the tap runs and hears sound. A tap running in silence
    // brings nothing new to show (a pass over it finds every band quiet).
    return isTapActive (source->getLastProcessTime(), juce::Time::getMillisecondCounter())
        && fftGraphViewHearsSignal (*source);
}

int FFTGraphView::getPublishCount()
{
    // Asking for the count is also what wakes a resting thread. An unchanged count means there is
    // no new picture to repaint for.
    if (resting.load() && tapIsActive())
        notify();

    return publishCount.load();
}

//==============================================================================
namespace
{
    juce::Path colourIconOutline()
    {
        juce::Path p;
        p.startNewSubPath (0, 10);

        for (auto pt : { juce::Point<float> (1, 8), { 3, 0 }, { 5, 8 }, { 6, 8 }, { 7, 3 }, { 8, 8 }, { 12, 8 }, { 13, 10 } })
            p.lineTo (pt);

        p.closeSubPath();
        return p;
    }

    std::unique_ptr<juce::Drawable> makeColourIcon (int index, juce::Colour text)
    {
        // The index follows the order of the colour buttons: a rainbow, the plain text colour, and
        // the text colour with a marked middle.
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (colourIconOutline());

        if (index == 0)
        {
            const juce::Colour red (0xffff0000);
            juce::ColourGradient g (red, 0.0f, 0.0f, red, 10.0f, 0.0f, false);

            for (auto stop : { 0.2f, 0.4f, 0.6f, 0.8f })
                g.addColour (stop, red.withRotatedHue (stop));

            icon->setFill (juce::FillType (g));
        }
        else if (index == 1)
        {
            icon->setFill (text);
        }
        else
        {
            juce::ColourGradient g (text, 0.0f, 0.0f, text, 10.0f, 0.0f, false);
            g.addColour (0.5, StyleSheet::fixedColour (StyleSheet::spectrumMarkColourId));
            icon->setFill (juce::FillType (g));
        }

        return icon;
    }
}

FFTGraphView::GraphOptions::GraphOptions (FFTProcessor* tap) : processor (tap)
{
    const char* typeNames[] = { "Out", "In/Out", "Diff" };
    const char* colourNames[] = { "Spectrum", "Mono", "Highlight" };
    const char* lengthNames[] = { "S", "M", "L" };
    const auto text = findColour (StyleSheet::textColourId, true);

    for (int i = 0; i < 3; ++i)
    {
        auto* b = typeButtons.add (new juce::TextButton (typeNames[i]));
        // The choice is stored before onChange runs, so a handler that reads the members already
        // finds the new value. It gets type and colour together, whichever of the two rows was
        // clicked.
        b->onClick = [this, i] { type = i; if (onChange) onChange (type, colour); refreshButtons(); };
        addAndMakeVisible (b);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto* b = colourButtons.add (new juce::DrawableButton (colourNames[i], juce::DrawableButton::ImageFitted));
        auto icon = makeColourIcon (i, text);
        // The button makes its own copy of the drawable, so the icon may go at the end of this
        // round.
        b->setImages (icon.get());
        b->onClick = [this, i] { colour = i; if (onChange) onChange (type, colour); refreshButtons(); };
        addAndMakeVisible (b);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto* b = lengthButtons.add (new juce::TextButton (lengthNames[i]));
        // The length does not pass through onChange; setLength() applies it to the tap directly.
        b->onClick = [this, i] { setLength (i); refreshButtons(); };
        addAndMakeVisible (b);
    }
}

FFTGraphView::GraphOptions::~GraphOptions() = default;

void FFTGraphView::GraphOptions::setLength (int index)
{
    length = index;
    const float lengths[] = { 50.0f, 100.0f, 250.0f };

    // The index must be 0 to 2. The setting belongs to the tap, so other views of the same tap
    // change with it; without a tap only the choice is remembered.
    if (processor != nullptr)
        processor->setFFTSizeMs (lengths[index], 1);
}

void FFTGraphView::GraphOptions::refreshButtons()
{
    if (! isReadyToPaint())
        return;

    for (int i = 0; i < 3; ++i)
    {
        // Set without notification, so that showing a state cannot set off further button
        // callbacks.
        typeButtons[i]->setToggleState (type == i, juce::dontSendNotification);
        colourButtons[i]->setToggleState (colour == i, juce::dontSendNotification);
        lengthButtons[i]->setToggleState (length == i, juce::dontSendNotification);
    }
}

void FFTGraphView::GraphOptions::resized()
{
    // Six equal bands hold three button rows and the gaps for their labels. A height of 156 gives
    // rows 20 px high at y = 40, 84 and 128; a width of 188 gives columns of 60 px at x = 4, 64
    // and 124.
    const auto rowHeight = (float) (getHeight() - 16 - 20) / 6.0f;
    const auto columnWidth = (float) (getWidth() - 8) / 3.0f;
    auto rowY = (int) (rowHeight + 20.0f);

    auto placeRow = [&] (auto& buttons)
    {
        for (int i = 0; i < 3; ++i)
            buttons[i]->setBounds ((int) ((float) i * columnWidth + 4.0f), rowY, (int) columnWidth, (int) rowHeight);

        rowY = (int) ((float) (rowY + (int) rowHeight) + rowHeight + 4.0f);
    };

    placeRow (typeButtons);
    placeRow (colourButtons);
    placeRow (lengthButtons);
}

void FFTGraphView::GraphOptions::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    // Passing true counts the buttons as well, so the panel stays lit while the mouse is over one
    // of them.
    const auto hot = isMouseOverOrDragging (true);
    auto fill = findColour (StyleSheet::secondaryFillColourId, true);
    auto outline = findColour (StyleSheet::surfaceColourId, true);

    if (hot)
    {
        fill = fill.withMultipliedBrightness (1.3f);
        outline = outline.withMultipliedBrightness (1.3f);
    }

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds.reduced (1.0f), 4.0f, 1.0f);

    const auto text = findColour (StyleSheet::textColourId, true);
    g.setColour (text);
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    g.drawText ("Spectrum", 0, 0, getWidth(), 20, juce::Justification::centred);

    g.setColour (text.withAlpha (0.7f));
    g.setFont (juce::Font (13.0f, juce::Font::italic));
    const char* labels[] = { "type", "color", "length" };
    // Each label hangs 15 px above the first button of its row and so follows whatever resized()
    // worked out.
    const juce::Component* firsts[] = { typeButtons[0], colourButtons[0], lengthButtons[0] };

    for (int i = 0; i < 3; ++i)
        g.drawText (labels[i], 0, firsts[i]->getY() - 15, getWidth(), 15, juce::Justification::centred);
}
