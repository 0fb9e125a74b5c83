#include "gui/look/SyncRepaintProxy.h"

#include "framework/state/MySharedData.h"

SyncRepaintProxy::SyncRepaintProxy (juce::Component& targetToRepaint)
    : target (targetToRepaint),
      sharedData (MySharedData::getInstance()),
      vblank (&targetToRepaint, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintProxy::~SyncRepaintProxy() = default;

bool SyncRepaintProxy::onVBlank (double nowSeconds)
{
    if (sharedData->noGraphPainting.load() || ! target.isEnabled() || ! pacer.isDue (nowSeconds) || ! target.isShowing())
        return false;

    target.repaint();
    return true;
}
