#pragma once

#include "gui/graphs/XY_Graph.h"

/** The ring modulator's XY pad: a transparent picture with a light frame, over the scope behind
    it; its handle, drags and gestures are the XY graph's (X the carrier's rate, Y the mix).
*/
class ModGraph : public XY_Graph
{
public:
    ModGraph (InternalPlugin* processor, int xIndex, int yIndex);

    void drawGraph() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModGraph)
};
