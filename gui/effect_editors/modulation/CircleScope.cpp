#include "gui/effect_editors/modulation/CircleScope.h"

#include "gui/look/StyleSheet.h"

#include <cmath>

CircleScope::CircleScope (LockFreeQueue::Ptr q)
    : queue (std::move (q))
{
    samples.insertMultiple (0, 0.0f, ringSize);
    setInterceptsMouseClicks (false, false);
}

bool CircleScope::hasNewFrame()
{
    return queue != nullptr && queue->getNumReady() > 0;
}

juce::Path CircleScope::buildRing (const juce::Array<float>& values, int start, float w, float h)
{
    const auto n = values.size();
    const auto centre = juce::Point<float> (w * 0.5f, h * 0.5f);
    const auto radius = juce::jmin (w, h) * 0.3f;
    juce::Path ring;

    for (int i = 0; i < n; ++i)
    {
        const auto v = values[(start + i) % n];
        const auto r = radius * (1.0f + 0.5f * juce::jlimit (-1.0f, 1.0f, std::isfinite (v) ? v : 0.0f));
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) n;
        const auto p = centre + juce::Point<float> (std::sin (angle) * r, -std::cos (angle) * r);

        if (i == 0)
            ring.startNewSubPath (p);
        else
            ring.lineTo (p);
    }

    ring.closeSubPath();
    return ring;
}

void CircleScope::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    if (queue != nullptr)
        writeIndex = (writeIndex + queue->readLatest (samples, writeIndex)) % ringSize;

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    if (w < 10.0f || h < 10.0f)
        return;

    const auto accent = findColour (StyleSheet::accentColourId);
    const auto d = juce::jmin (w, h) * 0.9f;
    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.6f));
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre ({ w * 0.5f, h * 0.5f }));

    g.setColour (accent.withAlpha (0.8f));
    g.strokePath (buildRing (samples, writeIndex, w, h), juce::PathStrokeType (1.5f));
    paintSpotlight (g, *this);
}
