// The standalone player's own cost per 512-frame device callback (44.1 kHz: an 11.6 ms period),
// with a processor that does nothing, against copying the same block: the time shows the share of
// the period the player takes before the synthesiser runs.

#include <benchmark/benchmark.h>

#include "support/RatioReport.h"
#include "support/StubProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    // The block passes through untouched, so what the callback benchmark measures is the player's
    // own work around this call.
    struct IdleProcessor : StubProcessor<>
    {
        // Stereo in and out matches the two active channels per direction that StubDevice reports.
        IdleProcessor() : StubProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                          .withOutput ("Out", juce::AudioChannelSet::stereo())) {}

        const juce::String getName() const override                 { return "Idle"; }
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override   { benchmark::DoNotOptimize (b.getReadPointer (0)); }
        bool acceptsMidi() const override                           { return true; }
    };

    // Shared by the device, the buffers and both loops, so a callback is never larger than the
    // block size the player was prepared with. The benchmark names carry the 512 too and must
    // follow a change here.
    constexpr int blockSize = 512;

    /** A device the player is started on: stereo, 44.1 kHz, 512 frames. */
    struct StubDevice : juce::AudioIODevice
    {
        StubDevice() : juce::AudioIODevice ("Stub", "Stub") {}
        juce::StringArray getOutputChannelNames() override          { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override           { return { "L", "R" }; }
        juce::Array<double> getAvailableSampleRates() override      { return { 44100.0 }; }
        juce::Array<int> getAvailableBufferSizes() override         { return { blockSize }; }
        int getDefaultBufferSize() override                         { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                       {}
        bool isOpen() override                                      { return true; }
        // Starts no audio thread: the benchmark loop makes the callbacks itself.
        void start (juce::AudioIODeviceCallback*) override          {}
        void stop() override                                        {}
        bool isPlaying() override                                   { return true; }
        juce::String getLastError() override                        { return {}; }
        int getCurrentBufferSizeSamples() override                  { return blockSize; }
        double getCurrentSampleRate() override                      { return 44100.0; }
        int getCurrentBitDepth() override                           { return 32; }
        // A bit mask, not a count: 3 is binary 11, so channels 0 and 1 are active.
        juce::BigInteger getActiveOutputChannels() const override   { return 3; }
        juce::BigInteger getActiveInputChannels() const override    { return 3; }
        int getOutputLatencyInSamples() override                    { return 0; }
        int getInputLatencyInSamples() override                     { return 0; }
    };

    // Channel pointer arrays in the form the device callback takes. They point into this object's
    // own buffers, which must be declared first because members are initialised in declaration
    // order.
    struct Block
    {
        juce::AudioBuffer<float> in { 2, blockSize }, out { 2, blockSize };
        const float* ins[2] { in.getReadPointer (0), in.getReadPointer (1) };
        float* outs[2] { out.getWritePointer (0), out.getWritePointer (1) };
    };

    // Set-up and teardown stay outside the timed loop. The player is declared after the processor
    // and the device, so it is destroyed before them.
    void BM_PlayerCallback512 (benchmark::State& state)
    {
        IdleProcessor processor;
        StubDevice device;
        juce::AudioProcessorPlayer player (false);
        player.setProcessor (&processor);
        // The player reads the rate, block size and active channels from the device here and
        // prepares the processor with them, so this must precede the first callback.
        player.audioDeviceAboutToStart (&device);
        Block b;

        for (auto _ : state)
        {
            player.audioDeviceIOCallbackWithContext (b.ins, 2, b.outs, 2, blockSize, {});
            // Makes the compiler treat the output samples as read, so their writes stay in each
            // iteration.
            benchmark::ClobberMemory();
        }

        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }

    void BM_CopyBlock512 (benchmark::State& state)
    {
        Block b;

        for (auto _ : state)
        {
            // One iteration copies 2 x 512 floats, 4096 bytes.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copy (b.outs[ch], b.ins[ch], blockSize);

            benchmark::ClobberMemory();
        }
    }
}

// Against the 11.6 ms period, 116 microseconds would be 1 %.
BENCHMARK (BM_PlayerCallback512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CopyBlock512)->Unit (benchmark::kMicrosecond);
// Neither benchmark takes arguments, so this gives a single pair.
MORVEL_BENCHMARK_RATIO (BM_PlayerCallback512, BM_CopyBlock512);
