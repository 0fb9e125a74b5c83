#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** Wires a processor to the device manager through a player: the player is the device's audio
    callback and the MIDI callback of every enabled MIDI input, following inputs switched on or
    off. Disconnecting removes every callback the player has and takes its processor away, so
    nothing calls the player or the processor afterwards (the device manager outlives both).

    Threads: message thread; the device manager locks its own callback lists.
*/
class PlayerConnection
{
public:
    /** What the MIDI follow-up needs of the device manager (tests give their own). */
    struct MidiInputs
    {
        virtual ~MidiInputs() = default;
        virtual juce::StringArray getAvailableIdentifiers() = 0;
        virtual bool isEnabled (const juce::String& identifier) = 0;
        virtual void addCallback (const juce::String& identifier) = 0;
        virtual void removeCallback (const juce::String& identifier) = 0;
    };

    PlayerConnection (juce::AudioDeviceManager& manager, juce::AudioProcessorPlayer& player);
    ~PlayerConnection();

    /** Gives the player the processor and makes it the MIDI and audio callback. */
    void connect (juce::AudioProcessor* processor);

    /** Adds the player to newly enabled inputs and removes it from disabled or gone ones. */
    void syncMidiInputs();

    /** Removes every MIDI callback and the audio callback, then the player's processor. */
    void disconnect();

    bool isConnected() const noexcept                       { return connected; }
    const juce::StringArray& getRegisteredInputs() const    { return registered; }

    /** The follow-up on any set of inputs: registered holds the identifiers the player is the
        callback of, before and after.
    */
    static void syncMidiInputs (MidiInputs& inputs, juce::StringArray& registered);

private:
    struct ManagerInputs;

    juce::AudioDeviceManager& deviceManager;
    juce::AudioProcessorPlayer& player;
    std::unique_ptr<MidiInputs> inputs;
    juce::StringArray registered;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (PlayerConnection)
};
