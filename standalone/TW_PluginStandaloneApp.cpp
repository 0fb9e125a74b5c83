#include "standalone/TW_PluginStandaloneApp.h"

#include "framework/hosting/PluginScannerWorker.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "framework/state/SupportFolders.h"
#include "standalone/DisplayConnection.h"
#include "standalone/DummyAudioDeviceType.h"
#include "standalone/QuietJack.h"
#include "standalone/QuitSignals.h"
#include "standalone/XErrorLog.h"

#include <iostream>

#if JucePlugin_Build_Standalone

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

//==============================================================================
TW_PluginStandaloneApp::TW_PluginStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName     = getApplicationName();
    options.filenameSuffix      = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // The window file lives beside the settings ("Morvel.settings" next to "Settings/").
    options.folderName          = supportFolder (SupportArea::settings).getFullPathName();
   #endif

    appProperties.setStorageParameters (options);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

TW_PluginStandaloneApp::~TW_PluginStandaloneApp()
{
    // What shutdown has not released yet goes here, in the same order: nothing calls the player
    // once it is disconnected, the editor goes before its processor.
    connection = nullptr;
    window = nullptr;
    processor = nullptr;
    shared = nullptr;
}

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

    juce::Desktop::getInstance().setOrientationsEnabled (juce::Desktop::allOrientations);

    // After the desktop opened the display (and JUCE put its own handler in place): an X error,
    // such as a query about another client's window that has just gone, is logged, never the end.
    XErrorLog::install();
    shared = MySharedData::getInstance();

    openDevice();
    createProcessor();
    openWindow();

    // Once the window (and the notifications' window) is up: a program without a device is silent.
    deviceWarning = std::make_unique<AudioDeviceWarning> (*shared->getAudioDeviceManager());
    deviceWarning->check();
}

void TW_PluginStandaloneApp::openDevice()
{
    auto* manager = shared->getAudioDeviceManager();

    if (juce::SystemStats::getEnvironmentVariable ("MORVEL_SILENT_AUDIO", {}).isNotEmpty())
        manager->addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());

    // A first start (nothing restored): every MIDI input plays.
    if (! shared->initAudioDevice (2, 2))
        for (const auto& device : juce::MidiInput::getAvailableDevices())
            manager->setMidiInputDeviceEnabled (device.identifier, true);

    manager->addChangeListener (this);
}

void TW_PluginStandaloneApp::createProcessor()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor.reset (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (processor == nullptr)
        return;

    if (auto* internal = dynamic_cast<InternalPlugin*> (processor.get()))
        internal->setAsMasterProcessor (true);

    processor->setPlayHead (&shared->playHead);

    // The last session's state, as the window file kept it.
    if (auto* props = appProperties.getUserSettings())
    {
        juce::MemoryBlock state;

        if (state.fromBase64Encoding (props->getValue ("filterState")) && state.getSize() > 0)
            processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    connection = std::make_unique<PlayerConnection> (*shared->getAudioDeviceManager(), player);
    connection->connect (processor.get());
}

void TW_PluginStandaloneApp::openWindow()
{
    if (processor == nullptr)
        return;

    window = std::make_unique<TW_Plugin_Standalone_Window> (processor->getName(), processor->createEditor());

    if (auto* props = appProperties.getUserSettings(); props != nullptr && props->containsKey ("windowX"))
        window->setTopLeftPosition (props->getIntValue ("windowX"), props->getIntValue ("windowY"));

    window->setVisible (true);
}

void TW_PluginStandaloneApp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (shared == nullptr || source != shared->getAudioDeviceManager())
        return;

    if (connection != nullptr)
        connection->syncMidiInputs();
}

void TW_PluginStandaloneApp::saveWindowAndState()
{
    auto* props = appProperties.getUserSettings();

    if (props == nullptr)
        return;

    if (window != nullptr)
    {
        props->setValue ("windowX", window->getX());
        props->setValue ("windowY", window->getY());
    }

    if (processor != nullptr)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        props->setValue ("filterState", state.toBase64Encoding());
    }

    appProperties.saveIfNeeded();
}

void TW_PluginStandaloneApp::shutdown()
{
    if (scanningWorker)
    {
        PluginScannerWorker::releaseProcessWorker();
        return;
    }

    if (shared != nullptr)
    {
        auto* manager = shared->getAudioDeviceManager();

        if (const auto xml = manager->createStateXml(); xml != nullptr && getApplicationName().isNotEmpty())
        {
            auto group = shared->getSettings (getApplicationName());
            group.setProperty ("audioDevice", xml->toString(), nullptr);
            shared->writeSettingsFile (getApplicationName(), group);
        }

        manager->removeChangeListener (this);
        deviceWarning = nullptr;   // closing the device at the end is no loss to tell of

        if (processor != nullptr)
            processor->suspendProcessing (true);

        // No device or MIDI thread may reach the player (or its processor) once they go.
        if (connection != nullptr)
            connection->disconnect();

        saveWindowAndState();
        window = nullptr;
        connection = nullptr;
        processor = nullptr;

        manager->closeAudioDevice();
    }

    QuitSignals::uninstall();
}

void TW_PluginStandaloneApp::systemRequestedQuit()
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        return;
    }

    if (window != nullptr)
        window->setVisible (false);

    quit();
}

START_JUCE_APPLICATION (TW_PluginStandaloneApp)

#endif
