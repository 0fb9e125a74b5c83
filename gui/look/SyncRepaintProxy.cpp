/*
 * Repaints a component it does not own in step with the display refresh, once a chain of checks
 * has passed.
 */
#include "gui/look/SyncRepaintProxy.h"

#include "framework/state/MySharedData.h"
#include "gui/look/ShowingCheck.h"

SyncRepaintProxy::SyncRepaintProxy (juce::Component& targetToRepaint, std::function<bool()> newFrameCheck)
    : target (targetToRepaint),
      hasNewFrame (std::move (newFrameCheck)),
      sharedData (MySharedData::getInstance()),
      vblank (&targetToRepaint, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintProxy::~SyncRepaintProxy() = default;

bool SyncRepaintProxy::onVBlank (double nowSeconds)
{
    // The pacer counts the repaints it allows, so it is asked only after the checks before it have
    // passed.
    if (sharedData->noGraphPainting.load() || ! target.isEnabled() || (hasNewFrame != nullptr && ! hasNewFrame())
        || ! pacer.isDue (nowSeconds) || ! ShowingCheck::isShowing (target, nowSeconds))
        return false;

    target.repaint();
    return true;
}
