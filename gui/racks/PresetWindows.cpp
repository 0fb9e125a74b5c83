/*
 * Opens preset pages in pop-out screens and remembers which processor each belongs to, so they can
 * be closed when it goes. Both open functions go through openInScreen, which records the window in
 * a shared list, and closeAllFor later picks the matching entries from it. The list has no lock
 * and relies on the message thread.
 */
#include "gui/racks/PresetWindows.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/PresetSavePanel.h"
#include "gui/editor/Screen.h"
#include "gui/windows/SettingsWindow.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    struct OpenPage
    {
        // Turns null by itself when the window is deleted, for instance because the user closed
        // it.
        juce::Component::SafePointer<SettingsWindow> window;
        // Only compared as an address, never dereferenced.
        const InternalPlugin* processor;
    };

    std::vector<OpenPage>& openPages()
    {
        static std::vector<OpenPage> pages;
        return pages;
    }

    SettingsWindow* openInScreen (const juce::String& title, juce::Component* page, float scale, InternalPlugin& processor)
    {
        auto& pages = openPages();
        // Drops entries of windows already closed, so the list does not grow with each page
        // opened.
        pages.erase (std::remove_if (pages.begin(), pages.end(), [] (const OpenPage& p) { return p.window == nullptr; }), pages.end());

        auto* window = new SettingsWindow (title, page, scale, &processor);
        new Screen (window, nullptr);
        pages.push_back ({ window, &processor });
        return window;
    }
}

namespace PresetWindows
{
    SettingsWindow* openBrowser (InternalPlugin& processor, float scale)
    {
        return openInScreen (processor.getName() + " Presets", new PresetBrowserLayout (&processor), scale, processor);
    }

    SettingsWindow* openSavePanel (InternalPlugin& processor, float scale)
    {
        return openInScreen ("Save Preset", new PresetSavePanel (&processor), scale, processor);
    }

    void closeAllFor (const InternalPlugin& processor)
    {
        jassert (MessageThread::isCurrent());

        // The list is emptied first and walked as a local copy, so anything that touches openPages
        // while a screen is being deleted cannot invalidate this loop.
        auto pages = std::exchange (openPages(), {});

        for (auto& p : pages)
        {
            if (p.window == nullptr)
                continue;

            // Pages of other processors go back into the list and stay open.
            if (p.processor != &processor)
                openPages().push_back (p);
            else if (auto* screen = dynamic_cast<Screen*> (p.window->getParentComponent()))
                delete screen;   // the page must not outlive its processor: not a posted close
        }
    }
}
