#pragma once

#include "gui/look/SyncRepaintComponent.h"

/** Paints a panel whole a number of times (as the display would, frame after frame), then counts
    how many of its refresh-driven children on screen would repaint over the next frames of the
    display. The panel must be on screen.
*/
inline int countRepaintsAfterFrames (juce::Component& panel, int framesFirst, int framesCounted)
{
    juce::Image screen (juce::Image::ARGB, juce::jmax (1, panel.getWidth()), juce::jmax (1, panel.getHeight()), true);

    for (int k = 0; k < framesFirst; ++k)
    {
        juce::Graphics g (screen);
        panel.paintEntireComponent (g, false);
    }

    std::vector<SyncRepaintComponent*> synced;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* s = dynamic_cast<SyncRepaintComponent*> (&c); s != nullptr && s->isShowing())
            synced.push_back (s);

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (panel);

    auto count = 0;
    auto now = 1000.0;

    for (int k = 0; k < framesCounted; ++k, now += 0.025)
        for (auto* s : synced)
            count += s->onVBlank (now) ? 1 : 0;

    return count;
}
