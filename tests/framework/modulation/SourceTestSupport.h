#pragma once

#include "framework/modulation/AutoMod.h"

#include <functional>
#include <thread>

/** Small helpers for the modulation-source tests. */
namespace SourceTest
{
    /** A source prepared at rate with a transport of bpm and a bar of barLength quarter notes. */
    inline void prepare (AutoMod& source, double rate = 48000.0, double bpm = 120.0,
                         double barLength = 4.0, double ppq = 0.0)
    {
        source.prepare (rate);
        source.setTransport (bpm, (int) barLength);
        source.setPosition (ppq, barLength);
    }

    /** Renders blocks until n samples were rendered; returns every sample. */
    inline std::vector<float> renderSamples (AutoMod& source, AutoMod::ModState& state, int n, int blockSize = 480)
    {
        std::vector<float> all;

        for (int done = 0; done < n; done += blockSize)
        {
            state.blockSize = std::min (blockSize, n - done);
            source.process (state);
            all.insert (all.end(), state.output.begin(), state.output.begin() + state.blockSize);
        }

        return all;
    }

    inline juce::MemoryBlock savedBytes (AutoMod& source)
    {
        juce::ValueTree tree ("mod0");
        source.saveState (tree);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    inline juce::ValueTree saved (AutoMod& source)
    {
        juce::ValueTree tree ("mod0");
        source.saveState (tree);
        return tree;
    }

    /** Runs fn on a thread that is not the message thread (as the audio thread would). */
    inline void onAudioThread (const std::function<void()>& fn)
    {
        std::thread t (fn);
        t.join();
    }
}
