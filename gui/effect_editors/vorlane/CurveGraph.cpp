/*
 * Draws and edits a transfer curve over a moving picture of input and output levels. Mouse and key
 * handlers turn screen positions into curve points, write them to the shown bank's curve and
 * finish in rebuildPath(), which renews both the cached path and the processor's transfer table.
 * The processor's change messages reach the same method through an asynchronous update. Each paint
 * ages the scatter image, adds the waiting level pairs and lays curves, points and grid over it.
 * No curve is shown until resized() first sees a usable size and picks a bank.
 */
#include "gui/effect_editors/vorlane/CurveGraph.h"

#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    // 0.9^60 is about 0.0018, less than one step of an 8-bit alpha, so later frames would change
    // nothing.
    constexpr int fadeFrames = 60;   // 0.9^60: the scatter is gone

    juce::ColourGradient makeStrip (float height)
    {
        juce::ColourGradient g (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, height, false);

        // Together with the two end colours this gives 61 stops, numbered 0 to 60 at i / 60 of the
        // height. paint() recolours them by that number, so the count here and its loop must
        // agree.
        for (int i = 1; i < 60; ++i)
            g.addColour ((double) i / 60.0, juce::Colours::transparentBlack);

        return g;
    }

    float toDb (float linear) noexcept
    {
        // Zero and negative input skip the logarithm and give -100, which lies below floorDb and
        // so lands on the scale's far end.
        return linear > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (linear)) : -100.0f;
    }
}

//==============================================================================
float CurveGraph::levelProportion (float db) noexcept
{
    // The clamp sends levels above 0 dB to 0. For -7.5 dB the ratio is 0.125, and 0.125^(2/3) =
    // 0.25, so the top 7.5 dB fill a quarter of the axis.
    return std::pow (juce::jlimit (0.0f, 1.0f, db / floorDb), 1.0f / power);
}

float CurveGraph::proportionToLevel (float u) noexcept
{
    // Undoes the example above: 0.25^1.5 = 0.125, times -60 is -7.5 dB. Levels that were clamped
    // come back as 0 or -60.
    return floorDb * std::pow (juce::jlimit (0.0f, 1.0f, u), power);
}

juce::Point<float> CurveGraph::pointToScreen (float x, float y) const noexcept
{
    // A coordinate of 0..1 stands for -60..0 dB, linear in dB; the skew is applied only here. The
    // point (0.875, 0.875) is -7.5 dB on both axes and is drawn at 0.75 w, 0.25 h.
    return { (float) getWidth() * (1.0f - levelProportion (60.0f * x - 60.0f)),
             (float) getHeight() * levelProportion (60.0f * y - 60.0f) };
}

juce::Point<float> CurveGraph::screenToPoint (juce::Point<float> p) const noexcept
{
    // A size of at least 1 keeps the divisions valid before the component has been laid out.
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    return { (proportionToLevel (1.0f - p.x / w) + 60.0f) / 60.0f,
             (proportionToLevel (p.y / h) + 60.0f) / 60.0f };
}

//==============================================================================
CurveGraph::CurveGraph (VorlaneAP& p)
    : processor (p),
      feed (DisplayFeed::forQueues ({ p.inputLevels, p.outputLevels }))
{
    scatterImage = juce::Image (juce::Image::ARGB, 400, 400, true);
    scatterCopy = juce::Image (juce::Image::ARGB, 400, 400, true);
    setWantsKeyboardFocus (true);
    // The component listens to its own keys, so keyPressed() runs once mouseDown() has taken the
    // focus.
    addKeyListener (this);
    processor.addChangeListener (this);
}

CurveGraph::~CurveGraph()
{
    // Unregistering comes before the cancel, so no further change message can queue an update
    // after it.
    processor.removeChangeListener (this);
    removeKeyListener (this);
    cancelPendingUpdate();
}

Curve* CurveGraph::shownCurve() const
{
    // Null while bank is still -1, so callers must test the result before using it.
    return bank == 0 || bank == 1 ? &processor.curves[(size_t) bank] : nullptr;
}

int CurveGraph::getNumPoints() const
{
    auto* curve = shownCurve();
    return curve != nullptr ? curve->getNumPoints() : 0;
}

int CurveGraph::getSelectedIndex() const
{
    auto* curve = shownCurve();

    if (curve == nullptr || ! selected.has_value())
        return -1;

    const auto points = curve->getPoints();

    // The stored index counts only while the point there still equals the remembered one. After a
    // reorder the search below finds the point by value, and the first of several equal points
    // wins.
    if (juce::isPositiveAndBelow (selected->index, (int) points.size()) && points[(size_t) selected->index] == selected->point)
        return selected->index;

    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] == selected->point)
            return (int) i;

    return -1;
}

void CurveGraph::select (int index)
{
    auto* curve = shownCurve();
    const auto points = curve != nullptr ? curve->getPoints() : std::vector<CurvePoint>();

    // An index out of range, such as the -1 of nearestPoint(), clears the selection.
    if (juce::isPositiveAndBelow (index, (int) points.size()))
        selected = Selection { index, points[(size_t) index] };
    else
        selected.reset();
}

void CurveGraph::setBank (int newBank)
{
    if (newBank == bank)
        return;

    bank = newBank;
    selected.reset();

    // The outgoing bank's path becomes the ghost, so it has to be copied before rebuildPath()
    // clears it.
    if (! curvePath.isEmpty())
        ghostPath = curvePath;

    rebuildPath();
}

void CurveGraph::rebuildPath()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    curvePath.clear();
    // These two bare starts draw nothing, but they stretch the path's bounds to the whole
    // component. When the path later serves as the ghost, the scale-to-fit then maps old size to
    // new size and not just the curve's own extent.
    curvePath.startNewSubPath (0.0f, 0.0f);
    curvePath.startNewSubPath (w, h);

    if (! ghostPath.isEmpty() && w > 0.0f && h > 0.0f)
        ghostPath.applyTransform (ghostPath.getTransformToScaleToFit (0.0f, 0.0f, w, h, false));

    auto* curve = shownCurve();

    // Leaving here keeps curvePath without any line, which paint() takes as the cue to try again.
    if (curve == nullptr || processor.isLoadingOrSaving() || curve->getNumPoints() == 0)
        return;

    {
        // One lock spans both calls, so the points cannot change between the path update and the
        // table rebuild.
        const juce::ScopedLock sl (curve->getLock());
        curve->updatePath (0.0f, 1.0f);
        processor.rebuildTransferTable (bank);
    }

    const auto reader = curve->read();
    auto lastX = 0.0f;

    for (int i = 0; i < VorlaneAP::tableLength; ++i)
    {
        const auto t = (float) i / (float) (VorlaneAP::tableLength - 1);
        const auto p = pointToScreen (t, reader.evaluate (t));

        // Samples no more than a pixel past the last one kept are dropped to shorten the path. The
        // final sample is always kept, so the curve reaches its right end.
        if (i == 0)
            curvePath.startNewSubPath (p);
        else if (p.x > lastX + 1.0f || i == VorlaneAP::tableLength - 1)
            curvePath.lineTo (p);
        else
            continue;

        lastX = p.x;
    }

    repaint();
}

//==============================================================================
int CurveGraph::nearestPoint (juce::Point<float> p) const
{
    auto* curve = shownCurve();

    if (curve == nullptr)
        return -1;

    const auto points = curve->getPoints();

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto s = pointToScreen (points[i].x, points[i].y);

        // Takes the first point in list order whose 20-pixel square holds the position; distances
        // are not compared.
        if (std::abs (s.x - p.x) <= 10.0f && std::abs (s.y - p.y) <= 10.0f)
            return (int) i;
    }

    return -1;
}

void CurveGraph::applyEdit()
{
    // The edit re-sorts the points: the selection follows its point to its new place.
    auto* curve = shownCurve();
    const auto keep = selected;
    // rebuildPath() runs first so that the search below sees the points in their final order. The
    // match is by value, so callers must store the edited point in the selection beforehand.
    rebuildPath();

    if (keep.has_value() && curve != nullptr)
    {
        const auto points = curve->getPoints();

        for (size_t i = 0; i < points.size(); ++i)
            if (points[i] == keep->point)
                selected = Selection { (int) i, points[i] };
    }
}

void CurveGraph::deleteSelected()
{
    auto* curve = shownCurve();
    const auto index = getSelectedIndex();

    if (curve == nullptr || index < 0)
        return;

    // The index was looked up in the live points just above, so it is current even if the curve
    // changed since the selection was made.
    curve->removePoint (index);
    selected.reset();
    rebuildPath();
}

void CurveGraph::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (nearestPoint (e.position) >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    // The bend handle follows the mouse, so each move needs a new picture.
    repaint();
}

void CurveGraph::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPos = e.position;
    const auto near = nearestPoint (e.position);

    // The first press of a double click decides whether its point was already selected.
    if (e.getNumberOfClicks() < 2)
    {
        // Tested before select() below, which would make it true for any hit. The check for near
        // >= 0 keeps a miss from matching "nothing selected", as both are -1.
        const auto wasSelected = near >= 0 && near == getSelectedIndex();
        selected.reset();
        select (near);
        pressedSelectedPoint = wasSelected;
    }

    grabKeyboardFocus();
}

void CurveGraph::mouseDrag (const juce::MouseEvent& e)
{
    auto* curve = shownCurve();

    if (curve == nullptr)
        return;

    // A live selection means the drag moves that point; otherwise it bends the segment under the
    // mouse.
    if (const auto index = getSelectedIndex(); index >= 0)
    {
        auto p = curve->getPoints()[(size_t) index];
        const auto q = screenToPoint (e.position);
        p.x = juce::jlimit (0.0f, 1.0f, q.x);
        p.y = juce::jlimit (0.0f, 1.0f, q.y);
        curve->setPoint (index, p);
        // The new value is stored before applyEdit(), which finds the moved point by comparing
        // values.
        selected = Selection { index, p };
        applyEdit();
        return;
    }

    // Bend every segment whose x range holds the mouse (both, exactly at a point).
    auto points = curve->getPoints();
    // Neighbours in x form the segments, so the copy is sorted before pairs are read from it.
    std::sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    auto changed = false;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto a = pointToScreen (points[i].x, points[i].y);
        const auto b = pointToScreen (points[i + 1].x, points[i + 1].y);

        if (e.position.x < a.x || e.position.x > b.x)
            continue;

        const auto dy = b.y - a.y;

        if (std::abs (dy) < 1.0e-3f)
            continue;   // a flat segment has no bend to give: it keeps its own

        // The bend is the mouse's share of the way from a to b. With a.y = 300, b.y = 100 and the
        // mouse at 250, it is -50 / -200 = 0.25. Positions beyond either end are clamped.
        points[i].bend = juce::jlimit (0.0f, 1.0f, (e.position.y - a.y) / dy);
        points[i].curveX = 0.5f;
        changed = true;
    }

    if (changed)
    {
        curve->setPoints (std::move (points));
        selected.reset();
        applyEdit();
    }
}

void CurveGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* curve = shownCurve();

    if (curve == nullptr)
        return;

    if (const auto near = nearestPoint (e.position); near >= 0)
    {
        // mouseDown() recorded this on the first press. By now the point is selected either way,
        // so the current selection could not tell the two cases apart.
        if (pressedSelectedPoint)
        {
            select (near);
            deleteSelected();
        }
        else
        {
            select (near);
            repaint();
        }

        return;
    }

    // A double click at 0.75 w, 0.25 h gives -7.5 dB on both axes, hence the point (0.875, 0.875).
    const auto q = screenToPoint (e.position);
    CurvePoint p;
    p.x = juce::jlimit (0.0f, 1.0f, q.x);
    p.y = juce::jlimit (0.0f, 1.0f, q.y);
    p.curveX = 0.5f;
    p.bend = 0.5f;
    p.curveType = 1;
    p.active = false;
    curve->addPoint (p);
    // The last index is only a first guess; applyEdit() corrects it by value if the points are
    // reordered.
    selected = Selection { curve->getNumPoints() - 1, p };
    applyEdit();
}

bool CurveGraph::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress::deleteKey && key != juce::KeyPress::backspaceKey)
        return false;

    deleteSelected();
    // The two delete keys are consumed even when no point is selected.
    return true;
}

//==============================================================================
void CurveGraph::resized()
{
    if (getWidth() < 30 || getHeight() < 30)
        return;

    // Runs once, at the first usable size. Showing bank 1 first builds its path, which the switch
    // to bank 0 then keeps as the ghost.
    if (bank < 0)
    {
        setBank (1);
        setBank (0);
    }

    // The scatter is kept at half size: its per-frame fade and drift cost a quarter, and the
    // doubler scales it up for the screen.
    const auto sw = (getWidth() + 1) / 2, sh = (getHeight() + 1) / 2;
    // The scatter's content is rescaled and survives the resize. The copy starts blank but must
    // have the same size, because fadeScatter() swaps the two.
    scatterImage = scatterImage.rescaled (sw, sh, juce::Graphics::lowResamplingQuality);
    scatterCopy = juce::Image (juce::Image::ARGB, sw, sh, true);
    inputStrip = makeStrip ((float) getHeight());
    outputStrip = makeStrip ((float) getHeight());
    quietFrames = 0;
    rebuildPath();
}

bool CurveGraph::hasNewFrame()
{
    auto* morph = processor.params[VorlaneAP::morphIndex];
    // Asks for frames while old dots still fade, while pairs wait or while the morph control is
    // held, so an idle graph stops repainting.
    return quietFrames < fadeFrames || feed->getNumUnseen (cursor) > 0 || morph->isTouched();
}

void CurveGraph::fadeScatter()
{
    // Old dots fade and drift towards (w / 2, 0.9 h): the image and its copy swap roles.
    scatterImage.multiplyAllAlphas (0.9f);
    // The copy still holds an older frame, which would show through the new one if it were not
    // cleared.
    scatterCopy.clear (scatterCopy.getBounds());
    {
        juce::Graphics g (scatterCopy);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // A dot 100 pixels from the fixed point moves half a pixel closer per frame.
        g.drawImageTransformed (scatterImage, juce::AffineTransform::scale (0.995f, 0.995f, (float) scatterImage.getWidth() / 2.0f,
                                                                           0.9f * (float) scatterImage.getHeight()));
    }
    std::swap (scatterImage, scatterCopy);
}

int CurveGraph::consumePairs (juce::Graphics& g)
{
    // One call takes at most the 512 pairs the rings can hold.
    const auto n = juce::jmin (feed->getNumUnseen (cursor), (int) inputRing.size());

    if (n <= 0)
        return 0;

    feed->read (cursor, { inputRing.data(), outputRing.data() }, n);
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto w = (float) getWidth(), h = (float) getHeight();

    for (int k = 0; k < n; ++k)
    {
        // The bins decay per pair, not per frame: one falls to half after about 138 pairs without
        // a hit.
        for (auto& b : inputBins)  b *= 0.995f;
        for (auto& b : outputBins) b *= 0.995f;

        const auto nIn = levelProportion (toDb (inputRing[(size_t) k]));
        const auto nOut = levelProportion (toDb (outputRing[(size_t) k]));
        // A level of -7.5 dB gives 59 x 0.75 = 44.25, so bin 44; 0 dB gives bin 59 and -60 dB bin
        // 0.
        inputBins[(size_t) juce::jlimit (0, 59, (int) (59.0f * (1.0f - nIn)))] = 1.0f;
        outputBins[(size_t) juce::jlimit (0, 59, (int) (59.0f * (1.0f - nOut)))] = 1.0f;

        // The same mapping as pointToScreen(), so the dots line up with the drawn curve.
        const auto x = w * (1.0f - nIn), y = h * nOut;
        // Alpha rises from 0.27 for the oldest pair to 0.3 for the newest; the jmax avoids a
        // division by zero when n is 1.
        const auto alpha = (0.9f + 0.1f * (float) k / (float) juce::jmax (1, n - 1)) * 0.3f;
        g.setColour (accent.withAlpha (alpha).withRotatedHue ((x / 300.0f + y / 300.0f) * 0.05f));
        g.fillEllipse (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
    }

    return n;
}

void CurveGraph::paintBackdrop (juce::Graphics& g, juce::Colour track, juce::Colour stroke)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto shade = [&] (juce::Graphics& target)
    {
        target.setGradientFill (juce::ColourGradient (track.withAlpha (0.85f), 0.2f * w, 0.0f, track.withAlpha (0.55f), w, 0.0f, false));
        target.fillAll();

        juce::Path lower;
        // The triangle lies under the diagonal where output equals input. Its gradient runs along
        // (0.05 h, 0.05 w), at right angles to that diagonal, so the shade fades evenly away from
        // it.
        lower.addTriangle (0.0f, h, w, 0.0f, w, h);
        target.setGradientFill (juce::ColourGradient (stroke.withAlpha (0.25f), w / 2.0f, h / 2.0f,
                                                      stroke.withAlpha (0.0f), w / 2.0f + 0.05f * h, h / 2.0f + 0.05f * w, false));
        target.fillPath (lower);
    };

    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        shade (g);   // a scaled screen gets the shading at its own resolution
        return;
    }

    // The shading depends only on the size and two colours: drawn once into a retained image,
    // then blitted (its gradients cost more per pixel than the whole moving picture).
    const auto colours = std::make_pair (track.getARGB(), stroke.getARGB());

    // A new size or either colour changing makes the retained image stale.
    if (backdrop.getWidth() != getWidth() || backdrop.getHeight() != getHeight() || backdropColours != colours)
    {
        backdrop = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true, juce::SoftwareImageType());
        backdropColours = colours;
        juce::Graphics bg (backdrop);
        shade (bg);
    }

    g.drawImageAt (backdrop, 0, 0);
}

void CurveGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto track = findColour (StyleSheet::trackBackgroundColourId);
    const auto stroke = findColour (StyleSheet::strokeColourId);
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto text = findColour (StyleSheet::textColourId);

    paintBackdrop (g, track, stroke);

    if (curvePath.isEmpty())
        rebuildPath();

    if (isEnabled() && w >= 30.0f && h >= 30.0f)
    {
        fadeScatter();
        auto consumed = 0;
        {
            juce::Graphics sg (scatterImage);
            // The scatter is half size, so at w = 400 the scale is 0.5 and the drawing code can
            // keep using component coordinates.
            sg.addTransform (juce::AffineTransform::scale ((float) scatterImage.getWidth() / w));   // component units
            consumed = consumePairs (sg);

            // There are 60 bins but 61 gradient stops; the last stop stays transparent.
            for (int k = 0; k <= 60; ++k)
            {
                const auto inBin = k < 60 ? inputBins[(size_t) k] : 0.0f;
                const auto outBin = k < 60 ? outputBins[(size_t) k] : 0.0f;
                inputStrip.setColour (k, accent.withAlpha (inBin).withRotatedHue (-0.1f * inBin));
                outputStrip.setColour (k, accent.withAlpha (outBin).withRotatedHue (-0.1f * outBin));
            }

            sg.setGradientFill (inputStrip);
            sg.fillRect (0.0f, 0.0f, 4.0f, h);
            sg.setGradientFill (outputStrip);
            sg.fillRect (w - 4.0f, 0.0f, 4.0f, h);
        }

        // Counts paints in a row that took no pairs; hasNewFrame() compares it with fadeFrames.
        quietFrames = consumed > 0 ? 0 : quietFrames + 1;
        doubler.draw (g, scatterImage, getLocalBounds().toFloat());
    }

    if (processor.isMorphEnabled())
    {
        g.setColour (stroke.withAlpha (0.33f));
        g.strokePath (ghostPath, juce::PathStrokeType (1.5f));
    }

    g.setColour (stroke);
    g.strokePath (curvePath, juce::PathStrokeType (1.85f));

    auto* morph = processor.params[VorlaneAP::morphIndex];
    const auto m = morph->getNormalisedValue();

    // Drawn only while the control is held strictly between its ends.
    if (morph->isTouched() && m > 0.0f && m < 1.0f)
    {
        morphPath.clear();

        for (int x = 0; x < getWidth(); x += 2)
        {
            // Each second column is turned back into an input level, and the looked-up gain is
            // added in dB. At 0.75 w the input is -7.5 dB, or 0.42 linear; a gain of -7.5 dB gives
            // -15 dB, drawn at about 0.4 h.
            const auto L = proportionToLevel (1.0f - (float) x / w);
            const auto level = L <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * L);
            const auto y = h * levelProportion (L + processor.lookupGainDb (level, m));

            if (x == 0)
                morphPath.startNewSubPath ((float) x, y);
            else
                morphPath.lineTo ((float) x, y);
        }

        g.setColour (stroke.withAlpha (0.5f).withMultipliedSaturation (0.5f));
        g.strokePath (morphPath, juce::PathStrokeType (1.25f));
    }

    paintPoints (g);

    auto lastMajor = 0;

    for (auto b : { 0, 1, 3, 6, 9, 12, 18, 24, 36, 48, 60 })
    {
        // Past 3, a line is major when it doubles the last major one. That makes 0, 1, 3, 6, 12,
        // 24 and 48 strong, and 9, 18, 36 and 60 faint.
        const auto major = b <= 3 || b == 2 * lastMajor;

        if (major)
            lastMajor = juce::jmax (lastMajor, b);

        g.setColour (stroke.withAlpha (major ? 0.2f : 0.1f));
        const auto y = h * levelProportion ((float) -b);
        g.drawLine (4.0f, y, w - 4.0f, y, 1.0f);
    }

    juce::ignoreUnused (text);
    paintSpotlight (g, *this);
}

void CurveGraph::paintPoints (juce::Graphics& g)
{
    auto* curve = shownCurve();

    if (curve == nullptr)
        return;

    auto points = curve->getPoints();
    // This index refers to the curve's own order, so the dots are drawn before the copy is sorted
    // below.
    const auto selectedIndex = getSelectedIndex();
    const auto text = findColour (StyleSheet::textColourId);
    const auto accent = findColour (StyleSheet::accentColourId);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto p = pointToScreen (points[i].x, points[i].y);
        const auto c = (int) i == selectedIndex ? accent : text;
        g.setColour (c);
        g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        g.setColour (c.withAlpha (0.66f));
        g.drawEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f, 2.0f);
    }

    // The handle of the segment under the mouse (or the press).
    std::sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    const auto mouse = getMouseXYRelative().toFloat();
    const auto down = isMouseButtonDown();

    if (! down && ! isMouseOver())
        return;

    // While the button is down the press position is used, so the handle stays with the segment
    // that was pressed.
    const auto mx = down ? mouseDownPos.x : mouse.x;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto a = pointToScreen (points[i].x, points[i].y);
        const auto b = pointToScreen (points[i + 1].x, points[i + 1].y);

        if (mx < a.x || mx > b.x)
            continue;

        // The handle sits at the bend's share of the height from a to b, the inverse of the
        // formula in mouseDrag().
        const juce::Point<float> handle ((a.x + b.x) / 2.0f, a.y + (b.y - a.y) * points[i].bend);
        g.setColour (accent.withAlpha (0.25f));
        g.drawLine ({ handle, a }, 1.5f);
        g.drawLine ({ handle, b }, 1.5f);
        g.setColour (accent.withBrightness (0.75f).withMultipliedSaturation (0.5f));
        g.drawEllipse (handle.x - 2.0f, handle.y - 2.0f, 4.0f, 4.0f, 1.5f);
    }
}
