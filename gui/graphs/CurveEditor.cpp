/*
 * Edits a Curve's points with mouse and keyboard through a private model that is written back by
 * commit. Each model point has an id, so the selection, the drag start positions and the pressed
 * point stay attached when commit reorders points by x. The handlers call sync first: if the
 * curve's points differ from synced, the copy from the last exchange, the model is rebuilt with
 * new ids. Painting only tries for the curve's lock and otherwise draws the path it last copied.
 */
#include "gui/graphs/CurveEditor.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

#include <algorithm>
#include <numeric>

//==============================================================================
int CurveEditor::Model::indexOf (PointId id) const
{
    // The index holds for both ids and points, which run in parallel. Callers rely on -1 for an id
    // whose point has gone.
    const auto it = std::find (ids.begin(), ids.end(), id);
    return it != ids.end() ? (int) (it - ids.begin()) : -1;
}

//==============================================================================
CurveEditor::CurveEditor (Curve* c)
{
    setWantsKeyboardFocus (true);
    // The editor is its own key listener, so its shortcuts arrive in the two-argument keyPressed;
    // the destructor undoes this.
    addKeyListener (this);
    setOpaque (false);
    setCurve (c);
}

CurveEditor::~CurveEditor()
{
    removeKeyListener (this);

    // The curve would otherwise go on notifying a destroyed editor.
    if (curve != nullptr)
        curve->removeChangeListener (this);
}

void CurveEditor::setCurve (Curve* newCurve)
{
    // Null leaves the current curve in place, and setting the same curve again keeps the
    // selection.
    if (newCurve == nullptr || newCurve == curve)
        return;

    if (curve != nullptr)
        curve->removeChangeListener (this);

    curve = newCurve;
    // Ids and positions from the old curve mean nothing in the new one, so all editing state goes
    // before sync fills the model.
    model = {};
    synced.clear();
    selection.clear();
    dragStart.clear();
    pressedPoint = 0;
    pressPosition = { -1.0f, -1.0f };
    curve->updatePath (xMin, xMax);
    // Listening lets a preset load drop a selection of points that are gone.
    curve->addChangeListener (this);
    sync();
}

void CurveEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sync();
}

//==============================================================================
void CurveEditor::sync()
{
    if (curve == nullptr)
        return;

    // Copying and comparing happen under one lock. drawCurve and this method may nest it, since a
    // juce::CriticalSection can be entered again by the thread that holds it.
    const juce::ScopedLock sl (curve->getLock());
    auto points = curve->getPoints();

    // The size test also catches a model whose number of points no longer fits the curve.
    if (points != synced || model.ids.size() != points.size())
        adoptCurvePoints (std::move (points));
}

void CurveEditor::adoptCurvePoints (std::vector<CurvePoint> points)
{
    // Changed elsewhere: these are new points, and the old ids (selection included) are void.
    synced = points;
    model.points = std::move (points);
    model.ids.resize (model.points.size());

    // Ids are handed out upwards and not reused, so a stale one cannot match a new point.
    for (auto& id : model.ids)
        id = nextId++;

    selection.clear();
    dragStart.clear();
    pressedPoint = 0;
}

// Stores the model in the curve, then rebuilds the curve's path for the given x range. Edits may
// leave the model out of order, for instance after addToModel; this is where the order is
// restored.
void CurveEditor::commit (float from, float to)
{
    if (curve == nullptr)
        return;

    {
        const juce::ScopedLock sl (curve->getLock());

        // A load that replaced the points since this edit began wins; the edit is dropped.
        if (auto current = curve->getPoints(); current != synced)
        {
            adoptCurvePoints (std::move (current));
            repaint();
            return;
        }

        std::vector<size_t> order (model.points.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        // Sorting indices lets points and ids move together. A point dragged from 0.2 past a
        // neighbour at 0.5 to 0.6 changes its index but keeps its id and its selection. The stable
        // sort keeps points with equal x from swapping places.
        std::stable_sort (order.begin(), order.end(), [this] (size_t a, size_t b) { return model.points[a].x < model.points[b].x; });

        Model sorted;

        for (auto i : order)
        {
            sorted.points.push_back (model.points[i]);
            sorted.ids.push_back (model.ids[i]);
        }

        model = std::move (sorted);
        curve->setPoints (model.points);
        // Read back under the same lock, so the next sync finds no difference and keeps the ids.
        synced = curve->getPoints();
    }

    curve->updatePath (from, to);
    repaint();
}

// Appends without regard to x, so a commit must follow before code that pairs neighbouring points
// runs.
CurveEditor::PointId CurveEditor::addToModel (const CurvePoint& p)
{
    model.points.push_back (p);
    model.ids.push_back (nextId);
    return nextId++;
}

void CurveEditor::removeFromModel (int index)
{
    // The id is read before the erase, and each reference to it is dropped first, so no selection,
    // drag or press outlives its point. The index must be valid.
    const auto id = model.ids[(size_t) index];
    removeFromSelection (id);
    dragStart.erase (id);

    if (pressedPoint == id)
        pressedPoint = 0;

    model.points.erase (model.points.begin() + index);
    model.ids.erase (model.ids.begin() + index);
}

void CurveEditor::removeFromSelection (PointId id)
{
    selection.erase (std::remove (selection.begin(), selection.end(), id), selection.end());
}

bool CurveEditor::isSelected (PointId id) const
{
    return std::find (selection.begin(), selection.end(), id) != selection.end();
}

// Returns the points in the order they were selected, not by x. The sync first drops a selection
// that a load has made void.
std::vector<CurvePoint> CurveEditor::getSelectedPoints()
{
    sync();
    std::vector<CurvePoint> result;

    for (auto id : selection)
        if (const auto i = model.indexOf (id); i >= 0)
            result.push_back (model.points[(size_t) i]);

    return result;
}

//==============================================================================
juce::Point<float> CurveEditor::pointToPixel (const CurvePoint& p) const
{
    // Curve y runs upwards and pixel y downwards. In a 200 x 100 editor showing x from 0 to 1, the
    // point (0.25, 0.75) lies at pixel (50, 25). An empty x range puts each point at the left
    // edge.
    const auto span = xMax - xMin;
    const auto px = span != 0.0f ? (p.x - xMin) * (float) getWidth() / span : 0.0f;
    return { px, (1.0f - p.y) * (float) getHeight() };
}

float CurveEditor::pixelToCurveX (float px) const
{
    // The inverse of pointToPixel for x: pixel 50 of 200 over a range of 0 to 1 gives 0.25. The
    // result is not clamped, so callers limit it.
    return getWidth() > 0 ? xMin + (px / (float) getWidth()) * (xMax - xMin) : 0.0f;
}

int CurveEditor::findPointAt (juce::Point<float> position) const
{
    for (size_t i = 0; i < model.points.size(); ++i)
    {
        const auto p = pointToPixel (model.points[i]);

        // The hit area is a square around the point; where two overlap, the one earlier in the
        // model wins.
        if (std::abs (p.x - position.x) <= pointRadius && std::abs (p.y - position.y) <= pointRadius)
            return (int) i;
    }

    return -1;
}

// Tests the straight line between neighbouring points, not the bent path that is drawn.
int CurveEditor::findSegmentAt (juce::Point<float> position) const
{
    for (size_t i = 0; i + 1 < model.points.size(); ++i)
    {
        const auto a = pointToPixel (model.points[i]), b = pointToPixel (model.points[i + 1]);
        const auto ab = b - a;
        const auto lengthSquared = ab.getDotProduct (ab);
        // t is where the position projects onto the segment: from (0, 0) to (100, 0), the position
        // (30, 4) gives t = 0.3 and a distance of 4. Two points on the same pixel give -1, which
        // falls back to the distance from the ends.
        const auto t = lengthSquared > 0.0f ? (position - a).getDotProduct (ab) / lengthSquared : -1.0f;
        const auto distance = (t >= 0.0f && t <= 1.0f) ? position.getDistanceFrom (a + ab * t)
                                                       : juce::jmin (position.getDistanceFrom (a), position.getDistanceFrom (b));

        if (distance <= segmentDistance)
            return (int) i;
    }

    return -1;
}

//==============================================================================
void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    sync();

    // The cursor tells what a drag would do here: a segment moves the selection when several
    // points are selected and is bent otherwise.
    if (findPointAt (e.position) >= 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (findSegmentAt (e.position) >= 0)
        setMouseCursor (selection.size() > 1 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Records where the selected points are now. mouseDrag adds the whole mouse offset to these
// positions, so clamping at an edge leaves no lasting error.
void CurveEditor::refillDragStart()
{
    dragStart.clear();

    for (auto id : selection)
        if (const auto i = model.indexOf (id); i >= 0)
            dragStart[id] = { model.points[(size_t) i].x, model.points[(size_t) i].y };
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    sync();
    lassoActive = false;
    pressPosition = e.position.toInt().toFloat();

    const auto index = findPointAt (pressPosition);
    pressedPoint = index >= 0 ? model.ids[(size_t) index] : 0;

    if (pressedPoint != 0)
    {
        // Shift toggles the pressed point and leaves the others alone.
        if (e.mods.isShiftDown())
        {
            if (isSelected (pressedPoint))
                removeFromSelection (pressedPoint);
            else
                selection.push_back (pressedPoint);
        }
        else if (! isSelected (pressedPoint))
        {
            // A press on a point already in the selection changes nothing yet, because it may
            // begin a group drag; mouseUp narrows the selection if no drag came.
            selection = { pressedPoint };
        }
    }
    else if (selection.size() < 2 || findSegmentAt (pressPosition) < 0)
    {
        // With two or more points selected, a press on a segment keeps them so that the drag moves
        // the group. Any other press off the points deselects.
        selection.clear();
    }

    refillDragStart();
    repaint();
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    sync();
    const auto press = e.mouseDownPosition;

    if (! selection.empty())
    {
        // Offsets are measured from the press in curve units, y upwards.
        const auto dx = pixelToCurveX (e.position.x) - pixelToCurveX (press.x);
        const auto h = (float) juce::jmax (1, getHeight());
        const auto dy = (1.0f - e.position.y / h) - (1.0f - press.y / h);

        for (const auto& [id, start] : dragStart)
        {
            if (const auto i = model.indexOf (id); i >= 0)
            {
                auto& p = model.points[(size_t) i];
                // Each point is limited on its own. With xMax 1, a start of 0.9 and an offset of
                // 0.3 stop at 1; when the offset returns to 0.05, the point is at 0.95 again.
                p.x = juce::jlimit (0.0f, xMax, start.x + dx);
                p.y = juce::jlimit (0.0f, 1.0f, start.y + dy);
            }
        }

        // Marks the press as used up: the bend handles disappear during the drag, and a later
        // paste starts from the left end.
        pressPosition = { -1.0f, -1.0f };
        commit (xMin, xMax);
    }
    else if (pressedPoint != 0 || findSegmentAt (press) >= 0)
    {
        // A point can be pressed with nothing selected when shift has just removed it from the
        // selection; dragging then bends the segments around it.
        bendSegmentsAt (press, e.position);
    }
    else
    {
        lassoActive = true;
        // The rectangle comes out with positive size whichever way the mouse moves.
        lasso = juce::Rectangle<float> (press.toInt().toFloat(), e.position);
        repaint();
    }
}

// The press position picks the segment and the current mouse position places its handle. Both ends
// count, so a press exactly on a shared point bends the segments on either side.
void CurveEditor::bendSegmentsAt (juce::Point<float> press, juce::Point<float> mouse)
{
    const auto fraction = [] (float v, float from, float to)
    {
        // For a segment from 100 to 200, a mouse at 130 gives 0.3, and positions outside are held
        // at the ends. A level segment has no height to divide by and takes the middle.
        return to != from ? juce::jlimit (0.0f, 1.0f, (v - from) / (to - from)) : 0.5f;
    };

    for (size_t i = 0; i + 1 < model.points.size(); ++i)
    {
        const auto a = pointToPixel (model.points[i]), b = pointToPixel (model.points[i + 1]);

        if (press.x < a.x || press.x > b.x)
            continue;

        // This reference is valid only until commit, which replaces the model's vectors; each pass
        // of the loop takes a new one.
        auto& p = model.points[i];
        p.curveX = fraction (mouse.x, a.x, b.x);
        p.bend = fraction (mouse.y, a.y, b.y);
        pressPosition = { -1.0f, -1.0f };
        commit (xMin, xMax);
    }
}

void CurveEditor::mouseUp (const juce::MouseEvent& e)
{
    sync();

    if (lassoActive)
    {
        selection.clear();
        lassoActive = false;

        for (size_t i = 0; i < model.points.size(); ++i)
        {
            const auto p = pointToPixel (model.points[i]);

            // The left and top edges of the lasso count as inside, the right and bottom ones do
            // not.
            if (p.x >= lasso.getX() && p.x < lasso.getRight() && p.y >= lasso.getY() && p.y < lasso.getBottom())
                selection.push_back (model.ids[i]);
        }
    }
    else if (! e.mouseWasDraggedSinceMouseDown() && pressedPoint != 0 && ! e.mods.isShiftDown()
             && selection.size() > 1 && model.indexOf (pressedPoint) >= 0)
    {
        // A plain click on one point of a group, without a drag, selects just that point.
        selection = { pressedPoint };
    }

    dragStart.clear();
    pressedPoint = 0;
    repaint();
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    sync();

    if (const auto index = findPointAt (e.position); index >= 0)
    {
        // The last point stays: an empty curve has nothing to edit.
        if (model.points.size() > 1)
        {
            removeFromModel (index);
            commit (0.0f, 1.0f);
        }

        // Also taken when the last point was kept, so a double click on a point does not add
        // another on top of it.
        return;
    }

    if ((int) model.points.size() >= Curve::maxPoints)
        return;

    CurvePoint p;
    // The mouse can be outside the visible range, so the new point is held within the limits that
    // dragging uses.
    p.x = juce::jlimit (0.0f, xMax, pixelToCurveX (e.position.x));
    p.y = juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / (float) juce::jmax (1, getHeight()));
    // Puts the bend handle halfway along the line to the next point.
    p.curveX = p.bend = 0.5f;
    p.curveType = 1;
    p.active = false;

    // Selected by id, so the point stays selected when commit sorts it into place.
    selection = { addToModel (p) };
    pressPosition = { -1.0f, -1.0f };
    commit (xMin, xMax);
}

//==============================================================================
bool CurveEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto command = key.getModifiers().isCommandDown();
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    // The shortcuts check the key code too, because the text character may not be the plain letter
    // while a modifier is held.
    const auto code = key.getKeyCode();

    if (command && (character == 'c' || code == 'C' || code == 'c'))
    {
        copySelection();
        return true;
    }

    if (command && (character == 'v' || code == 'V' || code == 'v'))
    {
        paste();
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteSelection();
        return true;
    }

    return false;
}

void CurveEditor::copySelection()
{
    // Takes point values without ids, so a paste makes new points. Copying with nothing selected
    // empties the clipboard.
    clipboard = getSelectedPoints();
}

void CurveEditor::paste()
{
    sync();

    if (clipboard.empty())
        return;

    // The clipboard is in selection order, so its leftmost and rightmost points have to be
    // searched for.
    const auto [low, high] = std::minmax_element (clipboard.begin(), clipboard.end(),
                                                  [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    const auto g = low->x, span = high->x - g;

    // The press position is -1 after a drag or an add: the paste still lands inside the range.
    const auto wanted = xMin + (pressPosition.x / (float) juce::jmax (1, getWidth())) * (xMax - xMin);
    // Moves the start left until the whole span fits: points at 0.2 and 0.5 span 0.3, so a wanted
    // start of 0.9 in a range of 0 to 1 becomes 0.7 and they land at 0.7 and 1. A span wider than
    // the range starts at xMin; the inner jmax keeps the limits in order.
    const auto e = juce::jlimit (xMin, juce::jmax (xMin, xMax - span), wanted);

    // Points under the pasted stretch make way first, which also frees places below the maximum.
    // Going backwards keeps the remaining indices right after each erase.
    for (int i = (int) model.points.size(); --i >= 0;)
        if (const auto x = model.points[(size_t) i].x; x >= e && x <= e + span)
            removeFromModel (i);

    selection.clear();

    for (const auto& copied : clipboard)
    {
        // At the maximum, the rest of the clipboard is dropped.
        if ((int) model.points.size() >= Curve::maxPoints)
            break;

        auto p = copied;
        p.x = copied.x - g + e;
        selection.push_back (addToModel (p));
    }

    commit (0.0f, 1.0f);
}

void CurveEditor::deleteSelection()
{
    sync();

    if (selection.empty())
        return;

    // A copy, because removeFromModel shortens the selection while the loop runs.
    const auto toRemove = selection;

    // One point always remains. With three points, all selected, the one selected last survives.
    for (auto id : toRemove)
        if (const auto i = model.indexOf (id); i >= 0 && model.points.size() > 1)
            removeFromModel (i);

    // A surviving point may still be selected at this stage.
    selection.clear();
    commit (0.0f, 1.0f);
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    // The edge fade as a component effect would paint the whole editor into a new picture for
    // every paint; a paint of part of it (a moving play line, a panel beneath repainting a band)
    // paints and fades only that part.
    edgeFade.paintFaded (g, getLocalBounds(), [this] (juce::Graphics& inside) { paintFrame (inside); });
}

// Moves the play line by repainting only the narrow strips at its old and new places. The first
// call repaints everything, since until then the line stood at the curve's own last position.
void CurveEditor::showPlayPosition (float position)
{
    if (shownPlayPosition == position)
        return;

    if (shownPlayPosition.has_value())
        repaint (getPlayLineArea (*shownPlayPosition));
    else
        repaint();

    // The old strip has to be requested before this overwrites the position it is worked out from.
    shownPlayPosition = position;
    repaint (getPlayLineArea (position));
}

float CurveEditor::playLineX (float position) const
{
    // Where drawCurve draws it: inside the curve's area, drawn 4 pixels in from each side.
    const auto w = (float) getWidth();
    // Applies the same scaling about the centre as drawCurve: at a width of 200, pixel 0 moves to
    // 100 - 100 * 0.96 = 4.
    return w / 2.0f + (pointToPixel (CurvePoint { false, position, 0.0f }).x - w / 2.0f) * (1.0f - 8.0f / w);
}

juce::Rectangle<int> CurveEditor::getPlayLineArea (float position) const
{
    // Three pixels for a line of one, rounded outwards, so that its soft edges are cleared as
    // well.
    return juce::Rectangle<float> (playLineX (position) - 1.5f, 0.0f, 3.0f, (float) getHeight())
               .getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void CurveEditor::paintFrame (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));
    drawUnderlay (g);
    drawCurve (g);

    if (lassoActive)
    {
        const auto accent = findColour (StyleSheet::accentColourId);
        g.setColour (accent.withAlpha (0.15f));
        g.fillRect (lasso);
        g.setColour (accent.withAlpha (0.5f));
        g.drawRect (lasso, 1.0f);
    }

    drawOverlay (g);
    ColorShiftingComponent::paintSpotlight (g, *this);
    g.drawRect (getLocalBounds().toFloat(), 2.5f);
}

bool CurveEditor::hasNewFrame()
{
    // A paint that found the curve locked counts as unfinished and asks for another frame, even if
    // the generation has not changed.
    return curve != nullptr && (! drawnOnce || drawnBusy || curve->getGeneration() != drawnGeneration);
}

void CurveEditor::drawCurve (juce::Graphics& g)
{
    // At 8 pixels or less the inset scaling below would reach zero or turn negative.
    if (curve == nullptr || getWidth() <= 8 || getHeight() <= 8)
        return;

    {
        // A busy curve (a load in progress) is drawn as it was last seen; the next frame tries again.
        const juce::ScopedTryLock tryLock (curve->getLock());

        drawnBusy = ! tryLock.isLocked();

        if (tryLock.isLocked())
        {
            // Runs with the lock held, so the points, the path and the generation recorded here
            // belong to the same state of the curve.
            sync();
            lastPath = curve->getPath();
            drawnGeneration = curve->getGeneration();
            drawnOnce = true;
        }
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Graphics::ScopedSaveState saved (g);
    // Shrinks the drawing about its centre by 4 pixels on each side, so points at the limits are
    // not cut off.
    g.addTransform (juce::AffineTransform::scale (1.0f - 8.0f / w, 1.0f - 8.0f / h, w / 2.0f, h / 2.0f));

    const auto stroke = findColour (StyleSheet::strokeColourId);
    const auto line = stroke.withLightness (juce::jmin (1.0f, stroke.getLightness() * 1.5f)).withAlpha (0.75f);
    // A copy, because the transform must not build up in lastPath from paint to paint.
    auto path = lastPath;

    // Stretches the visible x range over the width. Unlike in pointToPixel, y is scaled without a
    // flip, so the path's y has to run downwards already.
    if (xMax - xMin > 0.0f && ! path.isEmpty())
        path.applyTransform (juce::AffineTransform::scale (w / (xMax - xMin), h).translated (-xMin * w / (xMax - xMin), 0.0f));

    g.setColour (line);
    g.strokePath (path, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawPoints (g, model.points, model.ids, line);
    drawBendHandles (g, model.points);

    // A position set through showPlayPosition takes precedence over the curve's own; at 0 or below
    // no line is drawn.
    if (const auto position = shownPlayPosition.value_or (curve->getLastPosition()); position > 0.0f)
    {
        const auto accent = findColour (StyleSheet::accentColourId);
        const auto top = accent.withLightness (juce::jmin (1.0f, accent.getLightness() * 1.5f));
        const auto x = pointToPixel (CurvePoint { false, position, 0.0f }).x;
        g.setGradientFill (juce::ColourGradient (top.withAlpha (0.75f), 0.0f, 0.0f, top.withAlpha (0.33f), 0.0f, h, false));
        g.fillRect (x - 0.5f, 0.0f, 1.0f, h);
    }
}

void CurveEditor::drawPoints (juce::Graphics& g, const std::vector<CurvePoint>& points, const std::vector<PointId>& ids, juce::Colour line)
{
    const auto accent = findColour (StyleSheet::accentColourId);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto colour = isSelected (ids[i]) ? accent : line;
        const auto area = juce::Rectangle<float> (6.0f, 6.0f).withCentre (pointToPixel (points[i]));
        g.setColour (colour.withMultipliedBrightness (0.75f));
        g.fillEllipse (area);
        g.setColour (colour);
        g.drawEllipse (area, 2.0f);
    }
}

void CurveEditor::drawBendHandles (juce::Graphics& g, const std::vector<CurvePoint>& points)
{
    const auto mouse = getMouseXYRelative().toFloat();
    const auto buttonDown = isMouseButtonDown();
    const auto over = isMouseOver();
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto colour = accent.withLightness (juce::jmin (1.0f, accent.getLightness() * 1.5f));

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto a = pointToPixel (points[i]), b = pointToPixel (points[i + 1]);
        // While a button is down the press decides, and otherwise the mouse does. Hovering leaves
        // out the right end, so a shared point shows one handle, whereas a press on it shows both,
        // matching the segments that bendSegmentsAt would change.
        const auto shown = buttonDown ? (pressPosition.x >= a.x && pressPosition.x <= b.x)
                                      : (over && mouse.x >= a.x && mouse.x < b.x && mouse.y >= 0.0f && mouse.y < (float) getHeight());

        if (! shown)
            continue;

        // Uses the fractions that bendSegmentsAt stores, so the handle lies within the box spanned
        // by the two points.
        const juce::Point<float> handle (a.x + points[i].curveX * (b.x - a.x), a.y + points[i].bend * (b.y - a.y));
        g.setColour (colour.withAlpha (0.66f));
        g.drawEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (handle), 1.5f);
        g.setColour (colour.withAlpha (0.33f));
        g.drawLine ({ handle, a }, 1.5f);
        g.drawLine ({ handle, b }, 1.5f);
    }
}
