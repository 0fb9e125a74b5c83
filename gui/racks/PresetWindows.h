#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class SettingsWindow;

/** The preset pages the racks open for a built-in effect, the same pages the top bar opens: the
    preset browser (PresetBrowserLayout) and the save form (PresetSavePanel), each in a settings
    window inside a pop-out screen. The screen owns the window and the window its page; both go
    when the page hides itself or the user closes them, and at the latest when the effect's
    processor leaves its slot (closeAllFor).

    Threads: message thread only.
*/
namespace PresetWindows
{
    /** The processor's preset browser, titled "<name> Presets", at the given scale. */
    SettingsWindow* openBrowser (InternalPlugin& processor, float scale);

    /** The processor's save form, titled "Save Preset", at the given scale. */
    SettingsWindow* openSavePanel (InternalPlugin& processor, float scale);

    /** Closes at once every page opened here for a processor about to be deleted, with the
        screen it is shown in (a page detached onto the desktop goes with the processor itself).
    */
    void closeAllFor (const InternalPlugin& processor);
}
