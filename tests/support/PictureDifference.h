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
