/*
 * Holds the state a process shares: user data, settings groups, plug-in lists, the audio device
 * and the selected modulator. getInstance builds the object on demand and publishes it through a
 * weak pointer, so it lives as long as its last owner. The user data tree is read in the
 * constructor, and later edits reach the tree callbacks, which save it. Bulk edits set
 * userDataUpdating to silence those callbacks and then save once. saveUserData writes nothing
 * until initAudioDevice has set settingsReady.
 */
#include "framework/state/MySharedData.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/modulation/AutoMod.h"

#include "framework/chain/NativeEffectList.h"
#include "framework/hosting/CustomPluginScanner.h"
#include "framework/hosting/PluginListFile.h"
#include "framework/state/ContentServices.h"
#include "framework/state/StartupHousekeeping.h"
#include "framework/state/SupportFolders.h"
#include "framework/state/ValueTreeData.h"

#include <mutex>

#ifndef MORVEL_DEVELOPER_BUILD
 // With 0, isDeveloperAccount is false for every account.
 #define MORVEL_DEVELOPER_BUILD 0
#endif

namespace
{
    /** The published object. Lookups hold `lock` only for a moment; a new object is built under
        `creation` (which only creators wait for) and then published under `lock`.
    */
    struct Holder
    {
        std::mutex lock, creation;
        // Weak, so the holder does not keep the object alive; once the last owner lets go, the
        // next getInstance builds a new one.
        std::weak_ptr<MySharedData> instance;
    };

    Holder& holder()
    {
        static Holder h;
        return h;
    }

    /** Set while this thread builds the shared object, so a call back into getInstance from the
        construction fails instead of deadlocking.
    */
    thread_local bool buildingSharedData = false;

    // Empty when there is no JUCE application object, as in a plug-in. The device setup is filed
    // under this name, so it is then neither read nor stored.
    juce::String runningApplicationName()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName();

        return {};
    }
}

//==============================================================================
MySharedData::MySharedData()
    : programName (runningApplicationName()),
      settingsGroups (getSettingsFolder())
{
    // Set before loadUserData, which replaces it only with a stored folder that still exists.
    directory = defaultWorkingFolder();

    // A fresh account has none of the product's folders yet.
    getSettingsFolder().createDirectory();
    edgeFadeTexture = makeEdgeFadeTexture();

    // Placeholders until a real device reports its setup.
    deviceSetup.sampleRate = 44100.0;
    deviceSetup.bufferSize = 512;

    libraryManager = ContentServices::makeLibrary();
    setUpPluginLists();

    userData.addListener (this);
    loadUserData();

    for (const auto& problem : StartupHousekeeping::run (supportFolder (SupportArea::housekeeping), supportFolder (SupportArea::content)))
        addFileProblem (problem);
}

MySharedData::~MySharedData()
{
    // No update may arrive once the members start to go away.
    cancelPendingUpdate();
    userData.removeListener (this);

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    // If the device was never initialised, the destructor leaves the files on disk as they are.
    if (settingsReady.load())
    {
        saveUserData();
        settingsGroups.writeAll();
    }

    // Both go here, while the other members still exist, rather than in the order of their
    // declaration.
    libraryManager.reset();
    deviceManager.reset();
}

std::shared_ptr<MySharedData> MySharedData::getInstance()
{
    auto& h = holder();

    {
        const std::lock_guard<std::mutex> lg (h.lock);

        if (auto existing = h.instance.lock())
            return existing;
    }

    // Tested before creation is locked: this thread already holds that mutex while it builds, and
    // std::mutex cannot be locked twice by one thread.
    if (buildingSharedData)
    {
        jassertfalse;   // the shared object's construction asked for itself
        return {};
    }

    const std::lock_guard<std::mutex> creating (h.creation);

    {
        // Another thread may have built it while this one waited.
        const std::lock_guard<std::mutex> lg (h.lock);

        if (auto existing = h.instance.lock())
            return existing;
    }

    std::shared_ptr<MySharedData> created;
    {
        // The setter puts the flag back to false even if the constructor throws, so a later call
        // can try again.
        const juce::ScopedValueSetter<bool> unset (buildingSharedData, true, false);
        created = std::make_shared<MySharedData>();
    }

    // The object is built without holding this lock, so getExistingInstance on other threads never
    // waits for the constructor's disk reads. Where both mutexes are held, creation is taken
    // first; keep that order.
    const std::lock_guard<std::mutex> lg (h.lock);
    h.instance = created;
    return created;
}

// Never builds: the result is null before the first getInstance, during construction and after the
// last owner has gone.
std::shared_ptr<MySharedData> MySharedData::getExistingInstance()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> lg (h.lock);
    return h.instance.lock();
}

void MySharedData::setUpPluginLists()
{
    // The manager takes ownership of the formats, as the plug-in list does of its scanner.
    formatManager.addFormat (new juce::VST3PluginFormat());
    formatManager.addFormat (new juce::VSTPluginFormat());

    pluginListFile = std::make_unique<PluginListFile> (knownPluginList, PluginListFile::getDefaultFile());
    NativeEffectList::addNativeEffectDescriptions (knownPluginList);
    knownPluginList.setCustomScanner (std::make_unique<CustomPluginScanner>());
}

//==============================================================================
void MySharedData::registerPlugin (ObjectWithParamArray* processor)
{
    const juce::ScopedLock sl (liveProcessorsLock);
    // A processor registered twice has one entry.
    liveProcessors.addIfNotAlreadyThere (processor);
}

void MySharedData::unregisterPlugin (ObjectWithParamArray* processor)
{
    const juce::ScopedLock sl (liveProcessorsLock);
    liveProcessors.removeAllInstancesOf (processor);
}

//==============================================================================
double MySharedData::getSampleRate() const noexcept
{
    // A rate of zero or less means that no host has set one, so the device's rate is used;
    // getBlockSize chooses the same way.
    const auto rate = hostSampleRate.load (std::memory_order_relaxed);
    return (double) (rate > 0.0f ? rate : deviceSampleRate.load (std::memory_order_relaxed));
}

int MySharedData::getBlockSize() const noexcept
{
    const auto size = processingBlockSize.load (std::memory_order_relaxed);
    return size > 0 ? size : deviceBlockSize.load (std::memory_order_relaxed);
}

void MySharedData::setProcessingSpec (double processingRate, int blockSize) noexcept
{
    // Two separate relaxed stores: a reader on another thread can see the new rate with the old
    // block size.
    hostSampleRate.store ((float) processingRate, std::memory_order_relaxed);
    processingBlockSize.store (blockSize, std::memory_order_relaxed);
}

int MySharedData::samplesPerBar (const juce::AudioPlayHead::PositionInfo& position, double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    auto bpm = position.getBpm().orFallback (120.0);

    // Written as a negation so that NaN falls back to 120 as well as zero and negative tempos.
    if (! (bpm > 0.0))
        bpm = 120.0;

    // Without a time signature a bar is 4/4; the numerator counts as 2 to 20 beats.
    auto bar = position;
    auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 4, 4 });
    signature.numerator = juce::jlimit (2, 20, signature.numerator);
    bar.setTimeSignature (signature);

    // At 120 bpm in 4/4 and 44100 Hz: 60 / 120 * 4 * 44100 = 88200 samples. The cast drops any
    // fraction.
    return (int) (60.0 / bpm * CustomPlayHead::getBarLengthInQuarterNotes (bar) * rate);
}

int MySharedData::getSamplesPerBar() const
{
    // Without a play head position an empty one is passed on, which samplesPerBar reads as 120 bpm
    // in 4/4.
    const auto position = playHead.getPosition();
    return samplesPerBar (position.hasValue() ? *position : juce::AudioPlayHead::PositionInfo(), getSampleRate());
}

juce::File MySharedData::defaultWorkingFolder()
{
    // The desktop comes first, then the documents folder; the home folder is the last resort and
    // is not tested.
    for (const auto type : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory })
        if (const auto folder = juce::File::getSpecialLocation (type); folder.isDirectory())
            return folder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

//==============================================================================
juce::File MySharedData::getSettingsFolder()
{
    // The constructor calls this while members are still being initialised, so it must not read
    // any of them.
    return supportFolder (SupportArea::settings).getChildFile ("Settings");
}

juce::File MySharedData::getUserDataFile()
{
    return getSettingsFolder().getChildFile ("user");
}

juce::ValueTree MySharedData::getSettings (const juce::String& group)
{
    return settingsGroups.get (group);
}

void MySharedData::flushSettings()
{
    settingsAutosave.flush();
}

bool MySharedData::writeSettingsFile (const juce::String& group, juce::ValueTree tree)
{
    return group.isNotEmpty() && settingsGroups.write (group, tree);
}

void MySharedData::addFileProblem (const juce::String& problem)
{
    DBG (problem);
    const juce::ScopedLock sl (problemsLock);
    fileProblems.add (problem);
}

juce::StringArray MySharedData::getFileProblems() const
{
    const juce::ScopedLock sl (problemsLock);
    // Callers get a copy, which they can read without the lock.
    auto all = fileProblems;
    all.addArray (settingsGroups.getProblems());
    return all;
}

//==============================================================================
void MySharedData::loadUserData()
{
    juce::String error;
    const auto stored = SettingsGroups::readFileOrMoveAside (getUserDataFile(), &error);

    if (error.isNotEmpty())
        addFileProblem (error);

    {
        // The copy fires the tree callbacks; without the flag each would try to save the data just
        // read.
        const juce::ScopedValueSetter<bool> updating (userDataUpdating, true);

        if (stored.isValid())
            userData.copyPropertiesAndChildrenFrom (stored, nullptr);
    }

    // The absolute path test comes first because juce::File asserts on a relative one. If the
    // folder is gone, the default stays.
    if (const auto folder = userData["directory"].toString(); folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
        if (juce::File (folder).isDirectory())
            directory = juce::File (folder);
}

bool MySharedData::saveUserData()
{
    if (! settingsReady.load())
        return false;

    {
        // Without the flag, setting the property would call valueTreePropertyChanged, which would
        // start a second save inside this one.
        const juce::ScopedValueSetter<bool> updating (userDataUpdating, true);
        userData.setProperty ("directory", directory.getFullPathName(), nullptr);
    }

    return ValueTreeData::writeFile (userData, getUserDataFile(), true);
}

bool MySharedData::belongsToUserData (const juce::ValueTree& tree) const
{
    // Descendants count too, so an edit deep in the tree is saved like one at its root.
    return tree == userData || tree.isAChildOf (userData);
}

void MySharedData::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Each single edit writes the whole file. For several edits in a row, set userDataUpdating
    // around them and save once, as mergeUserData does.
    if (! userDataUpdating && belongsToUserData (tree))
        saveUserData();
}

void MySharedData::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (! userDataUpdating && belongsToUserData (parent))
        saveUserData();
}

void MySharedData::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    // The removed child has already left the tree, so the parent is what can be tested.
    if (! userDataUpdating && belongsToUserData (parent))
        saveUserData();
}

// Lays a reply over the stored data: properties are overwritten by name and children replaced
// whole by type. Whatever the reply does not mention stays.
void MySharedData::mergeUserData (const juce::ValueTree& reply)
{
    if (! reply.isValid())
        return;

    {
        const juce::ScopedValueSetter<bool> updating (userDataUpdating, true);

        for (int i = 0; i < reply.getNumProperties(); ++i)
        {
            const auto name = reply.getPropertyName (i);
            userData.setProperty (name, reply[name], nullptr);
        }

        for (const auto& child : reply)
        {
            // The index is taken before the removal so that the replacement lands in the same
            // place. With no such child it is -1, which makes addChild append. Of two reply
            // children with one type, the last stays.
            const auto existing = userData.getChildWithName (child.getType());
            const auto index = userData.indexOf (existing);

            if (existing.isValid())
                userData.removeChild (existing, nullptr);

            // A tree can have only one parent, so the reply's child is copied rather than taken
            // out of the reply.
            userData.addChild (child.createCopy(), index, nullptr);
        }
    }

    saveUserData();
}

void MySharedData::clearUserData()
{
    {
        const juce::ScopedValueSetter<bool> updating (userDataUpdating, true);
        userData.removeAllProperties (nullptr);
        userData.removeAllChildren (nullptr);
    }

    // When this save goes through, it puts "directory" back, so the working folder outlives the
    // clearing.
    saveUserData();
}

void MySharedData::setBalance (int balance)
{
    // The flag is not set here, so the tree callback does the saving. An unchanged balance fires
    // no callback and writes nothing.
    userData.setProperty ("balance", balance, nullptr);
}

juce::String MySharedData::getUserEmail() const
{
    const auto email = userData.getProperty ("email").toString();
    return email.isNotEmpty() ? email : juce::String (anonymousEmail);
}

int MySharedData::getUserId() const
{
    // -1 stands for "no account" and isLoggedIn relies on it; a stored id of 0 counts as logged
    // in.
    return userData.hasProperty ("id") ? (int) userData["id"] : -1;
}

juce::String MySharedData::getUserName() const
{
    // Presence decides, not content: an empty "name" still wins over "user_name".
    if (userData.hasProperty ("name"))
        return userData["name"].toString();

    return userData["user_name"].toString();
}

bool MySharedData::isLoggedIn() const
{
    return getUserId() != -1;
}

bool MySharedData::isDeveloperAccount() const
{
   #if MORVEL_DEVELOPER_BUILD
    const auto email = getUserEmail();
    return email.equalsIgnoreCase ("developer@tarnwicksoftware.com")
        || email.equalsIgnoreCase ("presets@tarnwicksoftware.com");
   #else
    return false;
   #endif
}

//==============================================================================
juce::AudioDeviceManager* MySharedData::getAudioDeviceManager()
{
    // Made on first use, and no device is opened here. Code that must not create the manager tests
    // the pointer instead, as the destructor does.
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager->addChangeListener (this);
    }

    return deviceManager.get();
}

juce::AudioDeviceManager::AudioDeviceSetup MySharedData::getDeviceSetup() const
{
    return deviceSetup;
}

// Opens the device from the program's saved setup or, failing that, the default one. True means
// that a device was open after the saved setup was applied; opening by the default route returns
// false even when it works.
bool MySharedData::initAudioDevice (int numInputs, int numOutputs)
{
    auto* manager = getAudioDeviceManager();
    auto* current = manager->getCurrentAudioDevice();

    // A negative count keeps the current device's active channels; without a device it means 1
    // input or 2 outputs.
    if (numInputs < 0)
        numInputs = current != nullptr ? current->getActiveInputChannels().countNumberOfSetBits() : 1;

    if (numOutputs < 0)
        numOutputs = current != nullptr ? current->getActiveOutputChannels().countNumberOfSetBits() : 2;

    if (numInputs > 0 && ! juce::RuntimePermissions::isGranted (juce::RuntimePermissions::recordAudio))
    {
        // The answer comes later and the callback ignores it, so this call goes on without inputs.
        // They need another call once permission is granted.
        juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [] (bool) {});
        numInputs = 0;
    }

    auto restored = false;

    if (programName.isNotEmpty())
    {
        const auto saved = getSettings (programName)["audioDevice"].toString();

        // No saved setup, or text that is not XML, gives null and leads to the default device
        // below.
        if (const auto xml = juce::parseXML (saved))
        {
            manager->initialise (numInputs, numOutputs, xml.get(), true);
            restored = manager->getCurrentAudioDevice() != nullptr;
        }
    }

    if (! restored)
        manager->initialise (numInputs, numOutputs, nullptr, true);

    deviceSetup = manager->getAudioDeviceSetup();

    // Zero means that no device reported a rate; the earlier value then stays, so getSampleRate
    // does not drop to 0.
    if (deviceSetup.sampleRate > 0.0)
        deviceSampleRate.store ((float) deviceSetup.sampleRate);

    if (deviceSetup.bufferSize > 0)
        deviceBlockSize.store (deviceSetup.bufferSize);

    // From here on saveUserData and deviceChanged may write to disk.
    settingsReady = true;
    return restored;
}

void MySharedData::deviceChanged()
{
    // Needs an existing manager, which changeListenerCallback has checked.
    const auto setup = deviceManager->getAudioDeviceSetup();

    // Without a running device there is no rate; returning here keeps the last good setup, in
    // memory and in the settings.
    if (setup.sampleRate <= 0.0)
        return;

    deviceSetup = setup;
    deviceSampleRate.store ((float) setup.sampleRate);

    if (setup.bufferSize > 0)
        deviceBlockSize.store (setup.bufferSize);

    // createStateXml gives null while no explicit device choice has been made, so a mere default
    // is not stored.
    if (const auto xml = deviceManager->createStateXml(); xml != nullptr && programName.isNotEmpty())
    {
        auto group = getSettings (programName);
        group.setProperty ("audioDevice", xml->toString(), nullptr);

        // Before settingsReady the setup is only put into the group's tree, not into the file.
        if (settingsReady.load())
            writeSettingsFile (programName, group);
    }
}

void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (deviceManager != nullptr && source == deviceManager.get())
        deviceChanged();
}

void MySharedData::handleAsyncUpdate()
{
    // Several triggers that come before the message thread gets here end in one write.
    if (programName.isNotEmpty())
        writeSettingsFile (programName, getSettings (programName));
}

//==============================================================================
bool MySharedData::isValidatorProgram (const juce::String& executableName)
{
    // A part of the name is enough and case is ignored, so "auvaltool" matches too.
    return executableName.containsIgnoreCase ("auval");
}

void MySharedData::installLookAndFeel()
{
    // A call on another thread is dropped, not postponed; the caller has to come back on the
    // message thread.
    if (! MessageThread::isCurrent())
        return;

    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();

    if (! isValidatorProgram (executable))
    {
        installProductLookAndFeel();
        installNotificationWindows();
    }
}

juce::Image MySharedData::makeEdgeFadeTexture()
{
    juce::Image texture (juce::Image::SingleChannel, 128, 128, true, juce::SoftwareImageType());
    juce::Graphics g (texture);

    // Ten filled shapes lie on top of each other, each 1.5 pixels further in. The first covers all
    // 128 pixels at alpha 0.01; the last starts at 13.5, is 101 wide with a corner radius of 15,
    // and is opaque. So the middle is solid and the edge fades out.
    for (int i = 0; i < 10; ++i)
    {
        const auto opacity = (float) (i + 1) / 10.0f;
        const auto inset = 1.5f * (float) i;
        // Squaring keeps the outer steps faint: at i = 4 the opacity is 0.5 but the alpha only
        // 0.25.
        g.setColour (juce::Colours::white.withAlpha (opacity * opacity));
        g.fillRoundedRectangle (inset, inset, 128.0f - 3.0f * (float) i, 128.0f - 3.0f * (float) i, 24.0f - (float) i);
    }

    return texture;
}

//==============================================================================
void MySharedData::setSelectedMod (AutoMod* source)
{
    selectedMod = source;
    // The message is delivered later on the message thread, and quick changes can merge into one,
    // so listeners should ask getSelectedMod for the current choice.
    selectedModChanged.sendChangeMessage();
}

AutoMod* MySharedData::getSelectedMod() const
{
    return selectedMod.get();
}

void MySharedData::clearSelectedModQuietly()
{
    // No message goes out, so listeners learn of the change only if they ask or when
    // setSelectedMod is next called.
    selectedMod = nullptr;
}
