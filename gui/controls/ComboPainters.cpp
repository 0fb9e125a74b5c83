/*
 * Draws the box behind choice controls and prepares curve paths for display: one function closes a
 * curve into an area over a baseline, the other pads a nearly flat curve with a second sub-path.
 * As the area follows only a curve's first run, that padding never becomes part of its outline.
 */
#include "gui/controls/ComboPainters.h"

#include "gui/look/StyleSheet.h"

void paintComboBackground (juce::Component& component, juce::Graphics& g)
{
    const auto bounds = component.getLocalBounds().toFloat();

    g.setColour (StyleSheet::findColourOr (component, StyleSheet::trackBackgroundColourId, juce::Colours::darkgrey).withAlpha (0.25f));
    g.fillRect (bounds);

    const auto stroke = StyleSheet::findColourOr (component, StyleSheet::strokeColourId, juce::Colours::grey);
    g.setGradientFill (juce::ColourGradient::vertical (stroke.withAlpha (0.0f), 0.0f, stroke.withAlpha (0.9f), bounds.getHeight()));
    g.drawRect (bounds, 1.0f);
}

juce::Path makeFilledOutline (const juce::Path& curve, float baseline)
{
    const auto bounds = curve.getBounds();
    juce::Path area;
    area.startNewSubPath (bounds.getX(), baseline);

    auto moves = 0;

    for (juce::Path::Iterator it (curve); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                // This break leaves only the switch and lands on the break below it, which ends
                // the loop; the other cases use continue to reach the next element.
                if (++moves > 1)
                    break;

                // The area is already open at the baseline, so a curve from (0, 5) to (10, 2) over
                // baseline 20 runs (0, 20), (0, 5), (10, 2), (10, 20) and back.
                area.lineTo (it.x1, it.y1);
                continue;

            case juce::Path::Iterator::lineTo:            area.lineTo (it.x1, it.y1); continue;
            case juce::Path::Iterator::quadraticTo:       area.quadraticTo (it.x1, it.y1, it.x2, it.y2); continue;
            case juce::Path::Iterator::cubicTo:           area.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); continue;
            case juce::Path::Iterator::closePath:         continue;
            default:                                      continue;
        }

        break;
    }

    area.lineTo (bounds.getRight(), baseline);
    area.closeSubPath();
    return area;
}

void padFlatPath (juce::Path& curve)
{
    const auto bounds = curve.getBounds();

    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f && bounds.getHeight() < 0.1f)
    {
        // A curve 200 wide and 0.05 high gets a segment from -10 to 10, so its bounds become at
        // least 20 high.
        curve.startNewSubPath (0.0f, -0.05f * bounds.getWidth());
        curve.lineTo (0.0f, 0.05f * bounds.getWidth());
    }
}
