#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

/** The largest difference of any channel (alpha included) between two pictures of the same
    size, leaving out a margin of that many pixels along every edge.
*/
inline int largestPictureDifference (const juce::Image& a, const juce::Image& b, int margin = 0)
{
    int worst = 0;

    for (int y = margin; y < a.getHeight() - margin; ++y)
    {
        for (int x = margin; x < a.getWidth() - margin; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            for (auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                worst = juce::jmax (worst, std::abs (d));
        }
    }

    return worst;
}

/** How many pixels differ at all between two pictures inside an area (the pictures' pixels; the
    whole of the first picture unless given).
*/
inline int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = a.getBounds();

    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}
