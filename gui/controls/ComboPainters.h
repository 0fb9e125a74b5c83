#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Painters shared by the product's choice controls (combo boxes, pickers, preset boxes).
    Message thread; each draws into the given context with the component's colours.
*/

/** The family's box: colour 10034 at alpha 0.25 over the whole component, and a 1-pixel outline
    in colour 10020 fading in from the top (alpha 0) to the bottom (alpha 0.9).
*/
void paintComboBackground (juce::Component& component, juce::Graphics& g);

/** A closed area from a curve down (or up) to the horizontal line y = baseline: it starts at the
    left edge of the curve's bounds on the baseline, follows the curve's first run (its first move
    becomes a line; a second move ends it) and closes at the right edge on the baseline.
*/
juce::Path makeFilledOutline (const juce::Path& curve, float baseline);

/** Keeps a nearly flat curve from being magnified when it is scaled into a box: a curve with a
    width and a height above 0 but below 0.1 gets a vertical segment at x = 0 from -0.05 x width
    to 0.05 x width. A curve of height exactly 0 is left as it is.
*/
void padFlatPath (juce::Path& curve);
