#include "gui/look/SyncRepaintComponent.h"

#include "gui/look/ShowingCheck.h"

SyncRepaintComponent::SyncRepaintComponent()
    : vblank (this, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintComponent::~SyncRepaintComponent() = default;

bool SyncRepaintComponent::onVBlank (double nowSeconds)
{
    // Asked last: whether a window is minimised is a question to the windowing system (asked
    // once a refresh for all of a window's views). (A frame left for the user's input is asked
    // before the pacer, which counts the repaints it allows.)
    if (! isEnabled() || ! hasNewFrame() || leavesFrameForInput() || ! pacer.isDue (nowSeconds)
        || ! ShowingCheck::isShowing (*this))
        return false;

    repaint (takeChangedArea());
    return true;
}
