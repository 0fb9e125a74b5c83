#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The manager of the known plug-ins ("Available Plugins"): the list of scanned and built-in
    effects, where the user scans folders for VST3 and VST plug-ins.

    Only one is open at a time in the process (two windows would scan at once through the one
    custom scanner): showWindow brings the open one to the front instead of opening another.
    A file that the process was scanning when it died is found in the dead man's pedal file
    "RecentlyCrashedPluginsList" at the next scan and blacklisted.

    Message thread only. The window deletes itself when its close button is pressed.
*/
class PluginListWindow : public juce::DocumentWindow
{
public:
    /** keepAlive is held for the window's life (the shared object that owns formats and list). */
    PluginListWindow (std::shared_ptr<void> keepAlive,
                      juce::AudioPluginFormatManager& formats,
                      juce::KnownPluginList& list);
    ~PluginListWindow() override;

    /** Opens the window, or brings the one already open to the front; returns it. */
    static PluginListWindow* showWindow (std::shared_ptr<void> keepAlive,
                                         juce::AudioPluginFormatManager& formats,
                                         juce::KnownPluginList& list);

    /** The open window, or null. */
    static PluginListWindow* getOpenWindow();

    /** "RecentlyCrashedPluginsList" in the "Settings" folder of the user application-data folder. */
    static juce::File getDeadMansPedalFile();

    void closeButtonPressed() override;

private:
    std::shared_ptr<void> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};
