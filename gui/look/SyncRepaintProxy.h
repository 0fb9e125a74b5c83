#pragma once

#include "gui/look/RepaintPacer.h"
#include "gui/look/TW_VBlankAttachment.h"

#include <functional>
#include <memory>

class MySharedData;

/** Display-synchronised repainting for a plain component that cannot derive from
    SyncRepaintComponent: repaints its target at most 40 times a second while the target is
    enabled and showing (not in a hidden or minimised window) and "No Graph Painting" is off,
    and, when the owner gives hasNewFrame, only while that says the picture would change. The
    target must outlive the proxy.

    Threads: message thread only.
*/
class SyncRepaintProxy
{
public:
    explicit SyncRepaintProxy (juce::Component& target, std::function<bool()> hasNewFrame = {});
    ~SyncRepaintProxy();

    /** The refresh callback; returns whether it repainted the target. */
    bool onVBlank (double nowSeconds);

    void setMaxFps (float fps) noexcept                        { pacer.setMaxFps (fps); }

private:
    juce::Component& target;
    std::function<bool()> hasNewFrame;
    std::shared_ptr<MySharedData> sharedData;
    RepaintPacer pacer;
    TW_VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncRepaintProxy)
};
