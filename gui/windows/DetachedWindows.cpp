/*
 * Owns the windows moved onto the desktop, each entry pairing a window with the processor it
 * belongs to. detachToDesktop adds entries, and forget drops them when a window goes by itself.
 * The deleting methods take entries out before they delete the windows, because a window's
 * destructor can call back into forget and change the list.
 */
#include "gui/windows/DetachedWindows.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ProcessorPanels.h"

namespace
{
    DetachedWindows* instance = nullptr;
}

DetachedWindows& DetachedWindows::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance == nullptr)
        instance = new DetachedWindows();

    return *instance;
}

DetachedWindows* DetachedWindows::getExisting() noexcept
{
    return instance;
}

DetachedWindows::~DetachedWindows()
{
    while (! entries.isEmpty())
    {
        auto window = entries.getLast().window;
        entries.removeLast();
        delete window.getComponent();
    }

    instance = nullptr;
}

void DetachedWindows::detachToDesktop (juce::Component& window, const void* processor)
{
    if (window.isOnDesktop())
        return;

    // Read while the window still has its parent, since its position on the screen depends on it.
    const auto onScreen = window.getScreenBounds();

    if (auto* parent = window.getParentComponent())
        parent->removeChildComponent (&window);

    entries.add ({ &window, processor });

    window.setTransform ({});
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setBounds (onScreen);
    window.setVisible (true);
    window.toFront (true);
}

void DetachedWindows::forget (juce::Component& window)
{
    // Walks backwards so that a removal does not shift entries still to be visited; entries whose
    // window is already gone are cleared as well.
    for (int i = entries.size(); --i >= 0;)
        if (entries.getReference (i).window == &window || entries.getReference (i).window == nullptr)
            entries.remove (i);
}

void DetachedWindows::deleteWindowsOf (const void* processor)
{
    // Collected as SafePointers, so a window that disappears while another is deleted turns null,
    // and deleting null does nothing.
    juce::Array<juce::Component::SafePointer<juce::Component>> doomed;

    for (int i = entries.size(); --i >= 0;)
    {
        if (entries.getReference (i).processor == processor)
        {
            doomed.add (entries.getReference (i).window);
            entries.remove (i);
        }
    }

    for (auto& window : doomed)
        delete window.getComponent();
}

int DetachedWindows::getNumWindowsOf (const void* processor) const
{
    int n = 0;

    for (const auto& e : entries)
        n += (e.processor == processor && e.window != nullptr) ? 1 : 0;

    return n;
}

//==============================================================================
void deleteDetachedWindowsOf (const void* processor)
{
    if (MessageThread::isCurrent())
    {
        if (auto* list = DetachedWindows::getExisting())
            list->deleteWindowsOf (processor);
    }
    else
    {
        // The processor may be gone when this runs: its address serves only as a key to compare
        // and is not dereferenced.
        juce::MessageManager::callAsync ([processor]
        {
            if (auto* list = DetachedWindows::getExisting())
                list->deleteWindowsOf (processor);
        });
    }
}

