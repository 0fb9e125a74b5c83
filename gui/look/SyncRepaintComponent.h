#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/EdgeFadeFilter.h"
#include "gui/look/RepaintPacer.h"
#include "gui/look/TW_VBlankAttachment.h"

/** A ColorShiftingComponent that repaints in step with the display refresh, at most 40 times a
    second (while enabled and showing: never in a hidden or minimised window), from the moment it
    exists. Base of graphs, meters, scopes and curve editors. Its edge fade is active once an owner installs it with setComponentEffect
    (&edgeFade), or once the component paints through edgeFade.paintFaded (which fades only the
    area a paint reaches). "No Graph Painting" does not stop it (it stops SyncRepaintProxy).

    Threads: message thread only.
*/
class SyncRepaintComponent : public ColorShiftingComponent
{
public:
    SyncRepaintComponent();
    ~SyncRepaintComponent() override;

    /** The refresh callback: repaints when enabled, a repaint is due at this time stamp
        (seconds) and the picture would change. Returns whether it repainted.
    */
    bool onVBlank (double nowSeconds);

    /** Whether the next frame would differ from the last one painted. Always by default; a
        display that knows its picture is unchanged skips the frame's paint.
    */
    virtual bool hasNewFrame()                                 { return true; }

    /** The part of the component the next frame changes (asked once a repaint is due). The
        whole component by default; a display that knows where its picture moved repaints less.
    */
    virtual juce::Rectangle<int> takeChangedArea()             { return getLocalBounds(); }

    /** Asked at a refresh that finds a new frame, before the repaint: true leaves the frame for a
        later refresh (a large animation lets the user's input be answered first). Never by
        default. An override may hand input over to the windows, whose answers can delete this
        component: it then returns true and touches nothing more.
    */
    virtual bool leavesFrameForInput()                         { return false; }

    void setMaxFps (float fps) noexcept                        { pacer.setMaxFps (fps); }

    /** Keep whether the component and its parents are enabled, which each refresh asks first
        (an override calls these too).
    */
    void enablementChanged() override;
    void parentHierarchyChanged() override;

    EdgeFadeFilter edgeFade;

private:
    bool enabled = true;
    RepaintPacer pacer;
    TW_VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncRepaintComponent)
};
