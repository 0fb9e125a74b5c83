#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The preset pages the racks open for a built-in effect, each in a settings window inside a
    pop-out screen.

    Kept minimal: the browser lists the processor's presets (a click loads one) and the save page
    saves the current state under the loaded preset's name. The full preset browser and save
    panel replace the two pages made here.
*/
namespace PresetPages
{
    /** The browser of the processor's presets, titled "<name> Presets", at the given scale. */
    juce::Component* showBrowser (InternalPlugin& processor, float scale);

    /** The save page of the processor, titled "Save Preset", at scale 1.25. */
    juce::Component* showSaver (InternalPlugin& processor);

    /** The pages themselves, for the windows above (the caller owns them). */
    juce::Component* createBrowserPage (InternalPlugin& processor);
    juce::Component* createSavePage (InternalPlugin& processor);
}
