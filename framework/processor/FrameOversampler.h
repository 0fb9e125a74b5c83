#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The master processor's oversampler: JUCE's polyphase IIR stages, up before the block and down
    after it, with a silent input passed over.

    An instrument's input is silent block after block. Filters at rest that are handed silence
    give silence and stay at rest, so while every sample the up stages have been handed since they
    were reset is +0 (all bits clear), a block of +0 is not filtered: its oversampled block is
    cleared instead, in the buffer that up-sampling writes and down-sampling reads. The first block
    that holds anything else (a -0 included) is filtered, and so is every block after it until the
    stages are reset again. With the render caches off every block is filtered.

    Threads: constructed on the preparing thread (it allocates); the rest on the audio thread.
*/
class FrameOversampler
{
public:
    /** factor: a power of two from 2. maxHostBlock: the most samples handed up at once. */
    FrameOversampler (int numChannels, int factor, int maxHostBlock);

    /** Up-samples in and makes view refer to the oversampled block (factor times its samples,
        its channels those of in), to be processed in place before processSamplesDown. A silent
        block passed over is cleared through view, which then counts as cleared
        (hasBeenCleared) until something writes to it: what would clear the block first need not.
    */
    void processSamplesUp (const juce::dsp::AudioBlock<const float>& in, juce::AudioBuffer<float>& view) noexcept;

    /** Down-samples the processed oversampled block into out (the samples handed up last). */
    void processSamplesDown (juce::dsp::AudioBlock<float>& out) noexcept;

    float getLatencyInSamples() const noexcept          { return oversampling.getLatencyInSamples(); }
    int getNumChannels() const noexcept                 { return numChannels; }

    /** How many silent blocks were cleared instead of filtered since construction. */
    int getNumSilentBlocksPassedOver() const noexcept   { return silentBlocksPassedOver; }

private:
    /** True when every sample of the block is +0. */
    static bool holdsOnlyPositiveZeros (const juce::dsp::AudioBlock<const float>&) noexcept;

    juce::dsp::Oversampling<float> oversampling;
    int numChannels = 0, factor = 2;

    // Where the last up stage writes its block (the buffer down-sampling reads), taken from each
    // block it filters (its preparation put it there): each channel's first sample. The view of
    // every block refers to these.
    std::vector<float*> upChannels;
    size_t numUpChannels = 0;

    bool upStagesAtRest = true;         // every sample handed up since the reset was +0
    int silentBlocksPassedOver = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameOversampler)
};
