#include "gui/graphs/WaveGeneratorGraph.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

#include <algorithm>
#include <cmath>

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

    computeValues (candidate);
    const auto scale = getYScale();
    const auto pixelsPerValue = std::abs (scale) * juce::jmax (0.0f, (float) getHeight() - 16.0f) / 2.4f;
    const auto threshold = visibleStep / juce::jmax (1.0e-6f, pixelsPerValue);

    for (int i = 0; i < values.size(); ++i)
        if (std::abs (candidate.getUnchecked (i) - values.getUnchecked (i)) >= threshold)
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
    candidate.clearQuick();
    candidate.insertMultiple (0, 0.0f, ringLength);
    // A shorter ring must not be written past its end.
    writeIndex = 0;
    hasAskedLine = false;
    lineRows = unshownRows = {};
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

void WaveGeneratorGraph::computeValues (juce::Array<float>& into) const
{
    const auto n = values.size();
    into.resize (n);
    const auto span = generator->getScaledIncrement() * 100.0f * (float) n;
    const auto start = generator->getDisplayPhase() - span / 2.0f;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    for (int i = 0; i < n; ++i)
    {
        auto phase = std::fmod (start + span * (float) i / (float) juce::jmax (1, n - 1), twoPi);

        if (phase < 0.0f)
            phase += twoPi;

        into.setUnchecked (i, -generator->getValueAt (phase, 1.0f));
    }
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
    juce::Path path;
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
    {
        path.startNewSubPath (0.0f, 1.0f);
        path.startNewSubPath (0.0f, -1.0f);
    }

    return path;
}

juce::Rectangle<int> WaveGeneratorGraph::rowsCoveredBy (const juce::Path& polyline) const
{
    // The stroke with its joints (a sharp corner's mitre reaches past the line), the fill down
    // or up to the middle, and a pixel and a half of antialiasing around them.
    juce::Path outline;
    juce::PathStrokeType (lineThickness).createStrokedPath (outline, polyline);
    const auto middle = (float) getHeight() / 2.0f;
    auto rows = outline.isEmpty() ? juce::Rectangle<float> (0.0f, middle, 1.0f, 0.0f) : outline.getBounds();
    rows = rows.getUnion ({ 0.0f, middle, 1.0f, 0.0f });

    return juce::Rectangle<float> (0.0f, rows.getY() - 1.5f, (float) getWidth(), rows.getHeight() + 3.0f)
        .getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

juce::Rectangle<int> WaveGeneratorGraph::takeChangedArea()
{
    hasAskedLine = false;

    if (generator == nullptr || isWholePictureDue() || values.isEmpty() || lineRows.isEmpty() || ! isReadyToPaint())
        return getLocalBounds();

    // The next picture, fixed now: the paint shows this line, inside the band asked for here.
    const auto h = (float) getHeight();
    askedWave = readWaveState();

    if (liveQueue == nullptr)
    {
        computeValues (askedValues);
        askedLine = pathThrough (askedValues, 0, h, true);
        askedRows = rowsCoveredBy (pathThrough (askedValues, 0, h, false));
    }
    else
    {
        askedLine = buildPath (h);
        askedRows = rowsCoveredBy (pathThrough (values, writeIndex, h, false));
    }

    hasAskedLine = true;
    return lineRows.getUnion (askedRows);
}

void WaveGeneratorGraph::drawGraph()
{
    if (! isReadyToPaint() || generator == nullptr)
        return;

    shiftColoursFromParent();
    const auto shownRows = lineRows;

    if (hasAskedLine)
    {
        if (liveQueue == nullptr)
            values.swapWith (askedValues);

        drawnWave = askedWave;
        std::swap (line, askedLine);
        lineRows = askedRows;
        hasAskedLine = false;
        return;
    }

    // Not asked for by a refresh (a paint for another reason, or a whole picture): the line as
    // it stands now, shown at once wherever this paint reaches.
    drawnWave = readWaveState();
    updateValues();
    const auto h = (float) getHeight();
    line = buildPath (h);
    lineRows = rowsCoveredBy (pathThrough (values, writeIndex, h, false));
    unshownRows = shownRows.getUnion (lineRows);
}

void WaveGeneratorGraph::drawPicture (juce::Graphics& g)
{
    // Where this paint does not reach all the rows a picture drawn outside a refresh changed,
    // the rest is painted next.
    if (! unshownRows.isEmpty() && ! g.getClipBounds().reduced (1).contains (unshownRows))
        repaint (unshownRows);

    unshownRows = {};

    const auto h = (float) getHeight(), w = (float) getWidth();
    fillGraphPath (*this, g, line, h / 2.0f);

    juce::ColourGradient stroke (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, w, 0.0f, false);
    stroke.addColour (0.5, findColour (StyleSheet::accentColourId));
    stroke.addColour (0.501, findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.75f));
    g.setGradientFill (stroke);
    g.strokePath (line, juce::PathStrokeType (lineThickness));
}
