#include "gui/look/SyncRepaintComponent.h"

#include "gui/look/ShowingCheck.h"

SyncRepaintComponent::SyncRepaintComponent()
    : vblank (this, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintComponent::~SyncRepaintComponent() = default;

bool SyncRepaintComponent::onVBlank (double nowSeconds)
{
    // Asked last: whether a window is minimised may be a question to the windowing system (asked
    // only once the window reported a change of its state). (A frame left for the user's input is asked
    // before the pacer, which counts the repaints it allows.)
    if (! isEnabled() || ! hasNewFrame() || leavesFrameForInput() || ! pacer.isDue (nowSeconds)
        || ! ShowingCheck::isShowing (*this, nowSeconds))
        return false;

    repaint (takeChangedArea());
    return true;
}
