#pragma once

#include "effects/processors/reverb/ImpulseFiles.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <atomic>
#include <functional>
#include <thread>

/** Impulse-response files for the convolution tests, written into the (temporary) clip folder. */
namespace ImpulseTest
{
    /** Noise that decays by 60 dB over its length, starting with a full-scale first sample. */
    inline juce::AudioBuffer<float> noiseDecay (double rate, double seconds, int seed = 1)
    {
        juce::Random random (seed);
        const auto length = (int) (rate * seconds);
        juce::AudioBuffer<float> b (1, length);

        for (int i = 0; i < length; ++i)
            b.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-6.9 * i / (double) length));

        b.setSample (0, 0, 1.0f);
        return b;
    }

    /** Noise between 0.5 and 1 in magnitude: nothing of it is trimmed as silence. */
    inline juce::AudioBuffer<float> loudNoise (double rate, double seconds)
    {
        juce::Random random (7);
        juce::AudioBuffer<float> b (1, (int) (rate * seconds));

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, (random.nextBool() ? 1.0f : -1.0f) * (0.5f + 0.5f * random.nextFloat()));

        return b;
    }

    /** Writes a 32-bit float WAV file; false when it could not. */
    inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(),
                                                                              32, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    /** A WAV file in the clip folder for the lifetime of the object. */
    struct ClipFile
    {
        ClipFile (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate)
            : file (ImpulseFiles::getClipFolder().getChildFile (name))
        {
            if (! writeWav (file, samples, rate))
                ADD_FAILURE() << "could not write " << file.getFullPathName();
        }

        ~ClipFile()                                     { file.deleteFile(); }

        juce::File file;
    };

    /** Calls step until done() holds or about timeoutMs have passed; returns done(). */
    inline bool keepStepping (const std::function<void()>& step, const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! done() && std::chrono::steady_clock::now() < end)
        {
            step();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return done();
    }

    /** The square root of the sum of squares of a channel. */
    inline double norm (const float* x, int n)
    {
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];

        return std::sqrt (sum);
    }

    /** What the audio thread saw while impulses were loaded under it. */
    struct RaceResult
    {
        std::size_t allocations = 0;
        int responseChanges = 0;      // how often the engine's response length changed
        float worst = 0.0f;           // the largest output sample
        bool finite = true;
    };

    /** Calls load (i) for i = 0 .. loads - 1 every 15 ms on a thread of its own, while an audio
        thread runs process on 256-sample blocks of noise at -20 dB (counting allocations after
        warmUpBlocks blocks) until the loads are done.
    */
    inline RaceResult raceLoadsAgainstAudio (const std::function<void (juce::AudioBuffer<float>&)>& process,
                                             const std::function<void (int)>& load,
                                             const std::function<int()>& engineLength,
                                             int warmUpBlocks, int loads = 30)
    {
        std::atomic<bool> loading { true };
        RaceResult result;

        std::thread loader ([&]
        {
            for (int i = 0; i < loads; ++i)
            {
                load (i);
                std::this_thread::sleep_for (std::chrono::milliseconds (15));
            }

            loading = false;
        });

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::Random random (3);
            auto lastLength = 0;

            const auto processNoise = [&]
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        block.setSample (ch, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

                process (block);

                for (int ch = 0; ch < 2; ++ch)
                {
                    result.finite = result.finite && std::isfinite (block.getRMSLevel (ch, 0, 256));
                    result.worst = juce::jmax (result.worst, block.getMagnitude (ch, 0, 256));
                }

                if (const auto length = engineLength(); length != lastLength)
                {
                    ++result.responseChanges;
                    lastLength = length;
                }
            };

            for (int i = 0; i < warmUpBlocks; ++i)
                processNoise();

            AllocationCounter counter;

            while (loading.load())
                processNoise();

            processNoise();
            result.allocations = counter.count();
        });

        loader.join();
        return result;
    }
}
