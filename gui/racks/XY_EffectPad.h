#pragma once

#include "gui/graphs/XY_Graph.h"

/** The XY pad of an effect panel: drives two of a slot's macros (X and Y) by dragging, and
    draws a glow at the current point in the accent colour turned by the position.
*/
class XY_EffectPad : public XY_Graph
{
public:
    XY_EffectPad();

    void drawGraph() override;

    /** Only the two macros move the picture: a pad without them has nothing to redraw. */
    bool needsRepaint() override;

    /** The glow's colour for normalised X and Y (the accent with its hue turned). */
    static juce::Colour pointColour (juce::Colour accent, float x, float y);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XY_EffectPad)
};
