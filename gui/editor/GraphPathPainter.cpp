#include "gui/editor/GraphPathPainter.h"

#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    /** Each drawn run of the path, closed down to the baseline (lone move-tos add nothing). */
    juce::Path areaToBaseline (const juce::Path& path, float y0)
    {
        juce::Path area;
        juce::Path::Iterator it (path);
        float firstX = 0.0f, lastX = 0.0f;
        bool open = false;

        const auto closeRun = [&]
        {
            if (open)
            {
                area.lineTo (lastX, y0);
                area.lineTo (firstX, y0);
                area.closeSubPath();
            }

            open = false;
        };

        while (it.next())
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
            {
                closeRun();
                firstX = lastX = it.x1;
                area.startNewSubPath (it.x1, y0);
                area.lineTo (it.x1, it.y1);
            }
            else if (it.elementType == juce::Path::Iterator::lineTo)
            {
                open = true;
                lastX = it.x1;
                area.lineTo (it.x1, it.y1);
            }
        }

        closeRun();
        return area;
    }
}

void fillGraphPath (juce::Component& component, juce::Graphics& g, const juce::Path& path, float y0)
{
    const auto w = (float) component.getWidth(), h = (float) component.getHeight();
    const auto bounds = path.getBounds();

    if (w < 20.0f || h < 10.0f || (bounds.getWidth() == 0.0f && bounds.getHeight() == 0.0f))
        return;

    const auto background = component.findColour (StyleSheet::trackBackgroundColourId);
    const auto b = background.withBrightness (std::fmod (background.getBrightness() + 0.5f, 1.0f));
    const auto edge = b.withAlpha (0.4f).withRotatedHue (0.1f);
    const auto clear = b.withAlpha (0.0f);

    juce::ColourGradient fill (y0 <= 1.0f ? clear : edge, 0.0f, 0.0f, y0 >= h - 1.0f ? clear : edge, 0.0f, h, false);

    if (y0 > 1.0f && y0 < h - 1.0f)
        fill.addColour (juce::jlimit (0.01, 0.99, (double) (y0 / h)), clear);

    g.setGradientFill (fill);
    g.fillPath (areaToBaseline (path, y0));

    juce::ColourGradient stroke (b, w / 2.0f, h / 2.0f, b.withRotatedHue (0.2f).withAlpha (0.2f), 0.0f, 0.0f, true);
    stroke.addColour (0.7, b.withAlpha (0.8f));
    g.setGradientFill (stroke);
    g.strokePath (path, juce::PathStrokeType (1.5f));
}
