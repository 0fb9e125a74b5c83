#pragma once

#include "standalone/AudioDeviceWarning.h"
#include "standalone/PlayerConnection.h"
#include "standalone/TW_Plugin_Standalone_Window.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class InternalPlugin;
class MySharedData;

/** The standalone program's application object.

    Started with the plug-in scanning worker's argument, the process is only a scanning worker: it
    opens no window, device or processor and keeps the message loop running until its coordinator
    goes away. Otherwise it opens the process's audio device (restored from "audioDevice" of the
    program's settings group; on a first start every MIDI input is switched on), creates the
    synthesiser, connects it to the device and the enabled MIDI inputs through a player, and shows
    its editor in one window. The window's place and the processor's state are kept in the
    program's window file between runs.

    Quitting (the close button, or SIGTERM and SIGINT) hides the window, then the device state is
    saved, the player's callbacks are removed and its processor taken away before the player, the
    processor or the window go; the device manager outlives them all. Without a display it writes
    why to the standard error and ends with status 1. With MORVEL_SILENT_AUDIO set, a silent device
    type is offered (for machines without a sound card). While no audio device is open (at start,
    or when the device goes) the user is told that the program is silent and where to choose one.
*/
class TW_PluginStandaloneApp : public juce::JUCEApplication,
                               private juce::ChangeListener
{
public:
    TW_PluginStandaloneApp();
    ~TW_PluginStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** True: a second copy of the program is how plug-ins are scanned. */
    bool moreThanOneInstanceAllowed() override              { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** True when this process was started as a plug-in scanning worker. */
    bool isScanningWorker() const noexcept                  { return scanningWorker; }

private:
    /** The device changed: MIDI inputs switched on or off start or stop feeding the processor. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void openDevice();
    void createProcessor();
    void openWindow();
    void saveWindowAndState();

    juce::ApplicationProperties appProperties;
    std::shared_ptr<MySharedData> shared;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorPlayer player { false };
    std::unique_ptr<PlayerConnection> connection;
    std::unique_ptr<TW_Plugin_Standalone_Window> window;
    std::unique_ptr<AudioDeviceWarning> deviceWarning;
    bool scanningWorker = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_PluginStandaloneApp)
};
