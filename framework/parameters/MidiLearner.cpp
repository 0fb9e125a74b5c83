/*
 * Connects a parameter to incoming MIDI and to a key, and keeps these mappings in a settings tree.
 * processMidiMessage reads the published list of mappings and turns matching events into values;
 * while a learn is waiting, it queues one message instead. On the shared tick, MessageThreadSync
 * walks the registered learners, and syncToMessageThread turns queued messages into mappings and
 * frees replaced lists. Edits copy the current list under editLock, publish the copy and raise
 * ParameterSyncRequest, without which no walk takes place. A learner must be registered for this
 * walk to reach it.
 */
#include "framework/parameters/MidiLearner.h"

#include "core/realtime/SharedMessageTick.h"

#include "framework/parameters/ParameterNames.h"
#include "framework/parameters/ParameterSyncRequest.h"
#include "framework/state/Notifications.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace
{
    // Results of the learn menu. The same menu numbers the mapped messages from 3, so up to 218 of
    // them (3 to 220) stay clear of these ids.
    constexpr int addMidiTriggerItem = 221;
    constexpr int clearTriggersItem = 222;
    constexpr int addKeyTriggerItem = 223;
    constexpr int keyDescriptionItem = 9999;

    const juce::Identifier midiMapType ("midiMap");
    const juce::Identifier mapEntryType ("mapEntry");
    const juce::Identifier mappedKeyProperty ("mappedKey");

    bool isNoteStatus (juce::uint8 status) noexcept   { return (status & 0xe0) == 0x80; }   // 0x8n or 0x9n
    bool isControllerStatus (juce::uint8 status) noexcept   { return (status & 0xf0) == 0xb0; }

    // A note-off is saved as "NoteOn" too, since matches treats both as the same note. Other types
    // give an empty string, for which messageFromSettings returns an empty message.
    juce::String typeNameOf (const juce::MidiMessage& m)
    {
        if (m.isNoteOnOrOff())      return "NoteOn";
        if (m.isController())       return "Control";
        if (m.isProgramChange())    return "Program";
        if (m.isPitchWheel())       return "PitchWheel";
        return {};
    }

    int numberOf (const juce::MidiMessage& m)
    {
        if (m.isNoteOnOrOff())      return m.getNoteNumber();
        if (m.isController())       return m.getControllerNumber();
        if (m.isProgramChange())    return m.getProgramChangeNumber();
        if (m.isPitchWheel())       return m.getPitchWheelValue();
        return 0;
    }

    // Rebuilds the message that writeMappingToSettings stored. The numbers are clamped because a
    // tree may lack a property or hold a value that no MIDI message can carry: a missing channel
    // reads as 0 and becomes 1.
    juce::MidiMessage messageFromSettings (const juce::ValueTree& entry, float midiValueNormalized)
    {
        const auto type = entry["type"].toString();
        const auto channel = juce::jlimit (1, 16, (int) entry["channel"]);
        const auto number = (int) entry["number"];
        const auto dataByte = juce::jlimit (0, 127, number);

        if (type == "NoteOn")
            return juce::MidiMessage::noteOn (channel, dataByte, juce::jlimit (0.0f, 1.0f, midiValueNormalized));

        if (type == "Control")
            return juce::MidiMessage::controllerEvent (channel, dataByte, juce::jlimit (0, 127, (int) entry.getProperty ("controllerValue", 0)));

        if (type == "Program")
            return juce::MidiMessage::programChange (channel, dataByte);

        if (type == "PitchWheel")
            return juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, number));

        return {};
    }

    // One flag for the whole process: requests made before the next tick merge into one. take
    // reads and clears it in a single step, so a request made just afterwards is kept for the
    // following tick.
    std::atomic<bool> learnerSyncRequested { false };
    std::atomic<std::uint64_t> learnerSyncVisits { 0 }, learnerSyncTurns { 0 };
}

//==============================================================================
void ParameterSyncRequest::request() noexcept                { learnerSyncRequested.store (true, std::memory_order_release); }
bool ParameterSyncRequest::take() noexcept                   { return learnerSyncRequested.exchange (false, std::memory_order_acq_rel); }
std::uint64_t ParameterSyncRequest::getNumVisits() noexcept  { return learnerSyncVisits.load (std::memory_order_relaxed); }
std::uint64_t ParameterSyncRequest::getNumTurns() noexcept   { return learnerSyncTurns.load (std::memory_order_relaxed); }

//==============================================================================
/** The process-wide poll that brings registered learners up to date on the message thread, on
    the shared message-thread tick.
*/
class MidiLearner::MessageThreadSync : private SharedMessageTick::Client
{
public:
    // The learners share ownership and the holder keeps a weak reference, so the poll ends with
    // its last owner and a later learner starts a new one. The mutex stops two threads from
    // creating one each.
    static std::shared_ptr<MessageThreadSync> getInstance()
    {
        static std::mutex holderLock;
        static std::weak_ptr<MessageThreadSync> holder;

        const std::lock_guard<std::mutex> lg (holderLock);

        if (auto existing = holder.lock())
            return existing;

        auto created = std::make_shared<MessageThreadSync>();
        holder = created;
        return created;
    }

    ~MessageThreadSync() override
    {
        SharedMessageTick::remove (*this);  // waits for a tick that is running
        const juce::ScopedLock sl (lock);
    }

    void add (MidiLearner* learner)
    {
        // Outside the lock, which the tick takes inside its own.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! ticking.exchange (true))
            SharedMessageTick::add (*this);

        const juce::ScopedLock sl (lock);

        // A learner has one place in the list, named by its syncIndex, which is negative while it
        // has none; registering again changes nothing.
        if (learner->syncIndex >= 0)
            return;

        learner->syncIndex = (int) learners.size();
        learners.push_back (learner);
        ParameterSyncRequest::request();   // a new learner is brought up to date once
    }

    // Needs no search: removing B from A, B, C, D moves D to index 1 and leaves A, D, C. A learner
    // without a place is left alone, so a repeated call does nothing.
    void remove (MidiLearner* learner)
    {
        const juce::ScopedLock sl (lock);
        const auto index = learner->syncIndex;

        if (index < 0)
            return;

        // The last learner takes the leaving one's place.
        auto* moved = learners.back();
        learners[(size_t) index] = moved;
        moved->syncIndex = index;
        learners.pop_back();
        // Must come last: when the leaving learner is itself at the end of the list, moved is the
        // same object and has just been given its old index again.
        learner->syncIndex = -1;
    }

private:
    void sharedTick() override
    {
        learnerSyncTurns.fetch_add (1, std::memory_order_relaxed);

        // A replaced value object or range set is freed by the second walk after its
        // replacement (it ages through one), so a request buys this turn and the next.
        if (ParameterSyncRequest::take())
            walksToGo = 2;

        // Without a recent request the tick ends here, before the lock and the walk over the
        // learners.
        if (walksToGo == 0)
            return;

        --walksToGo;
        // Held for the whole walk, so other threads wait in add and remove. The lock is
        // re-entrant, which lets a learner leave or join from inside a sync call on this thread.
        const juce::ScopedLock sl (lock);
        learnerSyncVisits.fetch_add (learners.size(), std::memory_order_relaxed);

        // From the end: a learner that leaves during a call (destroyed by an earlier one) hands
        // its place to the last, already visited, so none is skipped and none is left dangling.
        // One added meanwhile waits for the next tick. The plain walk matters: a process holds
        // thousands of learners.
        for (auto i = learners.size(); i > 0; --i)
            if (i <= learners.size())
                learners[i - 1]->syncToMessageThread();
    }

    juce::CriticalSection lock;
    std::vector<MidiLearner*> learners;
    int walksToGo = 0;
    std::atomic<bool> ticking { false };
};

//==============================================================================
MidiLearner::MappingEntry::MappingEntry (const MappingEntry& other)
    : device (other.device), message (other.message), deviceMode (other.deviceMode),
      midiValueNormalized (other.midiValueNormalized), lastValue (other.lastValue.load()), fine (other.fine)
{
}

// Written out, like the copy constructor, because the atomic lastValue rules out the generated
// ones. A new field must be added to both, or it is lost whenever an edit copies the list.
MidiLearner::MappingEntry& MidiLearner::MappingEntry::operator= (const MappingEntry& other)
{
    device = other.device;
    message = other.message;
    deviceMode = other.deviceMode;
    midiValueNormalized = other.midiValueNormalized;
    lastValue.store (other.lastValue.load());
    fine = other.fine;
    return *this;
}

//==============================================================================
MidiLearner::MidiLearner()
    : sync (MessageThreadSync::getInstance())
{
}

MidiLearner::~MidiLearner()
{
    // Comes before the members are destroyed, so that the walk can no longer reach them. remove
    // takes the walk's lock and therefore waits for a walk running on another thread.
    unregisterFromMessageThreadSync();
}

void MidiLearner::registerForMessageThreadSync()      { sync->add (this); }
void MidiLearner::unregisterFromMessageThreadSync()   { sync->remove (this); }

void MidiLearner::syncToMessageThread()
{
    handlePendingLearnEvents();

    // Cleared first, then set again from the real count under editLock, which those who publish
    // also hold, so a list replaced in between is not forgotten. If something still cannot be
    // freed, another walk is requested.
    if (garbagePending.exchange (false))
    {
        const juce::ScopedLock sl (editLock);
        mappings.collectGarbage();
        garbagePending = mappings.getNumAwaitingRelease() > 0;

        if (garbagePending)
            ParameterSyncRequest::request();
    }
}

//==============================================================================
bool MidiLearner::hasMappings()
{
    const juce::ScopedLock sl (editLock);
    return ! mappings.getCurrent().empty() || keyTrigger.getKeyCode() != 0;
}

bool MidiLearner::isLearning()                          { return keyLearning; }

// Concerns the key alone; waiting for a MIDI message is the separate midiLearning flag, set by
// startLearning.
void MidiLearner::setLearning (bool shouldLearnKey)
{
    keyLearning = shouldLearnKey;
    sendChangeMessage();
}

juce::KeyPress MidiLearner::getKeyTrigger()             { return keyTrigger; }

// An invalid key clears the trigger and removes its saved text, so that loadSettings does not
// bring the old key back. Either way the wait for a key ends.
void MidiLearner::setKeyTrigger (const juce::KeyPress& key)
{
    keyTrigger = key;
    keyLearning = false;

    if (key.isValid())
        getOwnSettingsChild().setProperty (mappedKeyProperty, key.getTextDescription(), nullptr);
    else
        getOwnSettingsChild().removeProperty (mappedKeyProperty, nullptr);

    sendChangeMessage();
}

// Returns a copy made under editLock, so the caller can go through it while another thread
// publishes a new list.
MidiLearner::MappingList MidiLearner::getMappings()
{
    const juce::ScopedLock sl (editLock);
    return mappings.getCurrent();
}

// Appends without looking for an equal mapping, unlike loadSettings. The lock covers the list and
// the device names; the settings are written after it is released.
void MidiLearner::addMidiMapping (const MappingEntry& entry)
{
    {
        const juce::ScopedLock sl (editLock);
        auto list = mappings.getCurrent();
        list.push_back (entry);
        publishMappings (std::move (list));
        devices.addIfNotAlreadyThere (entry.device);
    }

    // Ends a wait that is still on when the mapping did not come from a learned message;
    // processMidiMessage has already cleared the flag for one that did.
    midiLearning = false;
    writeMappingToSettings (entry);
    sendChangeMessage();
}

// Does nothing at this level, though processMidiMessage still updates lastValue and lastMidiValue
// and reports the message as used.
void MidiLearner::setValueFromMidi (float, double)      {}
int MidiLearner::getMidiValue()                         { return 0; }

void MidiLearner::clearMappings()
{
    {
        const juce::ScopedLock sl (editLock);
        publishMappings ({});
        devices.clear();
    }

    // The saved mappings and key go as well, or the next loadSettings from this tree would restore
    // them.
    auto child = getOwnSettingsChild();
    child.getOrCreateChildWithName (midiMapType, nullptr).removeAllChildren (nullptr);
    child.removeProperty (mappedKeyProperty, nullptr);

    keyTrigger = {};
    keyLearning = false;
    midiLearning = false;
}

//==============================================================================
void MidiLearner::publishMappings (MappingList newList)
{
    // Callers hold editLock from reading the current list until here; otherwise two edits could
    // start from the same list and one would be lost. The replaced list is not deleted at once,
    // since a block may still be reading it; syncToMessageThread collects it later.
    mappings.publish (std::make_unique<const MappingList> (std::move (newList)));
    garbagePending = mappings.getNumAwaitingRelease() > 0;
    ParameterSyncRequest::request();
}

// Creates the child when it is missing, so even a lookup adds it to the settings. A ValueTree
// refers to shared data, so changes made through the result land in settings.
juce::ValueTree MidiLearner::getOwnSettingsChild()
{
    return settings.getOrCreateChildWithName (ParameterNames::getIdentifier (*this), nullptr);
}

void MidiLearner::writeMappingToSettings (const MappingEntry& entry)
{
    const auto& m = entry.message;
    juce::ValueTree e (mapEntryType);
    e.setProperty ("device", entry.device, nullptr);
    e.setProperty ("type", typeNameOf (m), nullptr);
    e.setProperty ("channel", m.getChannel(), nullptr);
    e.setProperty ("number", numberOf (m), nullptr);
    e.setProperty ("midiValueNormalized", (double) entry.midiValueNormalized, nullptr);
    e.setProperty ("deviceMode", entry.deviceMode, nullptr);
    e.setProperty ("fine", entry.fine, nullptr);

    // A controller's number is stored twice: toggleFine looks for controllerNumber, while
    // messageFromSettings reads number. The latter also needs controllerValue to rebuild the
    // message with the value it had.
    if (m.isController())
    {
        e.setProperty ("controllerNumber", m.getControllerNumber(), nullptr);
        e.setProperty ("controllerValue", m.getControllerValue(), nullptr);
    }

    getOwnSettingsChild().getOrCreateChildWithName (midiMapType, nullptr).appendChild (e, nullptr);
}

// In the list, the kind and number decide, not the channel or device: with controller 7 mapped on
// channels 1 and 2, both mappings change. The edit goes into a copy because processMidiMessage may
// be reading the current list.
void MidiLearner::toggleFine (const juce::MidiMessage& m, bool fine)
{
    const auto isController = m.isController();
    const auto isNote = m.isNoteOnOrOff();

    if (! isController && ! isNote)
        return;

    const auto number = isController ? m.getControllerNumber() : m.getNoteNumber();

    {
        const juce::ScopedLock sl (editLock);
        auto list = mappings.getCurrent();

        for (auto& e : list)
            if ((isController && e.message.isController() && e.message.getControllerNumber() == number)
                || (isNote && e.message.isNoteOnOrOff() && e.message.getNoteNumber() == number))
                e.fine = fine;

        publishMappings (std::move (list));
    }

    const auto key = isController ? "controllerNumber" : "number";

    for (auto e : getOwnSettingsChild().getChildWithName (midiMapType))
    {
        if (e.hasProperty (key) && (int) e[key] == number)
        {
            e.setProperty ("fine", fine, nullptr);
            break;
        }
    }
}

// Adds the saved mappings to those already present instead of replacing them; the duplicate test
// keeps a second load of the same tree from doubling them. Without a usable identifier nothing
// changes, not even settings.
void MidiLearner::loadSettings (juce::ValueTree tree)
{
    const auto id = ParameterNames::getIdentifier (*this);

    if (! id.isValid() || id.toString().isEmpty())
        return;

    const juce::ScopedLock sl (editLock);
    settings = tree;

    const auto child = tree.getOrCreateChildWithName (id, nullptr);

    if (const auto keyText = child[mappedKeyProperty].toString(); keyText.isNotEmpty())
        keyTrigger = juce::KeyPress::createFromDescription (keyText);

    auto list = mappings.getCurrent();

    for (const auto& saved : child.getChildWithName (midiMapType))
    {
        if (! saved.hasType (mapEntryType))
            continue;

        MappingEntry entry;
        entry.device = saved["device"].toString();
        // The writer stores "midiValueNormalized"; "value" is read from files of older versions.
        entry.midiValueNormalized = (float) saved.getProperty ("midiValueNormalized", saved.getProperty ("value", 0.0));
        entry.deviceMode = saved.getProperty ("deviceMode", 0);
        entry.message = messageFromSettings (saved, entry.midiValueNormalized);

        const auto& raw = entry.message;
        // Channel and number count here, the value does not. An existing mapping without a device
        // covers all devices: controller 7 for no device shuts out a saved controller 7 for
        // "Keys", whereas an existing one for "Keys" does not shut out a saved one without a
        // device.
        const auto duplicate = std::any_of (list.begin(), list.end(), [&] (const MappingEntry& existing)
        {
            return matches (existing.message, raw.getRawData(), raw.getRawDataSize())
                   && (existing.device.isEmpty() || existing.device == entry.device);
        });

        if (duplicate)
            continue;   // a duplicate is skipped; the entries after it still load

        entry.fine = saved.getProperty ("fine", false);
        list.push_back (entry);
        devices.addIfNotAlreadyThere (entry.device);
    }

    publishMappings (std::move (list));
}

// The identifier is replaced only while it equals none, so the first usable name fixes it and
// later names leave it alone. Characters outside the permitted set are dropped for it: "Cutoff 1
// (Hz)" gives "Cutoff1Hz". An empty name changes paramName but neither the display name nor the
// identifier.
void MidiLearner::setParamName (const juce::String& name, bool forceDisplay)
{
    static const juce::Identifier none ("none");
    const auto filtered = name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

    // Hosts read the names from their own threads: they change under the names' lock, and what
    // they replace is freed after it.
    juce::String replacedName (name), replacedDisplayName;
    auto replacedIdentifier = filtered.isNotEmpty() ? juce::Identifier (filtered) : none;

    {
        const juce::SpinLock::ScopedLockType sl (ParameterNames::lockFor (*this));
        paramName.swapWith (replacedName);

        if (name.isNotEmpty())
        {
            if (displayName.isEmpty() || forceDisplay)
            {
                replacedDisplayName = name;
                displayName.swapWith (replacedDisplayName);
            }

            if (identifier == none)
                std::swap (identifier, replacedIdentifier);
        }
    }

    sendChangeMessage();
}

//==============================================================================
void MidiLearner::startLearning()
{
    // This flag alone arms the learning: the next note or controller message that
    // processMidiMessage examines takes it, whatever its device.
    midiLearning = true;
    showNotification (" Waiting for Midi ");
    sendChangeMessage();
}

void MidiLearner::addLearnItemsToMenu (juce::PopupMenu& menu)
{
    menu.addItem (addMidiTriggerItem, "Add Midi Trigger");
    menu.addItem (addKeyTriggerItem, "Add Keyboard Trigger");
    menu.addItem (clearTriggersItem, "Clear Triggers");

    if (const auto key = getKeyTrigger(); key.getKeyCode() != 0)
    {
        menu.addSectionHeader ("Keyboard Shortcut:");
        menu.addColouredItem (keyDescriptionItem, "Key: " + key.getTextDescription(), juce::Colour (0xff00ffffu), false);
    }

    const auto list = getMappings();

    if (! list.empty())
    {
        menu.addSectionHeader ("Mapped MIDI:");

        // Runs from the end, so the mapping added last is listed first. Each id is the list index
        // plus 3.
        for (auto i = (int) list.size(); --i >= 0;)
            menu.addColouredItem (i + 3, list[(size_t) i].message.getDescription(), juce::Colour (0xff008000u), true);
    }
}

bool MidiLearner::showLearnMenu (juce::Component* target)
{
    // While a learn is waiting, no menu opens, whichever mouse button is down: the notice is
    // repeated and the wait goes on.
    if (midiLearning)
    {
        showNotification (" Waiting for Midi ");
        sendChangeMessage();
        return true;
    }

    if (! juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return false;

    juce::PopupMenu menu;
    addLearnItemsToMenu (menu);
    // The call returns at once and the choice arrives later. The learner may be destroyed in
    // between; the weak reference then gives null and the choice is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [weak = juce::WeakReference<MidiLearner> (this)] (int result)
                        {
                            if (auto* learner = weak.get())
                                learner->handleLearnMenuResult (result);
                        });
    return true;
}

// Other results have no effect: 0 from a menu closed without a choice, and the ids of the listed
// mappings.
void MidiLearner::handleLearnMenuResult (int result)
{
    if (result == addMidiTriggerItem)
    {
        startLearning();
    }
    else if (result == clearTriggersItem)
    {
        clearMappings();
    }
    else if (result == addKeyTriggerItem)
    {
        setLearning (true);
        showNotification ("Press any key to map it to this parameter");
    }
}

//==============================================================================
bool MidiLearner::isLearnable (const juce::uint8* data, int numBytes) noexcept
{
    // The length is tested first, so the status byte and the three bytes copied for learning
    // exist. Program changes and pitch wheel do not pass, so mappings of those types receive
    // nothing from processMidiMessage.
    return numBytes == 3 && (isNoteStatus (data[0]) || isControllerStatus (data[0]));
}

// Compares which control was used, not its value. A mapping stored as 0x90 60 also takes 0x80 60,
// so the release of a note reaches it as well; other messages need an equal status byte, which
// means the same kind and channel. The length test guarantees that the second byte exists on both
// sides.
bool MidiLearner::matches (const juce::MidiMessage& e, const juce::uint8* data, int numBytes) noexcept
{
    if (e.getRawDataSize() != numBytes || numBytes < 2)
        return false;

    const auto* own = e.getRawData();

    if (isNoteStatus (own[0]) && isNoteStatus (data[0]))
        return (own[0] & 0x0f) == (data[0] & 0x0f) && own[1] == data[1];

    return own[0] == data[0] && own[1] == data[1];
}

float MidiLearner::valueOf (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 3)
        return 0.0f;

    // A data byte of 64 gives about 0.504. A note-on with velocity 0 means a note-off in MIDI and
    // falls through to 0.
    if (isControllerStatus (data[0]) || ((data[0] & 0xf0) == 0x90 && data[2] > 0))
        return (float) data[2] * (1.0f / 127.0f);

    return 0.0f;   // a note-off
}

bool MidiLearner::isAnyMappingHeld() const noexcept
{
    // The pointer is set only while processMidiMessage goes through a block, so outside it the
    // answer is false. An entry counts when its last data byte was 127: 127 * (1.0f / 127.0f)
    // rounds to exactly 1.0f, so the equality test holds.
    if (mappingsInBlock == nullptr)
        return false;

    for (const auto& e : *mappingsInBlock)
        if (e.lastValue.load (std::memory_order_relaxed) == 1.0f)
            return true;

    return false;
}

// Gives each note or controller event to at most one mapping: the first matching coarse one,
// otherwise the first matching fine one. Returns true when a mapping took an event; a message used
// for learning does not count.
bool MidiLearner::processMidiMessage (juce::MidiBuffer& midi, juce::MidiBuffer&,
                                      const juce::String& deviceName, float currentValue)
{
    if (midiDisabled.load (std::memory_order_relaxed))
        return false;

    if (midi.getNumEvents() == 0)
        return false;

    // Callers that do not know the parameter's host value pass a negative one: the value the
    // parameter itself reports is the basis of fine control then.
    lastMidiValue = currentValue >= 0.0f ? currentValue : (float) getMidiValue() / 127.0f;

    const auto reader = mappings.read();
    const auto& list = *reader;

    if (! midiLearning.load() && list.empty())
        return false;

    mappingsInBlock = &list;
    auto result = false;

    // An entry without a device reacts to every device; a message without a device name to every entry.
    auto deviceFits = [&deviceName] (const MappingEntry& e)
    {
        return deviceName.isEmpty() || e.device.isEmpty() || e.device == deviceName;
    };

    for (const auto event : midi)
    {
        const auto* data = event.data;
        const auto size = event.numBytes;
        const auto time = (double) event.samplePosition;

        if (! isLearnable (data, size))
            continue;

        // The exchange lets one message win even if several threads process blocks at once; later
        // events in the block go on to the mappings. The name is copied into a fixed array, so no
        // string is allocated here, and handlePendingLearnEvents makes the mapping later.
        if (auto expected = true; midiLearning.compare_exchange_strong (expected, false))
        {
            LearnEvent learned {};
            std::copy (data, data + 3, learned.bytes);
            learned.numBytes = size;
            learned.time = time;
            deviceName.copyToUTF8 (learned.device, sizeof (learned.device));
            learnEvents.push (learned);
            ParameterSyncRequest::request();
            lastMidiTime = time;
            continue;
        }

        const MappingEntry* coarse = nullptr;

        for (const auto& e : list)
            if (! e.fine && deviceFits (e) && matches (e.message, data, size))
                { coarse = &e; break; }

        if (coarse != nullptr)
        {
            const auto v = valueOf (data, size);
            coarse->lastValue.store (v, std::memory_order_relaxed);
            // Serves as the basis for a fine message later in the same block, as currentValue was
            // read before the block began.
            lastMidiValue = v;
            setValueFromMidi (v, time);
            lastMidiTime = time;
            result = true;
            continue;
        }

        // Reached when no coarse mapping took the message, so a match here is a fine one although
        // e.fine is not tested.
        for (const auto& e : list)
        {
            if (! deviceFits (e) || ! matches (e.message, data, size))
                continue;

            const auto v = valueOf (data, size);
            e.lastValue.store (v, std::memory_order_relaxed);

            // The coarse position on the 1/127 grid (in steps, robust against a value that lies a
            // rounding error below its grid point) plus the fine controller's share of one step.
            const auto steps = std::floor ((double) juce::jlimit (0.0f, 1.0f, lastMidiValue) * 127.0 + 1.0e-3);
            // With the coarse value at 64/127, steps is 64; a fine data byte of 64 (v about 0.504)
            // gives 64.504/127, about 0.508. The next fine message finds 64 steps again, so while
            // v is below 1 fine moves replace each other instead of adding up.
            lastMidiValue = (float) ((steps + (double) v) / 127.0);
            setValueFromMidi (lastMidiValue, time);
            lastMidiTime = time;
            result = true;
            break;
        }
    }

    // Points into the list obtained through reader, so it must not outlive this call.
    mappingsInBlock = nullptr;
    return result;
}

//==============================================================================
void MidiLearner::handlePendingLearnEvents()
{
    LearnEvent learned;

    // Done on the message thread because adding a mapping takes a lock, allocates and writes
    // settings. Several learned messages may be waiting, and the loop empties the queue.
    while (learnEvents.pop (learned))
    {
        const juce::MidiMessage m (learned.bytes, learned.numBytes, learned.time);
        const auto device = juce::String::fromUTF8 (learned.device);

        addMidiMapping (makeLearnedEntry (m, device));   // virtual: a delegate takes it
        showNotification ("Mapped " + device + m.getDescription());
    }
}

MidiLearner::MappingEntry MidiLearner::makeLearnedEntry (const juce::MidiMessage& m, const juce::String& deviceName)
{
    MappingEntry entry;
    entry.message = m;
    entry.device = deviceName;

    if (m.isController())           entry.midiValueNormalized = (float) m.getControllerValue();
    else if (m.isNoteOn())          entry.midiValueNormalized = m.getFloatVelocity();
    else if (m.isProgramChange())   entry.midiValueNormalized = (float) m.getProgramChangeNumber();
    else if (m.isPitchWheel())      entry.midiValueNormalized = (float) m.getPitchWheelValue() / 16383.0f;

    return entry;
}

// Without a device the name stays empty, and processMidiMessage then lets the mapping react to
// every device.
MidiLearner::MappingEntry MidiLearner::makeMappingEntry (const juce::MidiMessage& m, const juce::MidiDeviceInfo* device)
{
    auto entry = makeLearnedEntry (m, device != nullptr ? device->name : juce::String());

    // Controller values from 1 to 3 are stored as 0 here; 4 and above stay as makeLearnedEntry set
    // them.
    if (m.isController() && m.getControllerValue() <= 3)
        entry.midiValueNormalized = 0.0f;

    return entry;
}
