#include "standalone/TW_PluginStandaloneApp.h"

#include "framework/hosting/PluginScannerWorker.h"
#include "framework/state/SupportFolders.h"
#include "standalone/DisplayConnection.h"
#include "standalone/QuietJack.h"
#include "standalone/QuitSignals.h"

#include <iostream>

#if JucePlugin_Build_Standalone

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

//==============================================================================
TW_PluginStandaloneApp::TW_PluginStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName     = getApplicationName();
    options.filenameSuffix      = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // The window and device file lives beside the settings ("Morvel.settings" next to "Settings/").
    options.folderName          = supportFolder (SupportArea::settings).getFullPathName();
   #endif

    appProperties.setStorageParameters (options);
}

TW_PluginStandaloneApp::~TW_PluginStandaloneApp() = default;

const juce::String TW_PluginStandaloneApp::getApplicationName()    { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String TW_PluginStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

//==============================================================================
void TW_PluginStandaloneApp::initialise (const juce::String& commandLine)
{
    // Before anything else: a scanning worker must not open devices, windows or processors.
    scanningWorker = PluginScannerWorker::initialiseIfChildProcess (commandLine);

    if (scanningWorker)
        return;

    // Started as a worker by a coordinator that is already gone: end at once, quietly.
    if (PluginScannerWorker::isWorkerCommandLine (commandLine))
    {
        scanningWorker = true;
        quit();
        return;
    }

    // Without a display the window cannot be made: say so and end with a failure status.
    if (juce::String problem; ! DisplayConnection::isAvailable (problem))
    {
        std::cerr << getApplicationName() << " needs a graphical display to run: " << problem << "." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // From here on a SIGTERM or SIGINT quits as the close button does, saving what it keeps.
    QuitSignals::install ([this] { systemRequestedQuit(); });

    // Without a JACK server the device scan stays silent and the ALSA devices serve.
    QuietJack::silenceLibraryMessages();

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(),
        false);

    mainWindow->setVisible (true);

    if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (mainWindow.get()))
        window->getDeviceManager().addChangeListener (this);
}

void TW_PluginStandaloneApp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (mainWindow.get()))
        window->pluginHolder->saveAudioDeviceState();
}

void TW_PluginStandaloneApp::shutdown()
{
    if (scanningWorker)
    {
        PluginScannerWorker::releaseProcessWorker();
        return;
    }

    if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (mainWindow.get()))
        window->getDeviceManager().removeChangeListener (this);

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
    QuitSignals::uninstall();
}

void TW_PluginStandaloneApp::systemRequestedQuit()
{
    if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (mainWindow.get()))
        window->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        return;
    }

    quit();
}

START_JUCE_APPLICATION (TW_PluginStandaloneApp)

#endif
