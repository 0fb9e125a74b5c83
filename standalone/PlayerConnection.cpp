/*
 * Keeps a list of the MIDI inputs the player is registered with, and changes callbacks only by
 * comparing that list with what is available and enabled now. ManagerInputs passes the
 * comparison's calls on to the real device manager. disconnect() works from the list alone, so it
 * also covers inputs that have since gone.
 */
#include "standalone/PlayerConnection.h"

struct PlayerConnection::ManagerInputs : public MidiInputs
{
    ManagerInputs (juce::AudioDeviceManager& m, juce::AudioProcessorPlayer& p) : manager (m), player (p) {}

    juce::StringArray getAvailableIdentifiers() override
    {
        juce::StringArray ids;

        for (const auto& device : juce::MidiInput::getAvailableDevices())
            ids.add (device.identifier);

        return ids;
    }

    bool isEnabled (const juce::String& id) override            { return manager.isMidiInputDeviceEnabled (id); }
    void addCallback (const juce::String& id) override          { manager.addMidiInputDeviceCallback (id, &player); }
    void removeCallback (const juce::String& id) override       { manager.removeMidiInputDeviceCallback (id, &player); }

    juce::AudioDeviceManager& manager;
    juce::AudioProcessorPlayer& player;
};

//==============================================================================
PlayerConnection::PlayerConnection (juce::AudioDeviceManager& manager, juce::AudioProcessorPlayer& playerToUse)
    : deviceManager (manager), player (playerToUse), inputs (std::make_unique<ManagerInputs> (manager, playerToUse))
{
}

PlayerConnection::~PlayerConnection()
{
    // After an explicit disconnect() the list is empty and the flag false, so this only clears the
    // processor again.
    disconnect();
}

void PlayerConnection::connect (juce::AudioProcessor* processor)
{
    // Set before the callbacks are added, so the first one finds a processor. A second connect()
    // swaps the processor without adding the audio callback twice.
    player.setProcessor (processor);
    syncMidiInputs();

    if (! connected)
        deviceManager.addAudioCallback (&player);

    connected = true;
}

void PlayerConnection::syncMidiInputs()
{
    syncMidiInputs (*inputs, registered);
}

void PlayerConnection::syncMidiInputs (MidiInputs& midi, juce::StringArray& registeredIds)
{
    // With A and B registered and B and C available and enabled, A is removed, C is added and B is
    // left alone.
    const auto available = midi.getAvailableIdentifiers();

    // Gone or switched off: the player stops hearing it.
    for (int i = registeredIds.size(); --i >= 0;)
    {
        // Going backwards, a removal shifts only entries already visited.
        const auto id = registeredIds[i];

        if (! available.contains (id) || ! midi.isEnabled (id))
        {
            midi.removeCallback (id);
            registeredIds.remove (i);
        }
    }

    // Switched on: added once (the device manager would deliver a second registration twice).
    for (const auto& id : available)
    {
        if (midi.isEnabled (id) && ! registeredIds.contains (id))
        {
            midi.addCallback (id);
            registeredIds.add (id);
        }
    }
}

void PlayerConnection::disconnect()
{
    for (const auto& id : registered)
        inputs->removeCallback (id);

    registered.clear();

    if (connected)
        deviceManager.removeAudioCallback (&player);

    connected = false;
    player.setProcessor (nullptr);
}
