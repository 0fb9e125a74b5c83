#include "gui/graphs/WaveGeneratorGraph.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

WaveGeneratorGraph::WaveGeneratorGraph (std::shared_ptr<WaveGenerator> g)
    : XY_Graph (nullptr, -1, -1, Pictures::inFrame), generator (std::move (g))
{
    if (generator != nullptr)
    {
        generator->addChangeListener (this);
        syncPickerFromGenerator();
        wavePicker.setWaveGenerator (generator);
    }

    addChildComponent (wavePicker);
    wavePicker.addChangeListener (this);

    if (isReadyToPaint())
        syncPickerFromGenerator();

    wavePicker.setVisible (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    animator.cancelAllAnimations (false);
    wavePicker.removeChangeListener (this);

    if (generator != nullptr)
        generator->removeChangeListener (this);
}

void WaveGeneratorGraph::syncPickerFromGenerator()
{
    if (generator != nullptr && generator->getWaveType() != wavePicker.getSelectedIndex())
        wavePicker.setSelectedWaveType (generator->getWaveType());
}

void WaveGeneratorGraph::refreshIfWaveChanged()
{
    if (isReadyToPaint())
        syncPickerFromGenerator();
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (updating || generator == nullptr)
        return;

    if (source == &wavePicker)
    {
        if (wavePicker.getSelectedIndex() != generator->getWaveType())
            generator->setWaveType (wavePicker.getSelectedIndex());
    }
    else if (source == generator.get())
    {
        const juce::ScopedValueSetter<bool> guard (updating, true);
        syncPickerFromGenerator();
        requestPicture();
        repaint();
    }
}

WaveGeneratorGraph::WaveState WaveGeneratorGraph::readWaveState() const
{
    WaveState state;

    if (generator != nullptr)
    {
        state.phase = generator->getDisplayPhase();
        state.increment = generator->getScaledIncrement();
        state.skew = generator->getSkew();
        state.depth = generator->getTableParameter();
        state.type = generator->getWaveType();
    }

    state.scale = getYParam() != nullptr ? getYParam()->getNormalisedValue() : 1.0f;
    return state;
}

bool WaveGeneratorGraph::needsRepaint()
{
    if (! isEnabled() || generator == nullptr)
        return false;

    // A refresh fixed the next picture (and the live values it shows) when it asked for its band.
    if (hasAskedLine)
        return true;

    if (liveQueue != nullptr)
    {
        if (liveQueue->getNumReady() <= 0)
            return false;

        // New values scroll the line, unless it is flat and they continue it where it is.
        const auto isFlatAt = [this] (float level)
        {
            return std::all_of (values.begin(), values.end(), [level] (float v) { return v == level; });
        };

        const auto level = values.isEmpty() ? 0.0f : values.getFirst();
        const auto wasFlat = isFlatAt (level);
        updateValues();
        return ! (wasFlat && isFlatAt (level));
    }

    const auto state = readWaveState();

    if (state == drawnWave)
        return false;

    // Only the phase moved (a free-running LFO): a new picture once the line moves on the
    // screen, and only while the wave is heard.
    auto withDrawnPhase = state;
    withDrawnPhase.phase = drawnWave.phase;

    if (! (withDrawnPhase == drawnWave))
        return true;

    return (isHeard == nullptr || isHeard()) && lineWouldMove();
}

bool WaveGeneratorGraph::lineWouldMove()
{
    if (values.isEmpty() || ! hasImage)
        return true;

    const auto scale = getYScale();
    const auto pixelsPerValue = std::abs (scale) * juce::jmax (0.0f, (float) getHeight() - 16.0f) / 2.4f;
    const auto threshold = visibleStep / juce::jmax (1.0e-6f, pixelsPerValue);
    const auto columns = columnPhases();

    // Column by column, as the new picture would compute them: a line that moves is found at
    // its first columns, and only a still one is worked out whole.
    for (int i = 0; i < values.size(); ++i)
        if (std::abs (valueAtColumn (columns, i) - values.getUnchecked (i)) >= threshold)
            return true;

    return false;
}

//==============================================================================
void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&)
{
    animator.fadeIn (&wavePicker, 250);
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&)
{
    if (! isMouseOverOrDragging (true))
        animator.fadeOut (&wavePicker, 1000);
}

void WaveGeneratorGraph::resized()
{
    if (getWidth() <= 10 || getHeight() <= 10)
        return;

    XY_Graph::resized();
    ringLength = getWidth();
    values.clearQuick();
    values.insertMultiple (0, 0.0f, ringLength);
    // A shorter ring must not be written past its end.
    writeIndex = 0;
    hasAskedLine = hasLine = false;
    wavePicker.setBounds (getWidth() - 32, 2, 30, 17);
}

//==============================================================================
void WaveGeneratorGraph::updateValues()
{
    if (generator == nullptr || values.isEmpty())
        return;

    if (liveQueue != nullptr)
    {
        const auto numRead = liveQueue->readLatest (values, writeIndex);
        writeIndex = (writeIndex + numRead) % juce::jmax (1, ringLength);
        return;
    }

    computeValues (values);
}

WaveGeneratorGraph::ColumnPhases WaveGeneratorGraph::columnPhases() const
{
    const auto n = values.size();
    const auto span = generator->getScaledIncrement() * 100.0f * (float) n;
    return { generator->getDisplayPhase() - span / 2.0f, span, juce::jmax (1, n - 1) };
}

float WaveGeneratorGraph::valueAtColumn (const ColumnPhases& columns, int i) const
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    auto phase = std::fmod (columns.start + columns.span * (float) i / (float) columns.last, twoPi);

    if (phase < 0.0f)
        phase += twoPi;

    return -generator->getValueAt (phase, 1.0f);
}

void WaveGeneratorGraph::computeValues (juce::Array<float>& into) const
{
    const auto n = values.size();
    into.resize (n);
    const auto columns = columnPhases();

    for (int i = 0; i < n; ++i)
        into.setUnchecked (i, valueAtColumn (columns, i));
}

float WaveGeneratorGraph::getYScale() const noexcept
{
    return getYParam() != nullptr ? getYParam()->getNormalisedValue() : 1.0f;
}

juce::Path WaveGeneratorGraph::buildPath (float h) const
{
    return pathThrough (values, writeIndex, h, true);
}

juce::Path WaveGeneratorGraph::pathThrough (const juce::Array<float>& ring, int firstIndex, float h, bool withGuards) const
{
    // Room for every point and the guards at once: grown point by point, the path would move
    // its points to a new block again and again.
    juce::Path path;
    path.preallocateSpace (3 * ring.size() + 6);
    const auto scale = getYScale();
    const auto length = juce::jmax (1, ringLength);

    for (int i = 0; i < ring.size(); ++i)
    {
        const auto v = ring[(i + firstIndex) % length] * scale;
        const auto y = valueToY (v, h);

        if (i == 0)
            path.startNewSubPath (0.0f, y);
        else
            path.lineTo ((float) i, y);
    }

    if (withGuards)
        addGuards (path);

    return path;
}

void WaveGeneratorGraph::addGuards (juce::Path& path)
{
    path.startNewSubPath (0.0f, 1.0f);
    path.startNewSubPath (0.0f, -1.0f);
}

WaveGeneratorGraph::StripSpans WaveGeneratorGraph::spansOf (const juce::Path& polyline) const
{
    const auto numStrips = (getWidth() + stripWidth - 1) / stripWidth;
    StripSpans spans { std::vector<float> ((size_t) numStrips, std::numeric_limits<float>::max()),
                       std::vector<float> ((size_t) numStrips, std::numeric_limits<float>::lowest()) };

    const auto stripOf = [numStrips] (float x) { return juce::jlimit (0, numStrips - 1, (int) std::floor (x / (float) stripWidth)); };

    // Widens the spans of the strips an edge of the stroke's outline crosses to the rows it reaches there.
    const auto addEdge = [&] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto left = std::min (a.x, b.x), right = std::max (a.x, b.x);
        const auto slope = right > left ? (b.y - a.y) / (b.x - a.x) : 0.0f;
        const auto yAt = [&] (float x) { return right > left ? a.y + (x - a.x) * slope : a.y; };

        for (int strip = stripOf (left); strip <= stripOf (right); ++strip)
        {
            // The part of the edge inside this strip.
            const auto from = juce::jmax (left, (float) (strip * stripWidth));
            const auto to = juce::jmin (right, (float) ((strip + 1) * stripWidth));
            const auto ya = yAt (from), yb = right > left ? yAt (to) : b.y;
            auto& top = spans.top[(size_t) strip];
            auto& bottom = spans.bottom[(size_t) strip];
            top = juce::jmin (top, ya, yb);
            bottom = juce::jmax (bottom, ya, yb);
        }
    };

    // Widens the spans to a convex piece of the stroke: at once when it lies inside one strip (as
    // most do: a segment is one column wide), else edge by edge.
    const auto addPiece = [&] (std::initializer_list<juce::Point<float>> corners)
    {
        auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
        auto top = left, bottom = right;

        for (const auto& c : corners)
        {
            left = std::min (left, c.x);
            right = std::max (right, c.x);
            top = std::min (top, c.y);
            bottom = std::max (bottom, c.y);
        }

        const auto strip = stripOf (left);

        if (strip == stripOf (right))
        {
            spans.top[(size_t) strip] = std::min (spans.top[(size_t) strip], top);
            spans.bottom[(size_t) strip] = std::max (spans.bottom[(size_t) strip], bottom);
            return;
        }

        auto last = *(corners.end() - 1);

        for (const auto& c : corners)
            addEdge (std::exchange (last, c), c);
    };

    // The fill's edge is the line itself, inside its stroke: the stroke's outline bounds both. It
    // is worked out from the line's points as the stroke makes it, without building it: each
    // segment's band (the segment moved half the thickness to either side, its ends cut off flat)
    // and, at each corner, the wedge on its outer side up to where both bands' edges meet (the
    // mitre), or only the bevel across, when that point lies three thicknesses or more past them
    // (a mitre within rounding of that length is kept: a stroke may still draw it).
    constexpr auto halfWidth = lineThickness / 2.0f;
    constexpr auto maxMitreSquared = 9.0f * lineThickness * lineThickness * 1.001f;
    juce::Point<float> a, b, lastNormal, lastDirection;
    bool hasStart = false, hasSegment = false;

    for (juce::Path::Iterator it (polyline); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            b = { it.x1, it.y1 };
            hasStart = true;
            hasSegment = false;
            continue;
        }

        if (it.elementType != juce::Path::Iterator::lineTo || ! hasStart)
            continue;

        a = b;
        b = { it.x1, it.y1 };
        const auto step = b - a;
        const auto length = std::sqrt (step.x * step.x + step.y * step.y);

        if (length <= 0.0f)
            continue;

        const auto direction = step / length;
        const auto normal = juce::Point<float> (-direction.y, direction.x) * halfWidth;
        addPiece ({ a + normal, b + normal, b - normal, a - normal });

        if (hasSegment)
        {
            // The corner at a, from the last segment into this one.
            const auto turn = lastDirection.x * direction.y - lastDirection.y * direction.x;

            if (turn != 0.0f)
            {
                // How far past the last band's end its edge meets this band's, on the side +normal.
                const auto delta = normal - lastNormal;
                auto beyond = (delta.x * direction.y - delta.y * direction.x) / turn;
                const auto side = beyond > 0.0f ? 1.0f : -1.0f;
                beyond *= side;
                const auto from = a + lastNormal * side, to = a + normal * side;

                if (beyond * beyond < maxMitreSquared)
                    addPiece ({ from, from + lastDirection * beyond, to });
                else
                    addPiece ({ from, to });
            }
        }

        lastNormal = normal;
        lastDirection = direction;
        hasSegment = true;
    }

    return spans;
}

juce::RectangleList<int> WaveGeneratorGraph::changedBetween (const StripSpans& shown, const StripSpans& next) const
{
    // A pixel's share of an edge is the part of the edge inside it: a pixel of margin (at the
    // screen's pixels, at least one of the graph's) keeps rounding on the safe side.
    constexpr float margin = 1.0f;
    const auto numStrips = juce::jmin (shown.top.size(), next.top.size());

    // Each area repainted costs the window a fixed amount besides its pixels (its clip, its
    // blit): neighbouring strips are joined while the pixels their joint box adds cost less.
    const auto scale = juce::jmax (0.1f, juce::Component::getApproximateScaleFactorForComponent (this));
    const auto areaCost = [scale] (juce::Rectangle<int> r) { return (float) (r.getWidth() * r.getHeight()) * scale * scale; };
    juce::RectangleList<int> areas;
    juce::Rectangle<int> joined;

    for (size_t strip = 0; strip < numStrips; ++strip)
    {
        const auto top = juce::jmin (shown.top[strip], next.top[strip]);
        const auto bottom = juce::jmax (shown.bottom[strip], next.bottom[strip]);

        if (top > bottom)
            continue;

        const auto x = (float) ((int) strip * stripWidth);
        const auto area = juce::Rectangle<float> (x, top - margin, (float) stripWidth, bottom - top + 2.0f * margin)
                              .getSmallestIntegerContainer().getIntersection (getLocalBounds());

        if (joined.isEmpty())
        {
            joined = area;
        }
        else if (areaCost (joined.getUnion (area)) <= areaCost (joined) + areaCost (area) + pixelsPerArea)
        {
            joined = joined.getUnion (area);
        }
        else
        {
            areas.addWithoutMerging (joined);
            joined = area;
        }
    }

    if (! joined.isEmpty())
        areas.addWithoutMerging (joined);

    return areas;
}

juce::RectangleList<int> WaveGeneratorGraph::takeChangedArea()
{
    hasAskedLine = false;

    if (generator == nullptr || isWholePictureDue() || values.isEmpty() || ! hasLine || ! isReadyToPaint())
        return getLocalBounds();

    // The next picture, fixed now: the paint shows this line, inside the strips asked for here.
    const auto h = (float) getHeight();
    askedWave = readWaveState();

    if (liveQueue == nullptr)
        computeValues (askedValues);

    // The line is built once: what it covers is found before the guards are added.
    auto through = liveQueue == nullptr ? pathThrough (askedValues, 0, h, false) : pathThrough (values, writeIndex, h, false);
    askedSpans = spansOf (through);
    addGuards (through);
    askedLine = std::move (through);

    hasAskedLine = true;
    return changedBetween (lineSpans, askedSpans);
}

void WaveGeneratorGraph::drawGraph()
{
    if (! isReadyToPaint() || generator == nullptr)
        return;

    shiftColoursFromParent();

    if (hasAskedLine)
    {
        if (liveQueue == nullptr)
            values.swapWith (askedValues);

        drawnWave = askedWave;
        std::swap (line, askedLine);
        std::swap (lineSpans, askedSpans);
        hasAskedLine = false;
        return;
    }

    // A paint for another reason that reaches only part of the graph shows the line it shows
    // already: only a refresh knows what it repaints. A paint of the whole graph, or a whole
    // picture that is due (none yet, a new size or colours, a new wave), draws the line as it
    // stands now, and the whole graph shows it.
    if (hasLine && ! isWholePictureDue() && ! doesPaintReachWholeGraph())
    {
        keepShownPicture();
        return;
    }

    drawnWave = readWaveState();
    updateValues();
    const auto h = (float) getHeight();
    auto through = pathThrough (values, writeIndex, h, false);
    lineSpans = spansOf (through);
    addGuards (through);
    line = std::move (through);
    hasLine = true;
    wholeUnshown = ! doesPaintReachWholeGraph();
}

void WaveGeneratorGraph::drawPicture (juce::Graphics& g)
{
    // A whole picture drawn by a paint that does not reach the whole graph: the rest next.
    if (std::exchange (wholeUnshown, false))
        repaint();

    const auto h = (float) getHeight(), w = (float) getWidth();
    fillGraphPath (*this, g, line, h / 2.0f);

    juce::ColourGradient stroke (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, w, 0.0f, false);
    stroke.addColour (0.5, findColour (StyleSheet::accentColourId));
    stroke.addColour (0.501, findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.75f));
    g.setGradientFill (stroke);
    g.strokePath (line, juce::PathStrokeType (lineThickness));
}
