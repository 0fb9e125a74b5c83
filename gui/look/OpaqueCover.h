#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a component's opaque descendants cover beyond JUCE's own reach.

    JUCE leaves out of a component's paint the areas its opaque children cover, but it stops at a
    child under a transform: an editor scaled to its window is opaque, yet everything beneath it
    (the window's own background) is filled again for every repaint inside it. This finds the
    opaque descendants seen through scaling and moving transforms (never a rotation or a shear),
    visible and with no alpha on the way, and gives the whole pixels they certainly cover.

    Threads: message thread only.
*/
class OpaqueCover
{
public:
    /** The areas of a component (its coordinates) that opaque descendants reached through a
        transform cover: each the whole pixels inside such a descendant's transformed bounds,
        within the ancestors that clip it. Opaque descendants with no transform on the way are
        left to JUCE, and nothing below an opaque descendant is looked at.
    */
    static juce::RectangleList<int> underTransformedChildren (const juce::Component&);

    /** Leaves those areas out of a graphics context's clip (for the paint that follows). */
    static void excludeFrom (juce::Graphics&, const juce::Component&);
};
