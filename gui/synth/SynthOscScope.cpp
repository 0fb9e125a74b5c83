#include "gui/synth/SynthOscScope.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/MySharedData.h"
#include "gui/graphs/PictureWarp.h"
#include "gui/look/DirectPixelRenderer.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/LayeredRow.h"
#include "gui/look/PixelOver.h"
#include "gui/look/StyleSheet.h"
#include "synth/MorvelAP.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace
{
    juce::Image makeImage (int w, int h)
    {
        // Software images: the scope's thread draws into them.
        return juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
    }

    /** Writes the frame's picture (opaque RGB) with the flattened layers (if any) laid over it. */
    struct LayingWriter : public DirectPixelRenderer::SpanWriter
    {
        LayingWriter (const juce::Image& frame, const juce::Image& layers)
            : lower (frame, juce::Image::BitmapData::readOnly)
        {
            if (layers.isValid())
                upper.emplace (layers, juce::Image::BitmapData::readOnly);
        }

        void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept override
        {
            const auto* below = reinterpret_cast<const juce::PixelRGB*> (lower.getPixelPointer (x, y));
            const auto* above = upper.has_value() ? reinterpret_cast<const juce::PixelARGB*> (upper->getPixelPointer (x, y)) : nullptr;
            LayeredRow::composeCovered (dest, below, above, width, coverage);
        }

        const juce::Image::BitmapData lower;
        std::optional<juce::Image::BitmapData> upper;
    };

    /** Writes the frame stretched to the screen's pixels, row by row as the composer hands the
        rows out, with the flattened layers (if any) laid over it: the stretched picture is never
        stored.
    */
    struct StretchingWriter : public DirectPixelRenderer::SpanWriter
    {
        StretchingWriter (ScopeFrameComposer& c, const ScopeFrameComposer::Layout& layout, const juce::Image& frame, const juce::Image& layers)
            : composer (c), frameData (frame, juce::Image::BitmapData::readOnly)
        {
            if (layers.isValid())
                upper.emplace (layers, juce::Image::BitmapData::readOnly);

            composer.beginRows (layout, frameData);
        }

        void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept override
        {
            const auto rows = composer.rowsAt (y);
            const auto* above = upper.has_value() ? reinterpret_cast<const juce::PixelARGB*> (upper->getPixelPointer (x, y)) : nullptr;
            LayeredRow::composeBlendedCovered (dest, rows.upper + x, rows.lower + x, rows.weight, above, width, coverage);
        }

        ScopeFrameComposer& composer;
        const juce::Image::BitmapData frameData;
        std::optional<juce::Image::BitmapData> upper;
    };
}

SynthOscScope::SynthOscScope (MorvelAP* p)
    : juce::Thread ("synthoscope"),
      backImageA (makeImage (200, 50)), backImageB (makeImage (200, 50)),
      processor (p)
{
    samples.insertMultiple (0, 0.0f, 200);

    if (processor != nullptr)
    {
        queue = processor->outNode.getMeterQueue (0);
        processor->outNode.getPeak (0);   // the output's meters run from now on: they wake the thread
    }

    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    setMaxFps ((float) framesPerSecond);
    refreshColours();
    startThread();
}

SynthOscScope::~SynthOscScope()
{
    for (auto& owner : layerOwners)
        if (owner != nullptr)
            if (auto* layer = KeptLayer::of (*owner); layer != nullptr && layer->getBackdrop() == this)
                layer->setBackdrop (nullptr);

    if (overlayOwner != nullptr)
        overlayOwner->removeOverlayBackdrop (this);

    // A drawing pass is short and the pause between passes is notified: waited for, never killed.
    ThreadStopping::stopAndWait (*this);
}

//==============================================================================
juce::Point<int> SynthOscScope::imageSizeFor (int width, int height) noexcept
{
    return { juce::jmin ((int) (width * 0.5), 640), juce::jmin ((int) (height * 0.5), 360) };
}

int SynthOscScope::traceLengthFor (int w, std::optional<float> pitch) noexcept
{
    const auto half = juce::jmax (w / 2, 1);

    if (! pitch.has_value())
        return half;

    const auto m = (int) ((*pitch - 40.0f) * (float) (juce::jmax (w / 8, 1) - half) / 60.0f + (float) half);
    return m <= 0 ? 1 : (m > w ? w : m);
}

float SynthOscScope::levelBrightness (float rms) noexcept
{
    const auto db = rms > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (rms)) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 24.0f) / 24.0f);
}

juce::Point<int> SynthOscScope::getImageSize() const
{
    const juce::ScopedLock sl (renderLock);
    return { backImageA.getWidth(), backImageA.getHeight() };
}

int SynthOscScope::getRingSize() const
{
    const juce::ScopedLock sl (renderLock);
    return samples.size();
}

//==============================================================================
void SynthOscScope::refreshColours()
{
    backgroundArgb = StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colour (0xff101418)).getARGB();
    traceArgb = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white).getARGB();
}

void SynthOscScope::lookAndFeelChanged()
{
    refreshColours();
}

void SynthOscScope::resized()
{
    refreshColours();

    if (getWidth() < 60 || getHeight() < 20)
        return;

    const auto size = imageSizeFor (getWidth(), getHeight());
    const juce::ScopedLock sl (renderLock);

    backImageA = makeImage (size.x, size.y);
    backImageB = makeImage (size.x, size.y);
    samples.clearQuick();
    samples.insertMultiple (0, 0.0f, 2 * size.x);
    writeIndex = 0;

    const juce::ScopedLock fl (frontLock);
    screenFrames.clear();
    frameSize = size;
    changedForScreen = changedForPicture = { 0, 0, size.x, size.y };
    notify();
}

//==============================================================================
void SynthOscScope::run()
{
    while (! threadShouldExit())
    {
        threadWakes.fetch_add (1);

        // A frame nobody took yet (the scope hidden or minimised) is not drawn over: the display
        // refresh's take wakes the thread.
        if (framesDrawn.load() != framesTaken.load())
        {
            wait (-1);
            continue;
        }

        const auto passStart = juce::Time::getMillisecondCounter();

        if (drawPass())
        {
            restUntil (passStart + passIntervalMs);
            continue;
        }

        // Nothing to draw (settled in silence, no audio arriving, no size yet): the thread sleeps
        // until the display refresh finds audio to draw, or the scope is resized.
        if (hasSomethingToDraw())
        {
            restUntil (passStart + passIntervalMs);
            continue;
        }

        resting = true;

        if (! hasSomethingToDraw())
            wait (-1);

        resting = false;
    }
}

void SynthOscScope::restUntil (juce::uint32 endMs)
{
    // Notifications in between (a frame taken) only end the wait early: the state is read again.
    for (auto now = juce::Time::getMillisecondCounter(); ! threadShouldExit() && (juce::int32) (endMs - now) > 0;
         now = juce::Time::getMillisecondCounter())
        wait ((int) (endMs - now));
}

bool SynthOscScope::hasSomethingToDraw() const
{
    // Audio waiting, and either a trail still fading or an output that sounds.
    return queue != nullptr && processor != nullptr && ! sharedData->noGraphPainting.load()
        && queue->getNumReady() > minimumReadyValues
        && (! settled.load() || processor->outNode.getPeak (0) > silentPeak);
}

void SynthOscScope::wakeIfSomethingToDraw()
{
    if (resting.load() && hasSomethingToDraw())
        notify();
}

bool SynthOscScope::buildTrace (int w, int h)
{
    trace.clear();

    if (sharedData->noGraphPainting.load())
        return false;

    writeIndex = (writeIndex + queue->readLatest (samples, writeIndex)) % juce::jmax (1, samples.size());

    std::optional<float> pitch;

    if (processor != nullptr)
        if (const auto notes = processor->getNoteSnapshot(); notes.hasDisplayNote)
            pitch = notes.displayPitch;

    const auto length = traceLengthFor (w, pitch);

    if (smoothedLength < 0.0f)
        smoothedLength = (float) w;

    smoothedLength = 0.03f * (float) length + 0.97f * smoothedLength;
    const auto n = juce::jmax (1, juce::roundToInt (smoothedLength));

    trace.preallocateSpace (3 * (n + 2));
    const auto step = (float) w / (float) n;
    const auto ringSize = samples.size();
    tracePeak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto index = ((writeIndex - i) % ringSize + ringSize) % ringSize;
        const auto value = samples.getUnchecked (index);
        tracePeak = juce::jmax (tracePeak, std::abs (value));
        const auto y = value * 0.1f * (float) h + 0.5f * (float) h;

        if (i == 0)
            trace.startNewSubPath (0.0f, y);
        else
            trace.lineTo ((float) i * step, y);
    }

    return true;
}

bool SynthOscScope::traceIsSilent() const noexcept
{
    return tracePeak <= silentPeak;
}

bool SynthOscScope::drawPass()
{
    const juce::ScopedLock sl (renderLock);

    if (queue == nullptr || queue->getNumReady() <= minimumReadyValues || ! backImageA.isValid() || ! backImageB.isValid())
        return false;

    const auto w = backImageA.getWidth(), h = backImageA.getHeight();

    if (! buildTrace (w, h) || trace.isEmpty() || trace.getBounds().getWidth() <= 0.01f)
        return false;

    // Silence draws a flat line: once the trail before it has faded the picture stays as it is.
    silentPasses = traceIsSilent() ? juce::jmin (silentPasses + 1, silentPassesToSettle + 1) : 0;

    if (silentPasses > silentPassesToSettle)
    {
        settled = true;
        return false;
    }

    settled = false;

    auto& target = drawIntoA ? backImageA : backImageB;
    auto& source = drawIntoA ? backImageB : backImageA;
    const auto r = [this] { return random.nextFloat(); };

    const auto moveX = (int) (r() - 1.5f), moveY = (int) (r() - 1.5f);

    fade = juce::jlimit (-0.85f, 0.99f, fade + 0.005f * r());
    zoomOffsetX = juce::jlimit (-20.0f, 20.0f, zoomOffsetX + 3.0f * (0.5f - r()));
    zoomOffsetY = juce::jlimit (-20.0f, 20.0f, zoomOffsetY + 3.0f * (0.5f - r()));
    fade = juce::jlimit (-0.85f, 0.99f, fade + 0.005f * r());
    turnOffsetX = juce::jlimit (-20.0f, 20.0f, turnOffsetX + 3.0f * (0.5f - r()));
    turnOffsetY = juce::jlimit (-20.0f, 20.0f, turnOffsetY + 3.0f * (0.5f - r()));

    const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f;
    turnAngle = juce::jlimit (-0.12f, 0.12f, (turnAngle + 0.001f * (0.5f - r())) * 0.998f);
    const auto transform = juce::AffineTransform::scale (1.05f, 1.05f, cx + zoomOffsetX, cy + zoomOffsetY)
                               .rotated (turnAngle, cx + turnOffsetX, cy + turnOffsetY);

    fade = juce::jlimit (0.84f, 0.9f, fade + 0.005f * r());
    publishedFade = fade;

    const auto background = juce::Colour (backgroundArgb.load());
    const auto base = juce::Colour (traceArgb.load());
    const auto p = levelBrightness (processor != nullptr ? processor->outNode.getRms (-1) : 0.0f);

    // The last frame moved, turned, zoomed (at the nearest pixel: a fading trail hides it) and
    // faded, in one pass.
    const auto fadeColour = background.withAlpha (1.0f - fade);
    PictureWarp::moveDrawAndFade (target, source, transform, moveX, moveY, fadeColour);

    {
        juce::Graphics g (target);
        const auto q = base.withRotatedHue (0.07f * p).withSaturation (0.3f + 0.7f * p).withAlpha (0.3f + 0.7f * p);
        juce::ColourGradient gradient (q, 0.0f, (float) h / 2.0f - 25.0f, q.withRotatedHue (0.1f), 0.0f, (float) h / 2.0f + 25.0f, false);
        gradient.addColour (0.5, q.withMultipliedBrightness (0.25f).withRotatedHue (0.025f));
        g.setGradientFill (gradient);
        g.strokePath (trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    drawIntoA = ! drawIntoA;
    const auto changed = changedRows (target, source);

    // The screen is asked to repaint only the rows that show a change: the faded mottle the drift
    // moves elsewhere looks the same from frame to frame, and repainting it (full-width rows over
    // most of a held note's scope) cost most of the scope's paints. The frames' pictures still
    // follow every changed row, so any paint over the scope shows the frame as drawn.
    const auto showing = rowsShowingChange (target, source, fadeColour.getPixelARGB());

    // Brought up to the screen's pixels here, into a slot only this thread touches until it is
    // handed over.
    screenFrames.fill (target, framesDrawn.load() + 1, changed);

    {
        const juce::ScopedLock fl (frontLock);
        screenFrames.publish();
        changedForScreen = changedForScreen.getUnion (showing);
        changedForPicture = changedForPicture.isEmpty() ? changed : changedForPicture.getUnion (changed);
        framesDrawn.fetch_add (1);
    }

    // The pass after the last fading one draws nothing more.
    settled = silentPasses >= silentPassesToSettle;
    return true;
}

juce::Rectangle<int> SynthOscScope::changedRows (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return a.getBounds();

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (da.width * da.pixelStride);
    const auto differs = [&] (int y) { return std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0; };

    auto top = 0, bottom = da.height;

    while (top < bottom && ! differs (top))
        ++top;

    while (bottom > top && ! differs (bottom - 1))
        --bottom;

    return { 0, top, da.width, bottom - top };
}

juce::Rectangle<int> SynthOscScope::rowsShowingChange (const juce::Image& a, const juce::Image& b, juce::PixelARGB fade)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat() || a.getFormat() != juce::Image::ARGB)
        return changedRows (a, b);

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const auto colour = fade.getNativeARGB();
    const auto rowBytes = (size_t) (da.width * da.pixelStride);

    const auto shows = [&] (int y)
    {
        const auto* pa = reinterpret_cast<const std::uint32_t*> (da.getLinePointer (y));
        const auto* pb = reinterpret_cast<const std::uint32_t*> (db.getLinePointer (y));

        if (std::memcmp (pa, pb, rowBytes) == 0)
            return false;

        // Without a branch per pixel, so that the loop vectorises.
        std::uint32_t any = 0;

        for (int x = 0; x < da.width; ++x)
        {
            const auto fading = (PixelOver::over (pa[x], colour) != pa[x]) | (PixelOver::over (pb[x], colour) != pb[x]);
            any |= (std::uint32_t) ((pa[x] != pb[x]) & fading);
        }

        return any != 0;
    };

    auto top = 0, bottom = da.height;

    while (top < bottom && ! shows (top))
        ++top;

    while (bottom > top && ! shows (bottom - 1))
        --bottom;

    return top < bottom ? juce::Rectangle<int> (0, top, da.width, bottom - top) : juce::Rectangle<int>();
}

juce::Rectangle<int> SynthOscScope::pictureToComponent (juce::Rectangle<int> area, juce::Point<int> pictureSize) const
{
    return ScopeFrameComposer::frameToScope (area, pictureSize, { getWidth(), getHeight() });
}

juce::RectangleList<int> SynthOscScope::getShowingParts (juce::Rectangle<int> area) const
{
    juce::RectangleList<int> showing (area.getIntersection (getLocalBounds()));
    auto* parent = getParentComponent();

    // Turned or scaled in its parent, the scope has no certain pixels under its siblings.
    if (parent == nullptr || showing.isEmpty() || isTransformed())
        return showing;

    // Only what is certain to cover every pixel it owns: a visible, fully opaque component
    // whose ancestors up to the siblings above the scope are visible, fully opaque in alpha
    // and untransformed. Their places follow from their positions (no transform on the way),
    // and a component that meets nothing still showing hides nothing, nor do its children.
    const auto own = parent->getIndexOfChildComponent (this);

    for (auto i = own + 1; own >= 0 && i < parent->getNumChildComponents() && ! showing.isEmpty(); ++i)
    {
        auto& sibling = *parent->getChildComponent (i);
        hideUnder (showing, sibling, sibling.getPosition() - getPosition());
    }

    return showing;
}

void SynthOscScope::hideUnder (juce::RectangleList<int>& showing, const juce::Component& c, juce::Point<int> origin)
{
    if (! c.isVisible() || c.getAlpha() < 1.0f || c.isTransformed())
        return;

    const auto bounds = c.getLocalBounds() + origin;

    if (! showing.intersectsRectangle (bounds))
        return;

    if (c.isOpaque())
    {
        showing.subtract (bounds);
        return;
    }

    for (auto* child : c.getChildren())
        hideUnder (showing, *child, origin + child->getPosition());
}

juce::Rectangle<int> SynthOscScope::takeChangedArea()
{
    juce::Rectangle<int> area;

    {
        const juce::ScopedLock fl (frontLock);
        area = pictureToComponent (changedForScreen, frameSize);
        changedForScreen = {};

        if (const auto drawn = framesDrawn.load(); framesTaken.exchange (drawn) != drawn)
            notify();   // the thread may draw the next frame
    }

    // Asked again too: what an earlier take asked and no paint has shown yet.
    askedOfPaint = askedOfPaint.getUnion (area);

    // What opaque controls over the scope hide is neither painted nor brought to the screen.
    for (const auto& part : getShowingParts (askedOfPaint))
        repaint (part);

    return {};
}

//==============================================================================
bool SynthOscScope::hasNewFrame()
{
    wakeIfSomethingToDraw();
    return framesDrawn.load() != framesTaken.load();
}

bool SynthOscScope::leavesFrameForInput()
{
    const juce::Component::SafePointer<SynthOscScope> alive (this);
    const auto handedOver = InputBeforeAnimation::handOverWaitingEvents();

    // An answer may have closed the scope's editor. While the window's last picture is on its
    // way, a repaint asked now would be painted only once it is there, with whatever input is
    // answered meanwhile: the frame waits (and input seen since the last refresh still counts).
    if (alive == nullptr || InputBeforeAnimation::isPictureOnItsWay (*this))
        return true;

    return inputFirst.holdsFrame (handedOver);
}

void SynthOscScope::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    refreshColours();

    const ScopeFrameComposer::Layout layout { { getWidth(), getHeight() }, g.getInternalContext().getPhysicalPixelScaleFactor(),
                                              backgroundArgb.load() };

    if (layout.isEmpty())
        return;

    const auto whole = layout != paintedLayout;
    paintedLayout = layout;

    {
        const juce::ScopedLock fl (frontLock);

        // The thread's next pictures follow this paint's size, scale and colours (a new one of
        // those brings the newest frame in at once), where its frames are doubled to them; a
        // stretched frame is stretched by the paint, in the pass that lays the panels over it.
        screenFrames.setLayout (ScopeFrameComposer::stretches (layout, frameSize) ? ScopeFrameComposer::Layout() : layout);
        const auto changed = pictureToComponent (changedForPicture, frameSize);

        // A new frame comes in only with the paint the display refresh asked for, one that shows
        // all it asked: a small repaint above the scope (a meter, a moving graph) keeps the frame
        // the screen shows around it, and the refresh brings the new one at its own pace instead
        // of at the meter's. Rows a frame drawn since the take changed outside this paint reach
        // the screen with the next take's repaint.
        if (whole || changed.isEmpty()
             || (! askedOfPaint.isEmpty() && g.getClipBounds().contains (getShowingParts (askedOfPaint).getBounds())))
        {
            askedOfPaint = {};
            const auto drawn = framesDrawn.load();

            if (framesTaken.exchange (drawn) != drawn)
                notify();   // the thread may draw the next frame

            screenFrames.takeNewest();
            changedForPicture = {};
        }
    }

    const auto& shown = screenFrames.getShown();

    if (shown.number != shownNumber)
    {
        shownNumber = shown.number;
        ++numCompositions;
    }

    if (shown.picture.isValid() && shown.layout == layout)
    {
        kept = {};   // the thread's pictures are at this layout: a blit
        showPicture (g, shown.picture, layout.scale);
    }
    else if (shown.frame.isValid() && ScopeFrameComposer::stretches (layout, { shown.frame.getWidth(), shown.frame.getHeight() })
              && showStretched (g, shown.frame, layout))
    {
        kept = {};
    }
    else
    {
        // No picture of the thread's at this layout yet: this paint brings the frame up itself.
        if (! kept.isValid() || keptLayout != layout || keptNumber != shown.number)
        {
            composer.compose (kept, layout, getLocalBounds(), shown.frame);
            keptLayout = layout;
            keptNumber = shown.number;
        }

        showPicture (g, kept, layout.scale);
    }

    if (sharedData->showDebug.load())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const auto dt = now - lastPaintTime;

        if (dt >= 0.0001)
            fps = 0.9f * fps + 0.1f / (float) dt;

        lastPaintTime = now;

        if (fps > 1.0f)
        {
            g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
            g.setFont (30.0f);
            g.drawText ("FPS " + juce::String ((int) fps), 10, 200, 100, 30, juce::Justification::centredLeft);
        }
    }
}

//==============================================================================
void SynthOscScope::layLayersOf (const juce::Array<juce::Component*>& owners)
{
    for (auto* c : owners)
    {
        if (auto* layer = c != nullptr ? KeptLayer::of (*c) : nullptr)
        {
            layer->setBackdrop (this);
            layerOwners.add (c);
        }
    }
}

juce::Rectangle<int> SynthOscScope::getPixelsLaidBy (const KeptLayer& layer, juce::Graphics& g)
{
    if (laidPaint == 0 || DirectPixelRenderer::paintNumberOf (g) != laidPaint)
        return {};

    for (const auto& e : laidLayers)
        if (e.layer == &layer)
            return (juce::Rectangle<int> (laidSize.x, laidSize.y) - e.offset).getIntersection (layer.getPicture().getBounds());

    return {};
}

juce::RectangleList<int> SynthOscScope::getPixelsOverlaidBy (juce::Graphics& g, juce::uint64 overlayVersion, float scale)
{
    if (laidPaint == 0 || DirectPixelRenderer::paintNumberOf (g) != laidPaint || ! laidOverlay.picture.isValid()
         || laidOverlay.version != overlayVersion || laidScale != scale)
        return {};

    auto pixels = laidOverlay.area;
    pixels.offsetAll (laidOverlay.offset);
    return pixels;
}

KeptLayerStack::Overlay SynthOscScope::findOverlayToLay (const std::vector<KeptLayerStack::Entry>& layers,
                                                         const juce::RectangleList<int>& notLaid, float scale, juce::Point<int> size)
{
    KeptOverlay* overlay = nullptr;

    for (auto& owner : layerOwners)
        if (auto* layer = owner != nullptr ? KeptLayer::of (*owner) : nullptr; layer != nullptr && overlay == nullptr)
            overlay = layer->getOverlay();

    if (overlay != overlayOwner)
    {
        if (overlayOwner != nullptr)
            overlayOwner->removeOverlayBackdrop (this);

        overlayOwner = overlay;

        if (overlayOwner != nullptr)
            overlayOwner->addOverlayBackdrop (this);
    }

    // The scope's pixels are the parent's only while it covers the parent from its origin.
    auto* parent = getParentComponent();

    if (overlay == nullptr || parent == nullptr || getBounds() != parent->getLocalBounds() || isTransformed())
        return {};

    // Where the parent's pixels land in the overlay's picture (the scope's own, from its origin),
    // and which of them it shows.
    const auto place = KeptOverlay::placementOf (*parent, overlay->getOverlayOwner(), scale);
    juce::uint64 version = 0;
    const auto& picture = overlay->getOverlayPicture (scale, version);

    if (! place.has_value() || ! picture.isValid())
        return {};

    // Only where the frame shows through nothing but the overlay: the layers carry it in their
    // own pictures, and what is not laid lies between (a pixel more each side against rounding).
    juce::RectangleList<int> area ((place->pixels - place->offset).getIntersection ({ size.x, size.y }));

    for (const auto& e : layers)
        area.subtract (e.clip);

    for (const auto& r : notLaid)
        area.subtract ((r.toFloat() * scale).getSmallestIntegerContainer().expanded (1));

    return { picture, place->offset, area, version };
}

std::vector<KeptLayerStack::Entry> SynthOscScope::findLayersToLay (juce::Graphics& g, float scale, juce::RectangleList<int>& notLaid)
{
    std::vector<KeptLayerStack::Entry> layers;
    auto* parent = getParentComponent();

    // The layers land where their own paints would put them only from the parent's origin, whose
    // transform the scope's graphics then holds exactly.
    if (parent == nullptr || getPosition() != juce::Point<int>() || isTransformed())
        return layers;

    const auto origin = DirectPixelRenderer::landingOf (g, {}, scale);

    if (! origin.has_value())
        return layers;

    // Above the scope, in the order they are painted: a layer is laid while nothing that is not
    // laid comes between it and the scope.
    for (auto i = parent->getIndexOfChildComponent (this) + 1; i > 0 && i < parent->getNumChildComponents(); ++i)
    {
        auto& c = *parent->getChildComponent (i);
        const auto bounds = c.getBoundsInParent();

        if (! c.isVisible() || ! bounds.intersects (getBounds()))
            continue;

        auto* layer = KeptLayer::of (c);
        auto laid = layer != nullptr && layer->getBackdrop() == this && c.getAlpha() >= 1.0f && ! c.isTransformed()
                 && ! c.isOpaque() && ! notLaid.intersectsRectangle (bounds);
        std::optional<juce::Point<int>> at;
        std::optional<juce::Rectangle<int>> clip;

        if (laid)
        {
            layer->bringUpToDate (scale);
            at = DirectPixelRenderer::landingOf (g, c.getPosition(), scale);
            clip = DirectPixelRenderer::clipAreaOf (g, bounds);
            laid = at.has_value() && clip.has_value() && layer->getPicture().isValid();
        }

        if (! laid)
        {
            notLaid.add (bounds);
            continue;
        }

        layers.push_back ({ layer, *at - *origin, *clip - *origin });
    }

    return layers;
}

template <typename WriteSpans>
bool SynthOscScope::writeLaid (juce::Graphics& g, juce::Point<int> size, float scale, WriteSpans&& writeSpans)
{
    laidPaint = 0;
    laidLayers.clear();
    laidOverlay = {};
    const auto paintNumber = DirectPixelRenderer::paintNumberOf (g);

    if (paintNumber == 0)
        return false;

    juce::RectangleList<int> notLaid;
    auto layers = findLayersToLay (g, scale, notLaid);
    auto overlay = findOverlayToLay (layers, notLaid, scale, size);
    layerStack.update (size, layers, overlay);

    if (! writeSpans (layers.empty() && ! overlay.picture.isValid() ? juce::Image() : layerStack.getPicture()))
        return false;

    laidPaint = paintNumber;
    laidLayers = std::move (layers);
    laidOverlay = std::move (overlay);
    laidSize = size;
    laidScale = scale;
    return true;
}

void SynthOscScope::showPicture (juce::Graphics& g, const juce::Image& picture, float scale)
{
    const auto size = juce::Point<int> (picture.getWidth(), picture.getHeight());

    if (picture.getFormat() == juce::Image::RGB
         && writeLaid (g, size, scale, [&] (const juce::Image& layers)
                                       {
                                           LayingWriter writer (picture, layers);
                                           return DirectPixelRenderer::writeSpans (g, size, scale, writer);
                                       }))
        return;

    KeptLayer::drawPhysicalPicture (g, picture, scale);
}

bool SynthOscScope::showStretched (juce::Graphics& g, const juce::Image& frame, const ScopeFrameComposer::Layout& layout)
{
    if (frame.getFormat() != juce::Image::ARGB)
        return false;

    const auto size = layout.getPhysicalSize();

    return writeLaid (g, size, layout.scale, [&] (const juce::Image& layers)
                                             {
                                                 StretchingWriter writer (composer, layout, frame, layers);
                                                 return DirectPixelRenderer::writeSpans (g, size, layout.scale, writer);
                                             });
}
