#include "gui/effect_editors/common/FilterResponseGraph.h"

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

FilterResponseGraph::FilterResponseGraph (FlowFilterProcessor& f)
    : XY_Graph (&f, FlowFilterProcessor::freqIndex, FlowFilterProcessor::resIndex),
      filter (f)
{
}

bool FilterResponseGraph::needsRepaint()
{
    if (! isEnabled())
        return false;

    const auto x = getXParam() != nullptr ? getXParam()->getNormalisedValue() : 0.0f;
    const auto y = getYParam() != nullptr ? getYParam()->getNormalisedValue() : 0.0f;
    return filter.filter.responseChanged || x != drawnX || y != drawnY || getWidth() != drawnWidth;
}

juce::Path FilterResponseGraph::buildPath (float w, float h)
{
    filter.refreshResponseCurve (juce::jlimit (4, FlowFilterProcessor::maxCurvePoints, (int) w));
    const auto& curve = filter.filter.responseCurve;

    juce::Path path;
    const auto n = (int) curve.size();

    for (int i = 0; i < n; ++i)
    {
        // The curve holds minus the gain in dB; 0 dB sits at mid height, 24 dB spans half of it.
        const auto gain = juce::jlimit (-24.0, 24.0, -curve[(size_t) i]);
        const auto px = w * (float) (i + 1) / (float) n;
        const auto py = h * 0.5f - (float) gain / 24.0f * h * 0.45f;

        if (i == 0)
            path.startNewSubPath (0.0f, py);

        path.lineTo (px, py);
    }

    return path;
}

void FilterResponseGraph::drawGraph()
{
    drawnX = getXParam() != nullptr ? getXParam()->getNormalisedValue() : 0.0f;
    drawnY = getYParam() != nullptr ? getYParam()->getNormalisedValue() : 0.0f;
    drawnWidth = getWidth();

    auto& back = getBackImage();
    back.clear (back.getBounds(), findColour (10000));

    if (getWidth() < 20 || getHeight() < 10)
        return;

    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto path = buildPath (w, h);

    juce::Graphics g (back);
    g.addTransform (juce::AffineTransform::scale ((float) back.getWidth() / w, (float) back.getHeight() / h));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.15f));
    g.drawHorizontalLine ((int) (h * 0.5f), 0.0f, w);
    fillGraphPath (*this, g, path, h);

    // A flat response has no area to fill: the line itself is always drawn.
    g.setColour (findColour (StyleSheet::accentColourId).withAlpha (0.8f));
    g.strokePath (path, juce::PathStrokeType (1.5f));

    // Both images get the picture: once the response stops changing, the graph shows one of the
    // two from then on, and either holds the latest curve.
    copyImagePixels (back, getFrontImage());
}
