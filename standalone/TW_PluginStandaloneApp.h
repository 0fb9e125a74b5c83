#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The standalone program's application object.

    Started with the plug-in scanning worker's argument, the process is only a scanning worker: it
    opens no window, device or processor and keeps the message loop running until its coordinator
    goes away. Otherwise it shows the processor's editor in a window that drives the audio device
    and MIDI inputs, with its device settings kept in the program's own settings file (written
    shortly after the device changes and when the program quits). SIGTERM and SIGINT quit as the
    window's close button does. Without a display it writes why to the standard error and ends
    with status 1.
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
    /** The audio device changed: its state goes to the window file (written shortly after). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::DocumentWindow> mainWindow;
    bool scanningWorker = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_PluginStandaloneApp)
};
