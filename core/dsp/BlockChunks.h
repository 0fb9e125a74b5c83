#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Runs process (chunk) on consecutive views of buffer, each at most maxBlock samples long and
    holding all of its channels, so a processor whose buffers are sized for maxBlock takes a host
    block of any length.

    Real-time safe: the views only point into the buffer; nothing allocates.
*/
template <typename Process>
void forEachChunk (juce::AudioBuffer<float>& buffer, int maxBlock, Process&& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, juce::jmin (maxBlock, buffer.getNumSamples() - start));
        process (chunk);
    }
}
