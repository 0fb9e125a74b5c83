#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** A device type with one silent device ("Silent Device", stereo in and out) whose callbacks run
    on a thread of its own at the pace of a real device: for machines without a sound card (a
    continuous-integration run) and for tests of what drives a device.

    Threads: the device's callback thread calls the callback every block; everything else runs on
    the thread that owns the device manager. The thread is stopped cooperatively.
*/
class DummyAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Silent";
    static constexpr const char* deviceName = "Silent Device";

    DummyAudioDeviceType();

    void scanForDevices() override                                          {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override                       { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** The device the type made last, while it exists; its blocks are counted. */
    class Device;
};

//==============================================================================
class DummyAudioDeviceType::Device : public juce::AudioIODevice,
                                     private juce::Thread
{
public:
    Device();
    ~Device() override;

    juce::StringArray getOutputChannelNames() override                      { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override                       { return { "Left", "Right" }; }
    juce::Array<double> getAvailableSampleRates() override                  { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override                     { return { 128, 256, 512, 1024 }; }
    int getDefaultBufferSize() override                                     { return 512; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override                                                  { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override                                               { return current.load() != nullptr; }
    juce::String getLastError() override                                    { return {}; }

    int getCurrentBufferSizeSamples() override                              { return blockSize; }
    double getCurrentSampleRate() override                                  { return sampleRate; }
    int getCurrentBitDepth() override                                       { return 32; }
    juce::BigInteger getActiveOutputChannels() const override               { return outputs; }
    juce::BigInteger getActiveInputChannels() const override                { return inputs; }
    int getOutputLatencyInSamples() override                                { return 0; }
    int getInputLatencyInSamples() override                                 { return 0; }

    /** Blocks the device has run (any thread). */
    juce::int64 getBlocksRun() const noexcept                               { return blocksRun.load(); }

    /** The device of this process that exists now (null when none). */
    static Device* getLatest() noexcept                                     { return latest.load(); }

private:
    void run() override;

    static inline std::atomic<Device*> latest { nullptr };

    juce::CriticalSection callbackLock;
    std::atomic<juce::AudioIODeviceCallback*> current { nullptr };
    std::atomic<juce::int64> blocksRun { 0 };
    juce::BigInteger inputs, outputs;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool opened = false;
};
