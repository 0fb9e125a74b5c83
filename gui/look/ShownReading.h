#pragma once

#include "gui/look/ShowingCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What a view that polls a reading (a level, a range) has asked to show. The poll repaints the
    view when the reading moved since the view last asked for it or painted it, not since it
    last painted alone: a view that cannot paint (clipped away inside a collapsed panel, of no
    size) would otherwise never catch up and ask again at every tick. Nothing is asked while the
    view is not showing (a hidden panel, a minimised window): the reading is looked at again at
    the next poll, and a view that comes back on the screen is painted whole anyway.

    Threads: message thread only.
*/
template <typename Reading>
class ShownReading
{
public:
    /** The poll: repaints the view, and returns true, when this reading is new and the view
        shows.
    */
    bool poll (juce::Component& view, const Reading& reading)
    {
        if (asked.has_value() && *asked == reading)
            return false;

        if (! ShowingCheck::isShowing (view))
            return false;

        asked = reading;
        view.repaint();
        return true;
    }

    /** The paint: the reading it drew (a paint someone else asked for may show a newer one). */
    void painted (const Reading& reading)                       { asked = reading; }

private:
    std::optional<Reading> asked;
};
