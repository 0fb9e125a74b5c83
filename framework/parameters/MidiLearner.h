#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "core/realtime/SpscQueue.h"
#include "framework/parameters/MidiGlowEffect.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** The MIDI and computer-key mapping of a parameter: its names and identifier, the notes and
    controllers that drive it, its key trigger and the learning state.

    Threads: processMidiMessage runs on the audio thread. It reads the mappings through a published
    snapshot and, while learning, only queues the message it heard (a lock-free queue); the mapping
    is made, written into the settings tree and announced on the message thread, by a process-wide
    timer that polls the learners. Everything else (menus, key triggers, settings) belongs to the
    message thread; mapping edits from another thread (a settings load) are serialised by a lock
    that the audio thread never takes.
*/
class MidiLearner : public juce::ChangeBroadcaster
{
public:
    /** One MIDI mapping. lastValue is the audio thread's record of what this mapping last sent. */
    struct MappingEntry
    {
        MappingEntry() = default;
        MappingEntry (const MappingEntry& other);
        MappingEntry& operator= (const MappingEntry& other);

        juce::String device;
        juce::MidiMessage message;
        int deviceMode = 0;
        float midiValueNormalized = 0.0f;
        mutable std::atomic<float> lastValue { -1.0f };
        bool fine = false;
    };

    using MappingList = std::vector<MappingEntry>;

    MidiLearner();
    ~MidiLearner() override;

    //==============================================================================
    virtual bool hasMappings();
    virtual bool isLearning();
    virtual void setLearning (bool shouldLearnKey);
    virtual juce::KeyPress getKeyTrigger();
    virtual void setKeyTrigger (const juce::KeyPress& key);
    virtual MappingList getMappings();
    virtual void addMidiMapping (const MappingEntry& entry);
    virtual void setValueFromMidi (float value, double time);
    virtual int getMidiValue();
    virtual void clearMappings();

    //==============================================================================
    bool getLearningFlag() const noexcept                       { return midiLearning.load(); }
    void startLearning();
    void toggleFine (const juce::MidiMessage& m, bool fine);
    void loadSettings (juce::ValueTree tree);

    void setParamName (const juce::String& name, bool forceDisplay);
    const juce::String& getParamName() const noexcept           { return paramName; }

    void addLearnItemsToMenu (juce::PopupMenu& menu);
    bool showLearnMenu (juce::Component* target);
    void handleLearnMenuResult (int result);

    /** Audio thread: drives the parameter from the block's mapped notes and controllers and
        queues a learn event when learning. Returns true when a mapping set the value. `out` is not
        touched. A negative currentValue means "use the parameter's own host value".
        Never allocates, locks or posts.
    */
    bool processMidiMessage (juce::MidiBuffer& midi, juce::MidiBuffer& out,
                             const juce::String& deviceName, float currentValue);

    /** An entry as the MIDI-learn editor makes it (a controller value of 3 or less gives 0). */
    static MappingEntry makeMappingEntry (const juce::MidiMessage& m, const juce::MidiDeviceInfo* device);

    /** An entry as learning makes it from a message and the name of its device. */
    static MappingEntry makeLearnedEntry (const juce::MidiMessage& m, const juce::String& deviceName);

    /** Whether entry e reacts to message m (a note mapping also matches its note-off). */
    static bool matches (const juce::MidiMessage& e, const juce::uint8* data, int numBytes) noexcept;

    /** Message thread: turns the learn events that the audio thread queued into mappings. */
    void handlePendingLearnEvents();

    //==============================================================================
    bool keyLearning = false;
    juce::KeyPress keyTrigger;
    MidiGlowEffect glow;
    double lastMidiTime = 0.0;
    juce::StringArray devices;
    float lastMidiValue = -1.0f;
    juce::Identifier identifier { "none" };
    juce::ValueTree settings { "settings" };
    juce::String paramName;
    juce::String displayName;
    std::atomic<bool> inverted { false };   // read by the audio thread and a host's save meanwhile
    std::atomic<bool> midiDisabled { false };

protected:
    /** Called by the process-wide timer on the message thread for every registered learner. */
    virtual void syncToMessageThread();

    /** Joins (or leaves) the process-wide timer. The most derived class calls these at the end of
        its constructor and the start of its destructor, so the timer never sees a half-built object.
    */
    void registerForMessageThreadSync();
    void unregisterFromMessageThreadSync();

    /** True when some mapping's last value was exactly 1 (a momentary mapping still held). */
    bool isAnyMappingHeld() const noexcept;

    /** Message thread: the tree the mappings of this learner live in (settings / identifier). */
    juce::ValueTree getOwnSettingsChild();

private:
    struct LearnEvent
    {
        juce::uint8 bytes[3];
        int numBytes;
        double time;
        char device[64];
    };

    class MessageThreadSync;

    void publishMappings (MappingList newList);
    void writeMappingToSettings (const MappingEntry& entry);
    static float valueOf (const juce::uint8* data, int numBytes) noexcept;
    static bool isLearnable (const juce::uint8* data, int numBytes) noexcept;

    std::atomic<bool> midiLearning { false };
    PublishedSnapshot<MappingList> mappings;
    const MappingList* mappingsInBlock = nullptr;
    std::atomic<bool> garbagePending { false };
    SpscQueue<LearnEvent> learnEvents { 4 };
    juce::CriticalSection editLock;
    std::shared_ptr<MessageThreadSync> sync;
    int syncIndex = -1;     // where the timer keeps this learner; -1 while it is not registered

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearner)
    JUCE_DECLARE_NON_COPYABLE (MidiLearner)
};
