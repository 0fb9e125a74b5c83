#include "gui/graphs/WaveGeneratorGraph.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

#include <algorithm>
#include <cmath>

WaveGeneratorGraph::WaveGeneratorGraph (std::shared_ptr<WaveGenerator> g)
    : XY_Graph (nullptr, -1, -1), generator (std::move (g))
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
    const auto scale = getYParam() != nullptr ? getYParam()->getNormalisedValue() : 1.0f;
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

juce::Path WaveGeneratorGraph::buildPath (float h) const
{
    juce::Path path;
    const auto scale = getYParam() != nullptr ? getYParam()->getNormalisedValue() : 1.0f;
    const auto length = juce::jmax (1, ringLength);

    for (int i = 0; i < values.size(); ++i)
    {
        const auto v = values[(i + writeIndex) % length] * scale;
        const auto y = valueToY (v, h);

        if (i == 0)
            path.startNewSubPath (0.0f, y);
        else
            path.lineTo ((float) i, y);
    }

    path.startNewSubPath (0.0f, 1.0f);
    path.startNewSubPath (0.0f, -1.0f);
    return path;
}

void WaveGeneratorGraph::drawGraph()
{
    if (! isReadyToPaint() || generator == nullptr)
        return;

    shiftColoursFromParent();
    drawnWave = readWaveState();
    updateValues();

    const auto h = (float) getHeight(), w = (float) getWidth();
    const auto path = buildPath (h);
    auto& back = getBackImage();
    back.clear (back.getBounds());

    juce::Graphics g (back);
    g.addTransform (juce::AffineTransform::scale ((float) back.getWidth() / w, (float) back.getHeight() / h));
    fillGraphPath (*this, g, path, h / 2.0f);

    juce::ColourGradient stroke (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, w, 0.0f, false);
    stroke.addColour (0.5, findColour (StyleSheet::accentColourId));
    stroke.addColour (0.501, findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.75f));
    g.setGradientFill (stroke);
    g.strokePath (path, juce::PathStrokeType (1.75f));
}
