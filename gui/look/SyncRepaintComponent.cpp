#include "gui/look/SyncRepaintComponent.h"

SyncRepaintComponent::SyncRepaintComponent()
    : vblank (this, [this] (double now) { onVBlank (now); })
{
}

SyncRepaintComponent::~SyncRepaintComponent() = default;

bool SyncRepaintComponent::onVBlank (double nowSeconds)
{
    if (! isEnabled() || ! hasNewFrame() || ! pacer.isDue (nowSeconds))
        return false;

    repaint();
    return true;
}
