/*
 * Checks how a player is tied to its MIDI inputs and its audio device, and that a device's
 * settings survive being saved. The input rules run against a fake table that records calls, with
 * no real MIDI hardware involved. The connection is tested on a dummy device that keeps running,
 * by comparing how many blocks the device ran with how many the processor got. The last test
 * carries a state as XML text from one manager to another.
 */
#include "standalone/DummyAudioDeviceType.h"
#include "standalone/PlayerConnection.h"
#include "support/MessageLoop.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    /** MIDI inputs as a table: available ones, enabled ones, and the calls the follow-up makes. */
    struct FakeInputs : PlayerConnection::MidiInputs
    {
        // The test fills the first two; the others only log calls. Adding a callback changes
        // neither input list, so a repeated or needless call shows up in the comparison.
        juce::StringArray available, enabled, added, removed;

        juce::StringArray getAvailableIdentifiers() override        { return available; }
        bool isEnabled (const juce::String& id) override            { return enabled.contains (id); }
        void addCallback (const juce::String& id) override          { added.add (id); }
        void removeCallback (const juce::String& id) override       { removed.add (id); }
    };

    /** A processor that counts its blocks. */
    struct CountingProcessor : StubProcessor<>
    {
        CountingProcessor() : StubProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}

        const juce::String getName() const override                 { return "Counting"; }
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override   { b.clear(); ++blocks; }
        bool acceptsMidi() const override                           { return true; }

        // Atomic because the audio callback may count on another thread while the test reads.
        std::atomic<int> blocks { 0 };
    };
}

TEST (PlayerConnection, MidiInputsSwitchedOnOrOffStartOrStopFeedingThePlayer)
{
    struct Case
    {
        // The first row of fields is the situation before the call, the second what the call must
        // do and leave behind.
        juce::StringArray available, registeredBefore, enabled;
        juce::StringArray adds, removes, registeredAfter;
    };

    // An input should be registered when it is both available and enabled. In the third row A and
    // B are registered but only B is enabled: A is removed, B gets no second call, and B alone
    // remains.
    const std::vector<Case> cases {
        { { "A", "B" }, {},           { "A" },      { "A" }, {},    { "A" } },
        { { "A", "B" }, { "A" },      { "A", "B" }, { "B" }, {},    { "A", "B" } },
        { { "A", "B" }, { "A", "B" }, { "B" },      {},      { "A" }, { "B" } },
        { { "A" },      { "A", "B" }, { "A", "B" }, {},      { "B" }, { "A" } },   // B unplugged
        { { "A" },      { "A" },      { "A" },      {},      {},    { "A" } },     // nothing twice
        { {},           {},           {},           {},      {},    {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.available.joinIntoString (",") + " / " + c.registeredBefore.joinIntoString (",") + " / " + c.enabled.joinIntoString (","));
        FakeInputs inputs;
        inputs.available = c.available;
        inputs.enabled = c.enabled;
        // A copy, since the call updates the list in place and the cases are const.
        auto registered = c.registeredBefore;

        PlayerConnection::syncMidiInputs (inputs, registered);

        EXPECT_EQ (inputs.added, c.adds);
        EXPECT_EQ (inputs.removed, c.removes);
        EXPECT_EQ (registered, c.registeredAfter);
    }
}

TEST (PlayerConnection, NoCallbackReachesThePlayerOnceDisconnected)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());
    manager.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, true);
    // An empty string means success. Passing false rules out falling back to another device.
    ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());
    auto* device = DummyAudioDeviceType::Device::getLatest();
    ASSERT_NE (device, nullptr);

    // Declared before the player and the connection, so it outlives both.
    CountingProcessor processor;
    auto player = std::make_unique<juce::AudioProcessorPlayer> (false);

    {
        PlayerConnection connection (manager, *player);
        connection.connect (&processor);
        // Blocks must arrive first, or an unchanged count later would prove nothing.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return processor.blocks.load() > 3; }, 10000));

        connection.disconnect();
        EXPECT_EQ (player->getCurrentProcessor(), nullptr);
        EXPECT_TRUE (connection.getRegisteredInputs().isEmpty());
    }

    // The player goes while the device runs on, as it does when the program quits.
    player.reset();

    const auto blocks = processor.blocks.load();
    const auto deviceBlocks = device->getBlocksRun();
    // The device has to run more than 5 further blocks, so the processor's steady count comes from
    // the disconnection and not from a stopped device.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return device->getBlocksRun() > deviceBlocks + 5; }, 10000));
    EXPECT_EQ (processor.blocks.load(), blocks);

    manager.closeAudioDevice();
}

TEST (DummyAudioDeviceType, TheDeviceStateRoundTripsThroughItsSavedText)
{
    juce::String saved;

    {
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());
        manager.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, true);
        ASSERT_EQ (manager.initialise (2, 2, nullptr, false), juce::String());

        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = 256;
        setup.sampleRate = 48000.0;
        // Passing true marks the setup as chosen, which is what the manager keeps for its saved
        // state.
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

        const auto xml = manager.createStateXml();
        ASSERT_NE (xml, nullptr) << "a chosen setting gives a state";
        saved = xml->toString();
        manager.closeAudioDevice();
    }

    juce::AudioDeviceManager restored;
    // The saved state names its device type, so that type must be registered before the state is
    // applied.
    restored.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (restored.initialise (2, 2, xml.get(), false), juce::String());

    auto* device = restored.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), DummyAudioDeviceType::deviceName);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    restored.closeAudioDevice();
}
