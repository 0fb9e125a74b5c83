#include "gui/look/SyncRepaintComponent.h"

#include "gui/look/ShowingCheck.h"

SyncRepaintComponent::SyncRepaintComponent()
    : vblank (this, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintComponent::~SyncRepaintComponent() = default;

// JUCE sends both to the component and to every descendant of one whose enablement or parent
// changed, so the kept answer follows each change of the component or of any of its parents.
void SyncRepaintComponent::enablementChanged()
{
    enabled = isEnabled();
}

void SyncRepaintComponent::parentHierarchyChanged()
{
    enabled = isEnabled();
}

bool SyncRepaintComponent::onVBlank (double nowSeconds)
{
    // Asked last: whether a window is minimised may be a question to the windowing system (asked
    // only once the window reported a change of its state). (A frame left for the user's input is asked
    // before the pacer, which counts the repaints it allows.)
    if (! enabled || ! hasNewFrame() || leavesFrameForInput() || ! pacer.isDue (nowSeconds)
        || ! ShowingCheck::isShowing (*this, nowSeconds))
        return false;

    repaint (takeChangedArea());
    return true;
}
