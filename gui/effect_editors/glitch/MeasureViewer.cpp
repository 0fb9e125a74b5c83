/*
 * Draws the level of the recorded bar as a mirrored shape, with the grain's place and grid over
 * it, and lets the mouse set the grain. update drains the processor's display queue into the ring,
 * drawTo adds the new columns to an off-screen picture, and paint shows that picture, at scale 1
 * through a cached copy of which only stale columns are redrawn. drawnTo and lastPoint carry the
 * drawing from one call to the next. Mouse input goes to the processor's parameters, and the marks
 * follow from what the processor then reports.
 */
#include "gui/effect_editors/glitch/MeasureViewer.h"

#include "effects/processors/glitch/StutterProcessor.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

MeasureViewer::MeasureViewer (StutterProcessor& p)
    : processor (p), ring (StutterProcessor::displayPointsPerBar)
{
    // A small picture exists from the start, so drawTo has columns to draw into before the first
    // resized.
    picture = makeUnbackedNativeImage (juce::Image::ARGB, 300, 50, true);
    juce::Graphics (picture).fillAll (findColour (StyleSheet::trackBackgroundColourId));

    // With a shorter parameter list the three are not assigned here; the mouse handlers test each
    // for null before using it.
    if (processor.params.size() > StutterProcessor::grainPositionIndex)
    {
        positionParam = processor.params[StutterProcessor::grainPositionIndex];
        sizeParam = processor.params[StutterProcessor::grainLengthIndex];
        enableParam = processor.params[StutterProcessor::enabledIndex];
    }

    processor.addChangeListener (this);
    startTimer (50);
}

MeasureViewer::~MeasureViewer()
{
    processor.removeChangeListener (this);
    stopTimer();
}

//==============================================================================
bool MeasureViewer::update()
{
    const auto bar = processor.getBarLength();
    // Without a bar length the proportion stays 0, and while it does not move the ring appends new
    // values after the last ones.
    const auto proportion = bar > 0 ? (float) processor.getDisplayWritePosition() / (float) bar : 0.0f;
    ring.drain (*processor.displayQueue, proportion);

    const auto drew = drawTo (ring.getWriteIndex());
    const auto grainStart = processor.getDisplayGrainStart();
    const auto grainOffset = processor.getDisplayGrainOffset();
    const auto enabled = processor.isEnabled();
    // The marks are compared with those last shown, so a moved grain repaints even when no new
    // column was drawn.
    const auto marksMoved = grainStart != paintedGrainStart || grainOffset != paintedGrainOffset || enabled != paintedEnabled;

    if (! drew && ! marksMoved)
        return false;

    paintedGrainStart = grainStart;
    paintedGrainOffset = grainOffset;
    paintedEnabled = enabled;
    repaint();
    return true;
}

bool MeasureViewer::drawTo (int p)
{
    const auto s = ring.getSize();

    if (p == drawnTo || s <= 0)
        return false;

    const auto iw = picture.getWidth();
    const auto ih = (float) picture.getHeight();
    const auto f = samplesPerColumn (s, iw);
    // With 1000 values, drawnTo 900 and p 40, this call draws 900 to 1000 and the next one starts
    // at 0 and goes on to p.
    const auto target = p < drawnTo ? s : p;     // wrapped: finish the bar first
    const auto c0 = drawnTo / f, c1 = target / f;

    if (c0 < c1)
    {
        juce::Graphics g (picture);
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId));
        g.fillRect ((float) c0, 0.0f, (float) (c1 - c0), ih);

        const auto u = findColour (StyleSheet::textColourId);
        juce::ColourGradient fill (u, (float) c0, 0.0f, u, (float) c1, 0.0f, false);
        juce::Path path;
        // Starting at the last point of the previous call joins the new piece to the outline
        // already in the picture.
        path.startNewSubPath (lastPoint);

        for (int c = c0; c <= c1; ++c)
        {
            // At least four values a column, so a decimated recording draws its level, not its wave.
            const auto count = juce::jmax (4, juce::jmin (f, s - c * f));
            const auto l = juce::jlimit (0.0f, 1.0f, ring.rms (c * f, count));
            // Silence lies on the picture's top edge and full level on its bottom edge;
            // paintPicture puts that top edge at the middle of the view.
            const auto y = l * ih;
            path.lineTo ((float) c, y);
            lastPoint = { (float) c, y };

            // Quiet columns are darker. The gradient's two end stops are recoloured and only even
            // columns in between add one, which halves the number of stops.
            const auto colour = u.withMultipliedBrightness (l);

            if (c == c0)
                fill.setColour (0, colour);
            else if (c == c1)
                fill.setColour (fill.getNumColours() - 1, colour);
            else if (c % 2 == 0)
                fill.addColour ((double) (c - c0) / (double) (c1 - c0), colour);
        }

        drawnTo = target;

        // The new columns, and the stroke's reach either side of them.
        const juce::Range<int> changed (juce::jmin (c0, (int) path.getBounds().getX()) - 1, c1 + 2);
        // Several updates can pass before the next paint, so the ranges are joined until
        // refreshShown takes them.
        staleColumns = staleColumns.isEmpty() ? changed : staleColumns.getUnionWith (changed);

        // Copied before the path is closed along the base, so the stroke follows the level only
        // and not the middle line or the sides.
        auto outline = path;
        path.lineTo ((float) c1, 0.0f);
        path.lineTo ((float) c0, 0.0f);
        path.closeSubPath();
        g.setGradientFill (fill);
        g.fillPath (path);
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
        g.strokePath (outline, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (drawnTo >= s || c0 == c1)
    {
        drawnTo = 0;
        // Only x goes back to the left edge: the height is kept, so the next outline starts at the
        // level where this one ended.
        lastPoint.x = 0.0f;
    }

    return true;
}

//==============================================================================
juce::Array<juce::Rectangle<float>> MeasureViewer::gridCells (float cell, float w, float y, float h)
{
    juce::Array<juce::Rectangle<float>> cells;

    // Written as a negated test so that NaN is refused too. A cell of 0 or less would never get x
    // past w. With cell 25 and w 100 the cells start at 1, 26, 51 and 76, each 23 wide.
    if (! (cell > 4.0f))
        return cells;

    for (auto x = 0.0f; x < w; x += cell)
        cells.add ({ x + 1.0f, y, cell - 2.0f, h });

    return cells;
}

void MeasureViewer::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 100 || h < 20)
        return;

    // The picture has one and a half times the view's resolution, and only half its height because
    // it is shown twice: a 600 x 100 view gets 900 x 75.
    const auto iw = (int) (w * 1.5), ih = (int) (h * 1.5 * 0.5);

    if (picture.getWidth() == iw && picture.getHeight() == ih)
        return;

    // The picture is resampled, not cleared: what was drawn stays.
    auto resampled = makeUnbackedNativeImage (juce::Image::ARGB, iw, ih, true);
    {
        juce::Graphics g (resampled);
        g.drawImage (picture, resampled.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
    }

    // The join point scales with the picture and needs the old size, so this comes before the
    // assignment. drawnTo counts ring values, not columns, and stays as it is.
    lastPoint = { lastPoint.x * (float) iw / (float) picture.getWidth(), lastPoint.y * (float) ih / (float) picture.getHeight() };
    picture = resampled;
    shownStale = true;
}

int MeasureViewer::shownColumns() const noexcept
{
    // The columns hold the bar: only they are stretched over the view.
    return juce::jmax (1, juce::jmin (picture.getWidth(), columnsFor (ring.getSize(), picture.getWidth())));
}

// Draws the picture twice, flipped in the upper half and upright in the lower. With an odd height
// the lower half takes the extra pixel: 101 splits into 50 and 51.
void MeasureViewer::paintPicture (juce::Graphics& g) const
{
    const auto columns = shownColumns();
    const auto ih = picture.getHeight();
    const auto half = (float) getHeight() * 0.5f;
    const auto wi = getWidth(), hi = (int) half;

    g.saveState();
    g.addTransform (juce::AffineTransform::verticalFlip (half));
    g.drawImage (picture, 0, 0, wi, hi, 0, 0, columns, ih);
    g.restoreState();
    g.drawImage (picture, 0, hi, wi, getHeight() - hi, 0, 0, columns, ih);
}

// For example, 450 columns on a 300 pixel view give a scale of 2/3; columns 30 to 33 then reach
// from 19 - 1 = 18 to 23 + 1 = 24. The result is cut to the view.
juce::Rectangle<int> MeasureViewer::areaShowing (juce::Range<int> pictureColumns) const noexcept
{
    // A view pixel mixes the two picture columns nearest its centre: a column's reach, widened
    // by a pixel each way against rounding.
    const auto scale = (float) getWidth() / (float) shownColumns();
    const auto left = (int) std::floor ((float) (pictureColumns.getStart() - 1) * scale) - 1;
    const auto right = (int) std::ceil ((float) (pictureColumns.getEnd() + 1) * scale) + 1;
    return getLocalBounds().getIntersection ({ left, 0, right - left, getHeight() });
}

// Brings the cached view-size image up to date. A new size or a resampled picture redraws all of
// it, otherwise only the stale columns; both marks are reset here, so each change is redrawn once.
void MeasureViewer::refreshShown()
{
    if (! shown.isValid() || shown.getWidth() != getWidth() || shown.getHeight() != getHeight())
    {
        shown = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
        shownStale = true;
    }

    const auto area = shownStale ? shown.getBounds()
                                 : (staleColumns.isEmpty() ? juce::Rectangle<int>() : areaShowing (staleColumns));
    shownStale = false;
    staleColumns = {};

    if (area.isEmpty())
        return;

    // Drawing blends over what is there, so the old pixels must go first. The clip below then
    // keeps paintPicture from blending a second time outside the cleared area.
    shown.clear (area);
    juce::Graphics g (shown);
    g.reduceClipRegion (area);
    paintPicture (g);
}

void MeasureViewer::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The cache holds one pixel per view unit, which fits only a scale of exactly 1. At other
    // scales the finer picture is drawn directly.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        refreshShown();
        g.drawImageAt (shown, 0, 0);
    }
    else
    {
        paintPicture (g);
    }

    const auto s = (float) ring.getSize();
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::goldColourId));
    // drawnTo counts ring values, so it is scaled by the ring's size, whereas the grain marks
    // below are scaled by the bar's samples.
    g.drawVerticalLine ((int) ((float) drawnTo * w / s), 0.0f, h);

    // The grain marks are in capture samples: a bar of no samples draws none.
    const auto bar = (float) processor.getBarLength();

    if (bar > 0.0f)
    {
        const auto grain = StyleSheet::fixedColour (*this, StyleSheet::grainColourId);
        // A grain starting at sample 22050 of an 88200 sample bar stands at a quarter of the
        // width.
        const auto startX = (float) paintedGrainStart * w / bar;
        g.setColour (grain.withAlpha (paintedEnabled ? 0.7f : 0.3f));
        g.fillRect (startX, 0.0f, processor.getScaledGrainLength() * w / bar, h);
        g.drawVerticalLine ((int) (((float) paintedGrainStart + std::trunc (paintedGrainOffset)) * w / bar), 0.0f, h);

        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::greyColourId));

        for (const auto& r : gridCells (w * processor.getGrainWindowSamples() / bar, w, 2.0f, 10.0f))
            g.fillRect (r);

        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::grainEdgeColourId));

        for (const auto& r : gridCells (w * processor.getGrainLengthSamples() / bar, w, 14.0f, 5.0f))
            g.fillRect (r);
    }

    paintSpotlight (g, *this);
}

//==============================================================================
void MeasureViewer::setInGesture (MidiParam* p, float normalised)
{
    if (p == nullptr)
        return;

    p->beginGesture();
    p->setNormalisedValue (normalised, true, 0.0f);
    p->endGesture();
}

// The pointer's x sets the grain position and its height the grain length: on a 400 x 100 view,
// (100, 30) gives 0.25 and 0.7. Both are limited to 0 .. 1 before they are set, and jmax keeps an
// empty view from dividing by zero.
void MeasureViewer::setGrainFromMouse (const juce::MouseEvent& e, bool clamp)
{
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    auto x = e.position.x / w, y = 1.0f - e.position.y / h;

    if (clamp)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        y = juce::jlimit (0.0f, 1.0f, y);
    }

    if (auto* p = positionParam.get())
        p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, x), true, 0.0f);

    if (auto* p = sizeParam.get())
        p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, y), true, 0.0f);
}

// Switches the grain on in a gesture of its own, then opens the position and length gestures. They
// stay open until mouseUp, so a whole drag counts as one gesture for each.
void MeasureViewer::mouseDown (const juce::MouseEvent& e)
{
    setInGesture (enableParam.get(), 1.0f);

    if (auto* p = positionParam.get())
        p->beginGesture();

    if (auto* p = sizeParam.get())
        p->beginGesture();

    setGrainFromMouse (e, false);
}

void MeasureViewer::mouseDrag (const juce::MouseEvent& e)
{
    setGrainFromMouse (e, true);
}

void MeasureViewer::mouseUp (const juce::MouseEvent&)
{
    // With the live parameter at 1 the grain lasts only as long as the press; otherwise it stays
    // on after the release.
    if (processor.liveParam.getPlainValue() == 1.0f)
        setInGesture (enableParam.get(), 0.0f);

    // Closes the gestures mouseDown opened; the two must stay paired for both parameters.
    if (auto* p = positionParam.get())
        p->endGesture();

    if (auto* p = sizeParam.get())
        p->endGesture();
}
