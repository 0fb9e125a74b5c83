/*
 * Draws a graph that edits two parameters with the mouse and redraws its picture when that is out
 * of date. A refresh asks wantsNewPicture, takeChangedArea marks the areas, and GraphCanvas::paint
 * then runs paintFrame through the edge fade. paintFrame calls drawGraph when a picture is due and
 * lays handles, overlay and spotlight over the result. Refresh and paint share hasImage,
 * drawnOnScreen, pictureRequested and drawnHandles, which paintFrame updates together after
 * drawGraph returns. The canvas tracks separately whether its faded picture is complete, since
 * partial paints rely on it outside the changed areas.
 */
#include "gui/graphs/XY_Graph.h"

#include "framework/parameters/ParameterValueObject.h"
#include "framework/state/MySharedData.h"
#include "gui/look/ParameterColour.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    MidiParam* paramAt (InternalPlugin* p, int index)
    {
        return p != nullptr && index >= 0 ? p->params[index] : nullptr;
    }

    /** The modulation history entry k steps after the oldest, as a normalised offset. */
    float historyOffset (const MidiParam& p, int k)
    {
        const auto* v = p.getValueObject();
        const auto length = p.getCurrentRange().getRange().getLength();

        // Written as a negated test so that a zero, negative or NaN length gives 0 instead of a
        // bad division.
        if (v == nullptr || ! (length > 0.0f))
            return 0.0f;

        // The history is a ring and modHistoryIndex is its oldest entry, so k = 0 is the oldest
        // and k = modHistorySize - 1 the newest. An entry of 5 in a range 20 long becomes 0.25.
        const auto index = (v->modHistoryIndex + k) % ParameterValueObject::modHistorySize;
        return v->modHistory[(size_t) index] / length;
    }

    bool hasModulationDepth (const MidiParam& p)
    {
        const auto* v = p.getValueObject();
        return v != nullptr && v->hasModSources() && (v->modMax.load() != 0.0f || v->modMin.load() != 0.0f);
    }
}

//==============================================================================
void XY_Graph::copyImagePixels (const juce::Image& source, juce::Image& dest)
{
    // On a mismatch dest gets a new image of its own, so this path allocates; callers that must
    // not allocate keep both images at one size and format.
    if (source.getBounds() != dest.getBounds() || source.getFormat() != dest.getFormat())
    {
        dest = source.createCopy();
        return;
    }

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::writeOnly);
    // Only the pixels of a row are copied, not its padding: the two images may have different line
    // strides, so each row is found through getLinePointer. A row of 500 four-byte pixels is 2000
    // bytes.
    const auto rowBytes = (size_t) (from.width * from.pixelStride);

    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);
}

//==============================================================================
XY_Graph::GraphCanvas::GraphCanvas (XY_Graph& owner) : graph (owner)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

juce::Rectangle<int> XY_Graph::GraphCanvas::takeChangedArea()
{
    // Kept for the paint that follows, which must change exactly these areas. The call may also
    // make the subclass fix its next picture, so it belongs once in each refresh that repaints.
    askedAreas = graph.takeChangedArea();
    hasAskedAreas = true;

    for (const auto& area : askedAreas)
        repaint (area);

    // Empty because the areas were already marked one by one above.
    return {};
}

void XY_Graph::GraphCanvas::paint (juce::Graphics& g)
{
    // The edge fade as a component effect would paint the whole frame into a new picture for
    // every paint; a frame that changes a few areas of the graph paints and fades only those.
    if (getPeer() == nullptr)
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getLocalBounds();
    const auto paintFrame = [this] (juce::Graphics& inside) { graph.paintFrame (inside); };
    // The request is used up here, so one refresh serves one paint. A later paint for another
    // reason takes the whole path below, even while askedAreas still holds the old list.
    const auto asked = std::exchange (hasAskedAreas, false);
    // The kept picture is made of screen pixels, so a change of scale or size makes it useless; it
    // counts as partial until a paint reaches the whole graph again.
    keptWhole = keptWhole && scale == keptScale && bounds == keptBounds;

    // The graph's picture changes only inside the areas a refresh asked for: whatever else this
    // paint reaches (another repaint that joined them) shows the kept faded picture.
    if (asked && keptWhole && ! graph.isWholePictureDue() && ! askedAreas.containsRectangle (bounds))
    {
        juce::RectangleList<int> region;
        const auto clip = g.getClipBounds();
        askedAreas.getIntersectionWith (clip, region);

        // The spotlight the frame finishes with is laid in the fade's own pass over these areas,
        // not blitted into them first.
        juce::Image spotlight;
        // The spotlight is captured by reference because it is filled when the callback runs, not
        // when the lambda is made. The flag stops paintFrame from painting the spotlight itself,
        // which would lay it twice.
        const auto paintWithoutSpotlight = [this, &spotlight, bounds, scale] (juce::Graphics& inside)
        {
            graph.spotlightLaidApart = true;
            graph.paintFrame (inside);
            graph.spotlightLaidApart = false;
            spotlight = spotlightInFrame (inside, bounds, scale);

            // With no picture to hand to the fade, the spotlight is painted into the frame here,
            // or it would be missing from these areas.
            if (! spotlight.isValid())
                ColorShiftingComponent::paintSpotlight (inside, *this);
        };

        // Tells drawGraph, through doesPaintReachWholeGraph, that this paint is partial. It goes
        // back to true afterwards because frames painted off screen rely on that default.
        graph.paintReachesAll = false;
        edgeFade.paintFaded (g, bounds, region, paintWithoutSpotlight, spotlight);
        graph.paintReachesAll = true;

        // An asked area this paint did not reach (outside the window) keeps an old picture.
        keptWhole = std::all_of (askedAreas.begin(), askedAreas.end(), [clip] (const auto& r) { return clip.contains (r); });
        return;
    }

    // Comparing the counter before and after shows whether paintFrame drew something new. If a
    // picture is drawn while the clip covers half the graph, the other half of the kept picture is
    // old, and partial paints stay off until one paint covers the full bounds.
    const auto drawnBefore = graph.picturesDrawn;
    const auto reachedAll = g.getClipBounds().contains (bounds);
    graph.paintReachesAll = reachedAll;
    edgeFade.paintFaded (g, bounds, paintFrame);
    graph.paintReachesAll = true;

    // A new picture drawn where this paint did not reach leaves the kept one partial.
    keptWhole = reachedAll || (keptWhole && graph.picturesDrawn == drawnBefore);
    // Recorded on this path alone: the partial path is entered only when both already match.
    keptScale = scale;
    keptBounds = bounds;
}

juce::Image XY_Graph::GraphCanvas::spotlightInFrame (juce::Graphics& inside, juce::Rectangle<int> bounds, float scale)
{
    const auto size = EdgeFadeFilter::pictureSize (bounds, scale);
    const auto source = ColorShiftingComponent::getSpotlightPicture (*this, inside.getInternalContext().getPhysicalPixelScaleFactor());

    // No spotlight or no room for one: the caller sees an invalid image and paints the spotlight
    // directly.
    if (! source.isValid() || size.isEmpty())
        return {};

    // Drawn as the frame draws it, over nothing: laid over a frame, it gives the same pixels.
    if (source.getPixelData() != spotlightSource.getPixelData() || spotlightPicture.getBounds() != size)
    {
        spotlightPicture = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics picture (spotlightPicture);
        // The scale is taken from the two sizes, so the drawing fills the picture exactly even
        // where its size was rounded. Bounds 200 wide and a picture 300 wide give 1.5.
        picture.addTransform (juce::AffineTransform::scale ((float) size.getWidth() / (float) bounds.getWidth(),
                                                            (float) size.getHeight() / (float) bounds.getHeight()));
        ColorShiftingComponent::paintSpotlight (picture, *this);
        // Holding the source keeps its pixel data alive, so the pointer comparison above cannot
        // match a new picture that happens to reuse a freed address.
        spotlightSource = source;
    }

    return spotlightPicture;
}

//==============================================================================
XY_Graph::XY_Graph (InternalPlugin* p, int xIndex, int yIndex, Pictures pictures)
    : processor (p), keepsImages (pictures == Pictures::inImages)
{
    if (p != nullptr && xIndex != -1 && yIndex != -1)
        setParameters (paramAt (p, xIndex), paramAt (p, yIndex));

    // Starting images, so that front and back are valid before the first layout; resized replaces
    // them once the graph is larger than 40 by 10.
    if (keepsImages)
        for (auto& image : images)
            image = makeUnbackedNativeImage (juce::Image::ARGB, 500, 500, true);

    infoButton.setClickingTogglesState (true);
    infoButton.setToggleState (true, juce::dontSendNotification);
    infoButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::paleColourId));
    infoButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::darkGreyColourId));
    infoButton.onClick = [this]
    {
        showInfo = infoButton.getToggleState();
        requestPicture();
        repaint();
    };
    addAndMakeVisible (infoButton);

    canvas = std::make_unique<GraphCanvas> (*this);
    addAndMakeVisible (*canvas);
}

XY_Graph::~XY_Graph() = default;

void XY_Graph::setParameters (MidiParam* x, MidiParam* y)
{
    // Both are weak references: a parameter deleted later reads as null, and getBothParams then
    // reports the pair as missing.
    xParam = x;
    yParam = y;
    requestPicture();
}

bool XY_Graph::getBothParams (MidiParam*& x, MidiParam*& y) const noexcept
{
    x = xParam.get();
    y = yParam.get();

    if (x != nullptr && y != nullptr)
        return true;

    x = y = nullptr;
    return false;
}

//==============================================================================
bool XY_Graph::needsRepaint()
{
    if (! isEnabled())
        return false;

    // A switched-off processor leaves the last picture standing. This does not block a picture
    // that was asked for, since wantsNewPicture and paintFrame test pictureRequested first.
    if (auto* p = processor.get())
        if (p->enabledParam.getPlainValue() == 0.0f)
            return false;

    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (! getBothParams (x, y))
        return true;

    return ! (readHandleState() == drawnHandles);
}

bool XY_Graph::wantsNewPicture()
{
    // Tested before the flags: otherwise a graph that cannot paint yet would ask for a frame at
    // each refresh and never clear its request.
    if (! isReadyToPaint())
        return false;

    // needsRepaint comes last because subclasses override it with work of their own, which is
    // skipped when a picture is due anyway.
    return ! hasImage || ! drawnOnScreen || pictureRequested || needsRepaint();
}

XY_Graph::HandleState XY_Graph::readHandleState() const
{
    HandleState state;
    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (! getBothParams (x, y))
        return state;

    state.x = x->getNormalisedValue();
    state.y = y->getNormalisedValue();
    state.modX = x->getModulatedValue();
    state.modY = y->getModulatedValue();
    return state;
}

float XY_Graph::xToNorm (float x) const   { return getWidth() > 0 ? juce::jlimit (0.0f, 1.0f, x / (float) getWidth()) : 0.0f; }
// Screen y grows downwards, so the value is flipped: at height 200, y = 50 gives 0.75, and normToY
// turns 0.75 back into 50. The clamp holds a drag outside the graph at its edge, and a graph
// without height gives 0 instead of dividing by zero.
float XY_Graph::yToNorm (float y) const   { return getHeight() > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight()) : 0.0f; }
float XY_Graph::normToX (float v) const   { return (float) getWidth() * juce::jlimit (0.0f, 1.0f, v); }
float XY_Graph::normToY (float v) const   { return (float) getHeight() * (1.0f - juce::jlimit (0.0f, 1.0f, v)); }

//==============================================================================
void XY_Graph::setFromMouse (const juce::MouseEvent& e)
{
    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (getBothParams (x, y))
    {
        x->setNormalisedValue (xToNorm (e.position.x), true, 0.0f);
        y->setNormalisedValue (yToNorm (e.position.y), true, 0.0f);
    }
}

void XY_Graph::mouseDown (const juce::MouseEvent& e)
{
    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (! getBothParams (x, y))
        return;

    // Each gesture opens before its first value change, so that the change belongs to it; mouseUp
    // closes both.
    x->beginGesture();
    x->setNormalisedValue (xToNorm (e.position.x), true, 0.0f);
    y->beginGesture();
    y->setNormalisedValue (yToNorm (e.position.y), true, 0.0f);
}

void XY_Graph::mouseDrag (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NoCursor);
    setFromMouse (e);
}

void XY_Graph::mouseUp (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // Each parameter is handled alone, not through getBothParams: if one disappears during a drag,
    // the other's gesture must still end.
    if (auto* x = xParam.get())
        if (x->isInGesture())
            x->endGesture();

    if (auto* y = yParam.get())
        if (y->isInGesture())
            y->endGesture();
}

//==============================================================================
void XY_Graph::paintFrame (juce::Graphics& g)
{
    // On screen, a picture is drawn only once the graph can paint: one drawn before would be
    // empty and would then be shown until something changed. Off screen (a snapshot) the
    // subclass decides.
    const auto onScreen = getPeer() != nullptr;
    const auto ready = ! onScreen || isReadyToPaint();

    if (ready && (! hasImage || (onScreen && ! drawnOnScreen) || pictureRequested || needsRepaint()))
    {
        // The new picture goes into the back image, which then becomes the front one, shown
        // from this frame on and kept (never copied over) until the next picture.
        shownPictureKept = false;
        // Draws into the back image, so the index may flip only after this returns. The kept flag
        // is cleared just before, so that it reflects this call alone.
        drawGraph();

        if (! shownPictureKept)
            ++picturesDrawn;

        frontIndex = ! frontIndex;
        hasImage = true;
        drawnOnScreen = onScreen;
        pictureRequested = false;
        // The reference that needsRepaint compares with. Without this update, a parameter that
        // moved once would ask for a new picture at each refresh.
        drawnHandles = readHandleState();
    }

    if (hasImage)
        drawPicture (g);

    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (showHandles && getBothParams (x, y) && x->isTouched() && y->isTouched())
        drawParameterHandles (g);

    if (showInfo)
        drawOverlay (g);

    if (! spotlightLaidApart)
        ColorShiftingComponent::paintSpotlight (g, *canvas);
}

void XY_Graph::drawPicture (juce::Graphics& g)
{
    // Images stop at 1280 by 720, so on a graph 1600 wide the picture is stretched 1.25 times.
    g.drawImage (getFrontImage(), getLocalBounds().toFloat());
}

void XY_Graph::drawParameterHandles (juce::Graphics& g)
{
    MidiParam* x = nullptr;
    MidiParam* y = nullptr;

    if (! getBothParams (x, y))
        return;

    const auto nx = x->getNormalisedValue(), ny = y->getNormalisedValue();
    // The sum is clamped so the handle stays on the graph: a base of 0.9 with modulation 0.3 shows
    // at 1.0.
    const auto mx = juce::jlimit (0.0f, 1.0f, nx + x->getModulatedValue());
    const auto my = juce::jlimit (0.0f, 1.0f, ny + y->getModulatedValue());

    drawTrail (g, *x, *y, mx, my);
    drawHandle (g, nx, ny, findColour (StyleSheet::accentColourId));

    const juce::Point<float> base (normToX (nx), normToY (ny)), modulated (normToX (mx), normToY (my));
    const auto distance = base.getDistanceFrom (modulated);
    const auto colour = getParameterColour (*x).interpolatedWith (getParameterColour (*y), 0.5f);
    // Fades in with distance: invisible up to 8 pixels, half strength at 12 (alpha factor 0.165)
    // and full from 16 (0.33), so the second handle does not pop up suddenly.
    const auto linkColour = colour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, (distance - 8.0f) * 0.125f) * 0.33f);

    if (distance > linkLineDistance)
    {
        // The line starts 7 pixels from each centre, just outside the handles' radius of 5.
        // linkLineDistance is twice that: at a shorter distance the two ends would cross, and at
        // zero the division would fail.
        const auto direction = (modulated - base) / distance;
        g.setColour (linkColour);
        g.drawLine ({ base + direction * 7.0f, modulated - direction * 7.0f }, 1.0f);
    }

    // drawHandle takes normalised values, so the point goes back through the inverse mappings. A
    // subclass that overrides one direction must override the other to match, or this handle lands
    // in the wrong place.
    if (distance > modulatedHandleDistance)
        drawHandle (g, xToNorm (modulated.x), yToNorm (modulated.y), linkColour);
}

void XY_Graph::drawTrail (juce::Graphics& g, MidiParam& x, MidiParam& y, float mx, float my)
{
    auto* vx = x.getValueObject();
    auto* vy = y.getValueObject();

    if (vx == nullptr || vy == nullptr || ! (hasModulationDepth (x) || hasModulationDepth (y)))
        return;

    const auto base = vx->getColour().interpolatedWith (vy->getColour(), 0.5f);
    const auto trail = juce::Colour::fromHSV (base.getHue() + 0.1f, base.getSaturation(), base.getLightness() * 0.75f, 1.0f);
    const int n = trailLength;
    // Skips all but the newest trailLength entries, so i = 0 is the earliest point drawn and i = n
    // - 1 the latest.
    const int oldest = ParameterValueObject::modHistorySize - n;

    for (int i = 0; i < n; ++i)
    {
        const auto cx = historyOffset (x, oldest + i), cy = historyOffset (y, oldest + i);

        // An entry with no offset on either axis would sit exactly on the present modulated
        // position and only thicken the glow there.
        if (cx == 0.0f && cy == 0.0f)
            continue;

        const juce::Point<float> centre (normToX (mx + cx), normToY (my + cy));
        // Older points are larger and fainter: s falls from 2.9 to about 2.51 while a rises from
        // 0.02 to about 0.098.
        const auto s = (1.0f - (float) i / (float) n) * 0.4f + 2.5f;
        const auto a = ((float) i / (float) n) * 0.08f + 0.02f;
        const float diameters[] = { 16.0f, 11.0f, 7.0f, 4.0f }, alphas[] = { 0.3f, 0.6f, 0.85f, 1.0f };

        // Four discs on one centre, widest and faintest first, add up to a soft glow. At i = 0 the
        // widest is 16 * 2.9 = 46.4 pixels across.
        for (int k = 0; k < 4; ++k)
        {
            const auto d = diameters[k] * s;
            g.setColour (trail.withAlpha (alphas[k] * a));
            g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
        }
    }
}

void XY_Graph::drawHandle (juce::Graphics& g, float nx, float ny, juce::Colour colour)
{
    if (getWidth() < 10 || getHeight() < 10)
        return;

    // Through the mappings, so graphs with their own axes (log frequency) place handles right.
    const auto area = juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ normToX (nx), normToY (ny) });
    g.setColour (colour.withMultipliedAlpha (0.6f));
    g.fillEllipse (area);
    g.setColour (colour);
    g.drawEllipse (area, 1.3f);
}

//==============================================================================
void XY_Graph::paintOverChildren (juce::Graphics& g)
{
    // Asked last: whether a window is minimised is a question to the windowing system.
    if (! sharedData->showDebug.load() || getWidth() < 50 || getHeight() < 50 || ! isShowing())
        return;

    // During a drag the measurement pauses and the last figure stays on show.
    if (! juce::Desktop::getInstance().getMainMouseSource().isDragging())
    {
        const auto now = juce::Time::getCurrentTime();
        const auto seconds = (now - lastFrameTime).inSeconds();
        // The rate comes from the gap between two paints: 0.02 seconds reads as 50. After a gap of
        // a second or more, and at the first paint, the figure is 1 or less and no text is drawn.
        fps = seconds > 0.0 ? (float) (1.0 / seconds) : 0.0f;
        lastFrameTime = now;
    }

    if (fps > 1.0f)
    {
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
        g.setFont (30.0f);
        g.drawText ("FPS " + juce::String ((int) fps), 10, 35, 100, 30, juce::Justification::centredLeft);
    }
}

void XY_Graph::resized()
{
    if (keepsImages && getWidth() > 40 && getHeight() > 10)
    {
        const auto w = juce::jmin (getWidth(), maxImageWidth), h = juce::jmin (getHeight(), maxImageHeight);
        const auto fill = findColour (StyleSheet::backgroundColourId);

        for (auto& image : images)
        {
            // Created without clearing, so the fill on the next line is needed before the image
            // can be shown.
            image = makeUnbackedNativeImage (juce::Image::ARGB, w, h, false);
            image.clear (image.getBounds(), fill);
        }
    }

    // The new images hold just the background colour, so the picture must be drawn again even if
    // no parameter moved.
    requestPicture();
    canvas->setBounds (getLocalBounds());
    // The canvas covers the whole graph and was added after the info button, so it must go behind
    // to keep the button visible.
    canvas->toBack();
    infoButton.setBounds (0, 0, 20, 20);
}
