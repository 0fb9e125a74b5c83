#include "gui/editor/GraphPathPainter.h"

#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    /** The area between each drawn run of the path and the baseline, every run closed down to
        it on its own: a lone start point (a move-to that no segment follows) adds nothing, and
        no edge is left open (the renderer would not close it: an open edge fills the whole
        width beside it). Curves stay curves; a run its source closes ends where it started.
    */
    juce::Path areaToBaseline (const juce::Path& path, float y0)
    {
        juce::Path area;
        juce::Path::Iterator it (path);
        juce::Point<float> subPathStart, last;
        float runStartX = 0.0f;
        bool open = false;

        const auto beginRun = [&]
        {
            if (! open)
            {
                runStartX = last.x;
                area.startNewSubPath (last.x, y0);
                area.lineTo (last);
                open = true;
            }
        };

        const auto closeRun = [&]
        {
            if (open)
            {
                area.lineTo (last.x, y0);
                area.lineTo (runStartX, y0);
                area.closeSubPath();
            }

            open = false;
        };

        while (it.next())
        {
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    closeRun();
                    subPathStart = last = { it.x1, it.y1 };
                    break;

                case juce::Path::Iterator::lineTo:
                    beginRun();
                    last = { it.x1, it.y1 };
                    area.lineTo (last);
                    break;

                case juce::Path::Iterator::quadraticTo:
                    beginRun();
                    last = { it.x2, it.y2 };
                    area.quadraticTo ({ it.x1, it.y1 }, last);
                    break;

                case juce::Path::Iterator::cubicTo:
                    beginRun();
                    last = { it.x3, it.y3 };
                    area.cubicTo ({ it.x1, it.y1 }, { it.x2, it.y2 }, last);
                    break;

                case juce::Path::Iterator::closePath:
                    if (open && last != subPathStart)
                        area.lineTo (subPathStart);

                    last = subPathStart;
                    closeRun();
                    break;

                default:
                    break;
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
