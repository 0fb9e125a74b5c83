#pragma once

#include "gui/look/DirectPixelRenderer.h"

#include <memory>

/** The context that paints into a window's image over the repainted rectangles: JUCE's own
    software renderer, or ours that hands a rectangle list's rows out as they are
    (DirectPixelRenderer), for tests and benchmarks that set the two side by side.
*/
inline std::unique_ptr<juce::LowLevelGraphicsSoftwareRenderer> makeWindowRenderer (bool direct, const juce::Image& window,
                                                                                   const juce::RectangleList<int>& repaint)
{
    if (direct)
        return std::make_unique<DirectPixelRenderer> (window, juce::Point<int>(), repaint);

    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (window, juce::Point<int>(), repaint);
}
