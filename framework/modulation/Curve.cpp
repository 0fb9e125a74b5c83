/*
 * Keeps a curve as a list of points and turns an input x into a height by interpolating between
 * the two points around it. Edits change the list under a lock and then publish a sorted copy,
 * which evaluate reads without taking that lock. Point edits alone leave the drawn path as it was;
 * updatePath sorts the list itself, publishes, samples the path and sends the change message.
 * Loading a state ends in updatePath for that reason.
 */
#include "framework/modulation/Curve.h"

#include <algorithm>
#include <cmath>

namespace
{
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // The sort is stable, so points sharing an x keep their list order and a vertical step runs
    // from the earlier to the later one.
    void sortByX (std::vector<CurvePoint>& points)
    {
        std::stable_sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    }
}

//==============================================================================
float Curve::PointSet::evaluate (float x) const noexcept
{
    if (points.empty())
        return 0.0f;

    const auto& first = points.front();
    const auto& last = points.back();

    // The negated comparison also catches a NaN input, which gets the first height and never
    // reaches the search below.
    if (! (x > first.x))
        return first.y;

    if (! (x < last.x))
        return last.y;

    // The last point whose x is not above x starts the segment.
    auto next = std::upper_bound (points.begin(), points.end(), x, [] (float v, const CurvePoint& p) { return v < p.x; });
    // Because x lies strictly between the first and last point, the search can return neither
    // begin nor end, so both neighbours exist.
    const auto& b = *next;
    const auto& a = *(next - 1);

    const auto width = b.x - a.x;
    const auto t = width > 0.0f ? (x - a.x) / width : 1.0f;

    if (a.curveType == 0)
        return a.y + (b.y - a.y) * t;

    if (a.curveType == 1)
    {
        const auto h = juce::jlimit (0.0f, 1.0f, t);
        // A quadratic whose middle is pulled by bend: 0.5 gives a straight line. From height 0 to
        // 1 at h = 0.5, bend 1 gives 2 * 0.25 + 0.25 = 0.75 and bend 0 gives 0.25.
        return a.y + (b.y - a.y) * (2.0f * a.bend * (h - h * h) + h * h);
    }

    return 1.0f;
}

//==============================================================================
Curve::Curve()
{
    CurvePoint start, end;
    start.x = 0.0f;  start.y = 0.0f;
    end.x = 1.0f;    end.y = 1.0f;
    points = { start, end };
    updatePath (0.0f, 1.0f);
}

Curve::~Curve() = default;

float Curve::evaluate (float x, bool remember)
{
    if (remember)
        lastPosition.store (x, std::memory_order_relaxed);

    const auto snapshot = published.read();
    return snapshot->evaluate (x);
}

//==============================================================================
std::vector<CurvePoint> Curve::getPoints() const
{
    const juce::ScopedLock sl (lock);
    return points;
}

int Curve::getNumPoints() const
{
    const juce::ScopedLock sl (lock);
    return (int) points.size();
}

void Curve::setPoints (std::vector<CurvePoint> newPoints)
{
    const juce::ScopedLock sl (lock);

    // The cut follows the order given, before any sorting, so the points dropped are the last in
    // the list, not those with the highest x.
    if ((int) newPoints.size() > maxPoints)
        newPoints.resize ((size_t) maxPoints);

    points = std::move (newPoints);
    publishPoints();
}

void Curve::addPoint (const CurvePoint& point)
{
    const juce::ScopedLock sl (lock);

    if ((int) points.size() < maxPoints)
    {
        points.push_back (point);
        publishPoints();
    }
}

// The index refers to the editing list, whose order holds until updatePath sorts it; an index out
// of range changes nothing.
void Curve::setPoint (int index, const CurvePoint& point)
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, (int) points.size()))
    {
        points[(size_t) index] = point;
        publishPoints();
    }
}

void Curve::removePoint (int index)
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, (int) points.size()))
    {
        points.erase (points.begin() + index);
        publishPoints();
    }
}

// Callers hold the lock. Only the copy is sorted, so indices into the editing list stay valid.
void Curve::publishPoints()
{
    // Evaluation needs the points in x order, whatever order the editor left them in.
    auto set = std::make_unique<PointSet>();
    set->points = points;
    sortByX (set->points);
    published.publish (std::move (set));
    // The number moves after the set is out; the other way round, a reader could keep a value of
    // the old curve under the new generation.
    generation.store (publications.fetch_add (1) + 1, std::memory_order_release);
}

//==============================================================================
void Curve::updatePath (float from, float to)
{
    PointSet sorted;

    {
        const juce::ScopedLock sl (lock);
        path.clear();

        if (points.empty())
        {
            publishPoints();
            return;
        }

        sortByX (points);
        publishPoints();
        // A private copy lets the sampling below run without holding the lock.
        sorted.points = points;
    }

    juce::Path newPath;

    for (int k = 0; k < numPathSamples; ++k)
    {
        // The end of the range is not sampled: with k stopping at numPathSamples - 1, the last x
        // is one step short of it.
        const auto x = from + ((float) k / (float) numPathSamples) * (to - from);
        const auto y = sorted.evaluate (x);

        if (k == 0)
            newPath.startNewSubPath (x, 1.0f - y);
        else
            newPath.lineTo (x, 1.0f - y);
    }

    {
        const juce::ScopedLock sl (lock);
        path = std::move (newPath);
    }

    sendChangeMessage();
}

juce::Path Curve::getPath() const
{
    const juce::ScopedLock sl (lock);
    return path;
}

float Curve::getWindowLength() const
{
    const juce::ScopedLock sl (lock);
    return windowLength;
}

void Curve::setWindowLength (float length)
{
    const juce::ScopedLock sl (lock);
    windowLength = length;
}

//==============================================================================
void Curve::loadState (juce::ValueTree state)
{
    {
        const juce::ScopedLock sl (lock);

        windowLength = finiteOr ((float) state.getProperty ("windowLength", 1.0f), 1.0f);

        // A saved count outside 1..maxPoints (a damaged or hostile file) is clamped: no curve is
        // left empty and none grows without limit.
        const auto n = juce::jlimit (1, maxPoints, (int) state.getProperty ("numPts", (int) points.size()));

        // Growing first and then resizing makes exactly n points; existing ones survive as
        // defaults for properties the tree lacks.
        while ((int) points.size() < n)
            points.push_back (CurvePoint {});

        points.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            const auto child = state.getOrCreateChildWithName ("pt" + juce::String (i), nullptr);
            auto& p = points[(size_t) i];

            p.active = (bool) child.getProperty ("active", p.active);
            p.x = finiteOr ((float) child.getProperty ("x", p.x), p.x);
            p.y = finiteOr ((float) child.getProperty ("y", p.y), p.y);
            p.curveX = finiteOr ((float) child.getProperty ("curve_x", p.curveX), p.curveX);
            p.bend = finiteOr ((float) child.getProperty ("curve_y", p.bend), p.bend);
            p.curveType = (int) child.getProperty ("curveType", p.curveType);
        }
    }

    // Until this call evaluate still reads the previously published set.
    updatePath (0.0f, 1.0f);
}

void Curve::saveState (juce::ValueTree state) const
{
    const juce::ScopedLock sl (lock);

    // Children of an earlier, longer save would otherwise remain beside the new ones.
    state.removeAllChildren (nullptr);
    state.setProperty ("numPts", (int) points.size(), nullptr);
    state.setProperty ("windowLength", windowLength, nullptr);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        juce::ValueTree child ("pt" + juce::String ((int) i));
        child.setProperty ("active", p.active, nullptr);
        child.setProperty ("x", p.x, nullptr);
        child.setProperty ("y", p.y, nullptr);
        child.setProperty ("curve_x", p.curveX, nullptr);
        child.setProperty ("curve_y", p.bend, nullptr);
        child.setProperty ("curveType", p.curveType, nullptr);
        state.appendChild (child, nullptr);
    }
}
