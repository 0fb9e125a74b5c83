/*
 * Draws an envelope outline from four parameters and keeps it current by polling. Each paint
 * records the values it drew, and the timer compares fresh readings with that record.
 */
#include "gui/effect_editors/common/EnvelopeShapeView.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

EnvelopeShapeView::EnvelopeShapeView (MidiParam* attack, MidiParam* decay, MidiParam* sustain, MidiParam* release)
    : params { attack, decay, sustain, release }
{
    setInterceptsMouseClicks (false, false);
    startTimer (100);
}

EnvelopeShapeView::~EnvelopeShapeView()
{
    stopTimer();
}

std::array<float, 4> EnvelopeShapeView::readValues() const
{
    std::array<float, 4> v {};

    // The references are weak: a parameter that was null or has been deleted reads as 0.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = params[i] != nullptr ? params[i]->getNormalisedValue() : 0.0f;

    return v;
}

void EnvelopeShapeView::timerCallback()
{
    if (readValues() != painted)
        repaint();
}

// For a 200 x 100 box and all values 0.5, the points are (0, 98), (25, 4), (50, 51), (175, 51) and
// (200, 98).
juce::Path EnvelopeShapeView::buildPath (std::array<float, 4> v, float w, float h)
{
    // Attack, decay and release each take up to a quarter of the width; the sustain holds the rest.
    const auto quarter = w * 0.25f;
    const auto top = 4.0f, bottom = h - 2.0f;
    const auto sustainY = bottom - (bottom - top) * juce::jlimit (0.0f, 1.0f, v[2]);
    const auto xA = quarter * v[0];
    const auto xD = xA + quarter * v[1];
    const auto xR = w - quarter * v[3];

    juce::Path p;
    p.startNewSubPath (0.0f, bottom);
    p.lineTo (xA, top);
    p.lineTo (xD, sustainY);
    // Keeps the line from running backwards should values above 1 push xD past xR.
    p.lineTo (juce::jmax (xD, xR), sustainY);
    p.lineTo (w, bottom);
    return p;
}

void EnvelopeShapeView::paint (juce::Graphics& g)
{
    painted = readValues();
    shiftColoursFromParent();

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    fillGraphPath (*this, g, buildPath (painted, (float) getWidth(), (float) getHeight()), (float) getHeight());
}
