/*
 * Plays the part of a sound card with a timed thread. open() starts the thread, start() hands it a
 * callback, run() calls that callback once per block with cleared input, stop() takes it away and
 * close() ends the thread. The callback lock is held for a whole block, which is what lets stop()
 * wait for one in progress.
 */
#include "standalone/DummyAudioDeviceType.h"

#include "core/threads/ThreadStopping.h"

DummyAudioDeviceType::DummyAudioDeviceType()
    : juce::AudioIODeviceType (typeName)
{
}

juce::StringArray DummyAudioDeviceType::getDeviceNames (bool) const
{
    return { deviceName };
}

int DummyAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int DummyAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return device != nullptr && device->getName() == deviceName ? 0 : -1;
}

juce::AudioIODevice* DummyAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    // An empty name means that side is not asked for; even two empty names give a device.
    if ((outputDeviceName.isNotEmpty() && outputDeviceName != deviceName) || (inputDeviceName.isNotEmpty() && inputDeviceName != deviceName))
        return nullptr;

    return new Device();
}

//==============================================================================
DummyAudioDeviceType::Device::Device()
    : juce::AudioIODevice (DummyAudioDeviceType::deviceName, DummyAudioDeviceType::typeName), juce::Thread ("Silent device")
{
    latest = this;
}

DummyAudioDeviceType::Device::~Device()
{
    close();
    Device* self = this;
    // Cleared only if it still points here: when B was made after A, destroying A leaves B as the
    // latest.
    latest.compare_exchange_strong (self, nullptr);
}

juce::String DummyAudioDeviceType::Device::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                                 double newSampleRate, int bufferSizeSamples)
{
    close();
    inputs = inputChannels;
    // Keeps channels 0 and 1 only, since run() has two buffers per direction and passes the number
    // of set bits as the channel count. An empty set has highest bit -1, so the range is 0 long
    // and nothing changes.
    inputs.setRange (2, inputs.getHighestBit() + 1, false);
    outputs = outputChannels;
    outputs.setRange (2, outputs.getHighestBit() + 1, false);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = bufferSizeSamples > 0 ? bufferSizeSamples : 512;
    opened = true;
    // Started last, because run() sizes its buffers and its period from the fields set above.
    startThread();
    return {};
}

void DummyAudioDeviceType::Device::close()
{
    stop();

    if (opened)
    {
        // The callback was taken away above; the pacing wait is notified. Waited for, never killed.
        ThreadStopping::stopAndWait (*this);
        opened = false;
    }
}

void DummyAudioDeviceType::Device::start (juce::AudioIODeviceCallback* callback)
{
    if (callback == nullptr)
        return;

    // Prepared before it is published below, so its first block cannot come before this call.
    callback->audioDeviceAboutToStart (this);
    const juce::ScopedLock sl (callbackLock);
    current = callback;
}

void DummyAudioDeviceType::Device::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;

    {
        // Waits for a block in progress; after this the thread cannot call the old callback, so it
        // can be told it has stopped.
        const juce::ScopedLock sl (callbackLock);
        old = current.exchange (nullptr);
    }

    if (old != nullptr)
        old->audioDeviceStopped();
}

void DummyAudioDeviceType::Device::run()
{
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    const auto periodMs = 1000.0 * blockSize / sampleRate;
    auto next = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        in.clear();
        out.clear();

        {
            const juce::ScopedLock sl (callbackLock);

            if (auto* cb = current.load())
            {
                const float* ins[] = { in.getReadPointer (0), in.getReadPointer (1) };
                float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
                cb->audioDeviceIOCallbackWithContext (ins, inputs.countNumberOfSetBits(), outs, outputs.countNumberOfSetBits(),
                                                      blockSize, {});
                ++blocksRun;
            }
        }

        // Advances from the last deadline, not from now, so rounding does not add up: 512 samples
        // at 44100 Hz last 11.61 ms, and the 0.61 ms cut from one wait is carried into the next.
        next += periodMs;
        const auto remaining = next - juce::Time::getMillisecondCounterHiRes();

        // A late block restarts the schedule from now, so missed blocks are skipped instead of run
        // in a burst.
        if (remaining > 0.0)
            juce::Thread::wait (juce::jmax (1, (int) remaining));   // paced like a device; woken at once to stop
        else
            next = juce::Time::getMillisecondCounterHiRes();
    }
}
