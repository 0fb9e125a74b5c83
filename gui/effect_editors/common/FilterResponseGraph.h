#pragma once

#include "gui/graphs/XY_Graph.h"

class FlowFilterProcessor;

/** A flow filter's response curve as an XY graph (X the cutoff, Y the resonance by default; an
    owner may re-point both, e.g. to its own shares of them).

    A minimal stand-in for the full interactive filter graph of the filter editors: it draws the
    curve and moves the two parameters, without mode or circuit pickers. It redraws only when the
    filter's response changed or a parameter moved.

    Threads: message thread only (the response curve is computed on it).
*/
class FilterResponseGraph : public XY_Graph
{
public:
    explicit FilterResponseGraph (FlowFilterProcessor& filter);

    bool needsRepaint() override;
    void drawGraph() override;

    /** The response path for a graph w x h: gains from +24 dB (top) to -24 dB (bottom). */
    juce::Path buildPath (float w, float h);

    FlowFilterProcessor& getFilter() const noexcept          { return filter; }

private:
    FlowFilterProcessor& filter;
    float drawnX = -1.0f, drawnY = -1.0f;
    int drawnWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterResponseGraph)
};
