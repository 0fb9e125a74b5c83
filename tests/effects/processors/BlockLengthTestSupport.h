#pragma once

#include "framework/processor/InternalPlugin.h"
#include "support/AudioThread.h"

#include <functional>

/** The allocations a processor's whole frame makes on an audio thread, after one warm-up run,
    over stereo blocks of 512, 64, 1000, 2048, 7 and 1 samples and a mono block of 600, each cut
    from a fresh copy of input (stereo, at least 2048 samples). beforeRun runs on the audio thread
    at the start of each run (automation, for instance).
*/
inline std::size_t allocationsOverBlockLengths (InternalPlugin& processor, const juce::AudioBuffer<float>& input,
                                                const std::function<void()>& beforeRun = {})
{
    juce::AudioBuffer<float> work (2, input.getNumSamples());
    juce::MidiBuffer midi;

    return allocationsOnAudioThread ([&]
    {
        work.makeCopyOf (input, true);

        if (beforeRun)
            beforeRun();

        for (int n : { 512, 64, 1000, 2048, 7, 1 })
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, 0, n);
            processor.processBlock (block, midi);
        }

        juce::AudioBuffer<float> mono (work.getArrayOfWritePointers(), 1, 0, 600);
        processor.processBlock (mono, midi);
    });
}
