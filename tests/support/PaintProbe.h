#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Records where a window (or a component) paints: a transparent component over the whole of it
    that takes no clicks. Every paint that touches it paints it too, clipped to the area being
    painted.
*/
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics& g) override
    {
        areas.push_back (g.getClipBounds());

        for (const auto& r : watched)
            if (g.clipRegionIntersects (r) && (countWhen == nullptr || countWhen()))
                ++watchedPaints;
    }

    /** Forgets what was recorded. */
    void clear()                                  { areas.clear(); watchedPaints = 0; }

    /** The painted areas (their bounds), in the probe's coordinates (those of what it covers), oldest first. */
    std::vector<juce::Rectangle<int>> areas;

    /** Areas (the probe's coordinates) whose paints are counted in watchedPaints. */
    std::vector<juce::Rectangle<int>> watched;
    int watchedPaints = 0;

    /** When set, a paint of a watched area counts only while this holds (e.g. once a state the
        paint should show has changed: the paint may come in the same turn of the message loop
        as the change, before anyone could look at the state).
    */
    std::function<bool()> countWhen;
};
