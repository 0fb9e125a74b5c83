#pragma once

#include "framework/parameters/MidiHistory.h"
#include "framework/processor/CustomPlayHead.h"
#include "framework/state/SettingsAutosave.h"
#include "framework/state/SettingsGroups.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

class PluginListFile;

class ContentLibrary;
class ObjectWithParamArray;
class MidiParam;
class AutoMod;

/** The process-wide shared state: one object per process, handed out as a shared pointer and
    destroyed with its last holder, so every processor and editor in one host shares it.

    It holds the settings groups and the account file "user" (in the "Settings" folder of the
    application data), the list of live processors, the recent MIDI history that the MIDI monitor
    shows, the shared transport and keyboard, the processing rate the master processor runs at,
    the editor's process-wide switches, the known plug-ins with their formats, the content
    library and, in the standalone program, the audio device.

    Nothing is written to disk before the settings are ready: the first master processor has
    loaded its settings, or the standalone program has set up its audio device.

    Threads: getInstance, the live list, the MIDI history, the rate queries and the atomic
    switches may be used from any thread (the audio thread reads only atomics here). The trees
    (settings groups, userData) belong to the message thread.
*/
class MySharedData : public juce::ChangeListener,
                     public juce::ValueTree::Listener,
                     public juce::ChangeBroadcaster,
                     public juce::AsyncUpdater
{
public:
    /** Builds the shared state: reads the account file, sets up the plug-in lists and tidies
        the application-data folder. Use getInstance rather than building one directly.
    */
    MySharedData();
    ~MySharedData() override;

    /** The shared object, created when none exists. Any thread. The object is built outside any
        lock that other threads spin on, then published.
    */
    static std::shared_ptr<MySharedData> getInstance();

    /** The shared object when one exists, else null (never creates one). Any thread. */
    static std::shared_ptr<MySharedData> getExistingInstance();

    //==============================================================================
    /** Adds a fully built processor to the live list (once). */
    void registerPlugin (ObjectWithParamArray* processor);

    /** Removes every occurrence of a processor from the live list. */
    void unregisterPlugin (ObjectWithParamArray* processor);

    /** The processors that other threads walk, calling into each one (InternalPlugin::goLive):
        one joins once it is fully built and leaves before its destruction begins, so every
        processor on the list is whole while a walk holds liveProcessorsLock. A walk that calls
        into a processor after letting the lock go has to know by other means that it still
        exists.
    */
    juce::Array<ObjectWithParamArray*> liveProcessors;
    juce::CriticalSection liveProcessorsLock;

    /** Written by the master processors' audio threads, read by the MIDI monitor (lock-free). */
    MidiHistory midiHistory;

    //==============================================================================
    /** The rate the master processor was last prepared with (its processing rate), or the
        audio device's rate (44100 Hz until a device is set up) before that. Any thread.
    */
    double getSampleRate() const noexcept;

    /** The processing block size the master processor was last prepared with (512 before). */
    int getBlockSize() const noexcept;

    /** Called by the master processor's prepare with its processing rate and block size. */
    void setProcessingSpec (double processingRate, int processingBlockSize) noexcept;

    /** Samples in one bar at the shared transport's tempo and time signature. Any thread. */
    int getSamplesPerBar() const;

    /** Samples in one bar of a position at a rate. A bar is numerator x 4 / denominator quarter
        notes (CustomPlayHead::getBarLengthInQuarterNotes): 120 BPM without a usable tempo, 4/4
        without a time signature; numerators below 2 count as 2 and above 20 as 20; 44100 Hz for a
        rate of 0.
    */
    static int samplesPerBar (const juce::AudioPlayHead::PositionInfo& position, double sampleRate);

    //==============================================================================
    // Process-wide switches of the editors. Atomics: the audio thread reads some of them.

    /** Admin switch: while set, every processor's block is silenced. */
    std::atomic<bool> noAudioProcessing { false };
    std::atomic<bool> showDebug { false }, noGraphPainting { false }, linkModeActive { false };
    std::atomic<bool> paintingEnabled { false };

    /** Set by every editor paint; editorOnScreen is cleared again when an editor leaves its
        parent. Graphs do not paint before an editor is on screen.
    */
    std::atomic<bool> editorHasPainted { false }, editorOnScreen { false };

    /** Makes the product's look-and-feel the process default, unless the default already is one
        or the running program is an Audio Unit validator. Does nothing off the message thread
        (the next processor or editor made on it installs it).
    */
    static void installLookAndFeel();

    /** True when an executable's file name is an Audio Unit validator's ("auval", "auvaltool"). */
    static bool isValidatorProgram (const juce::String& executableName);

    //==============================================================================
    /** The 128 x 128 single-channel texture that edge fades nine-slice: transparent outside,
        rising through ten rounded rectangles to opaque in the centre. Made at construction.
    */
    const juce::Image& getEdgeFadeTexture() const noexcept    { return edgeFadeTexture; }

    /** Draws the edge-fade texture (the same recipe whoever needs one). */
    static juce::Image makeEdgeFadeTexture();
    juce::Colour linkModeColour { juce::Colours::blue };

    /** Set while the modulator that link mode would link runs at audio rate. Message thread. */
    bool linkSourceIsAudioRate = false;

    /** The parameter a control last touched. Message thread. */
    juce::WeakReference<MidiParam> lastTouchedParam;

    /** The modulation source chosen in the modulation racks (the one link mode links), or null.
        Setting it announces a change through selectedModChanged. Message thread.
    */
    void setSelectedMod (AutoMod* source);
    AutoMod* getSelectedMod() const;

    /** Forgets the selected source without a change message. Message thread. */
    void clearSelectedModQuietly();

    juce::ChangeBroadcaster selectedModChanged;

    /** The transport every master processor drives and tempo-synced code reads. */
    CustomPlayHead playHead;

    /** The process-wide on-screen keyboard. */
    juce::MidiKeyboardState keyboardState;

    //==============================================================================
    /** Hosted plug-ins: the formats (VST3, then VST) and the known list, kept in "plugins.xml",
        holding the built-in effects and scanned through CustomPluginScanner.
    */
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;

    /** The content library the program installed; null in a framework running without one. */
    ContentLibrary* getLibraryManager() const noexcept         { return libraryManager.get(); }

    //==============================================================================
    /** The settings group of a name, read from "<group>.settings" on first use and shared by
        every holder. Message thread.
    */
    juce::ValueTree getSettings (const juce::String& group);

    /** Writes a group's file through a temporary file; false for an empty name or a failed
        write (the old file stays). Any thread, for a tree no other thread changes meanwhile.
    */
    bool writeSettingsFile (const juce::String& group, juce::ValueTree tree);

    /** The "Settings" folder of the user's application data. */
    static juce::File getSettingsFolder();

    SettingsGroups& getSettingsGroups() noexcept               { return settingsGroups; }

    /** Writes the groups changed since their last write now, once the settings are ready
        (changed groups are otherwise written shortly after they change). Message thread.
    */
    void flushSettings();

    /** Set once a master processor has loaded its settings or the device is set up; until then
        neither the account file nor the settings groups are written.
    */
    std::atomic<bool> settingsReady { false };

    /** Problems met while reading files or tidying the folder, for the user to see. */
    juce::StringArray getFileProblems() const;

    //==============================================================================
    /** The account address that stands for nobody being signed in. */
    static constexpr const char* anonymousEmail = "anonymous@tarnwick.invalid";

    /** The signed-in account's "email", or anonymousEmail when there is none. Message thread. */
    juce::String getUserEmail() const;
    int getUserId() const;
    juce::String getUserName() const;
    bool isLoggedIn() const;

    /** Developer rights (the editor's admin menu, choosing the pack of a saved preset). Only a
        developer build grants them, and only to the developer accounts: the local account file
        alone never does.
    */
    bool isDeveloperAccount() const;

    /** The signed-in account (empty while nobody is signed in). Message thread. */
    juce::ValueTree getUserData() const                        { return userData; }

    /** Takes a reply's properties, and its children replacing any child of the same type. */
    void mergeUserData (const juce::ValueTree& reply);

    /** Signs out: empties the account and saves it. */
    void clearUserData();

    void setBalance (int balance);

    /** Writes "user" (readable by its owner only) once the settings are ready; false otherwise
        or when the write failed.
    */
    bool saveUserData();

    /** The account file. */
    static juce::File getUserDataFile();

    juce::ValueTree userData { "userData" };

    /** The folder the user last worked in; kept in the account file. */
    juce::File directory;

    /** Where the user works before choosing a folder: the desktop, else the documents folder, else
        the home folder, whichever exists first (many Linux accounts have no desktop folder).
    */
    static juce::File defaultWorkingFolder();

    //==============================================================================
    /** The standalone program's name: its settings group keeps the device state in
        "audioDevice". Empty in the plug-ins (the running application's name by default).
    */
    juce::String programName;

    /** Opens the audio device with the program's saved state, or the default device when none
        could be restored (then false). Sets the settings ready. Message thread.
    */
    bool initAudioDevice (int numInputs, int numOutputs);

    /** The device manager, created on first use. Message thread. */
    juce::AudioDeviceManager* getAudioDeviceManager();

    /** The last device set-up (44100 Hz and 512 samples until a device is set up). */
    juce::AudioDeviceManager::AudioDeviceSetup getDeviceSetup() const;

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void handleAsyncUpdate() override;

private:
    void loadUserData();
    bool belongsToUserData (const juce::ValueTree& tree) const;
    void setUpPluginLists();
    void deviceChanged();
    void addFileProblem (const juce::String& problem);

    juce::Image edgeFadeTexture;
    juce::WeakReference<AutoMod> selectedMod;

    std::atomic<float> hostSampleRate { 0.0f };
    std::atomic<int> processingBlockSize { 0 };
    std::atomic<float> deviceSampleRate { 44100.0f };
    std::atomic<int> deviceBlockSize { 512 };

    SettingsGroups settingsGroups;
    SettingsAutosave settingsAutosave { settingsGroups, [this] { return settingsReady.load(); } };
    juce::AudioDeviceManager::AudioDeviceSetup deviceSetup;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<ContentLibrary> libraryManager;
    std::unique_ptr<PluginListFile> pluginListFile;
    bool userDataUpdating = false;

    mutable juce::CriticalSection problemsLock;
    juce::StringArray fileProblems;

    JUCE_DECLARE_NON_COPYABLE (MySharedData)
};
