#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "support/AllocationCounter.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

/** A prepared effect of type P, as the factory leaves it (registered, not master: fully wet),
    run over whole signals in host blocks of chosen lengths.
*/
template <typename P>
struct PreparedEffect
{
    explicit PreparedEffect (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
    {
        MySharedData::getInstance()->playHead.setBpm (120.0f);
        processor.loadDefaultPresetOnPrepare = false;
        processor.registerParameters();
        processor.prepareToPlay (rate, block);
    }

    MidiParam& param (int index)                                 { return *processor.params[index]; }

    /** Processes signal in place in blocks of the given sizes (cycled). */
    void run (juce::AudioBuffer<float>& signal, std::vector<int> blockSizes = { 512 }, int from = 0)
    {
        juce::MidiBuffer midi;
        size_t next = 0;

        for (int start = from; start < signal.getNumSamples();)
        {
            const auto n = juce::jmin (blockSizes[next++ % blockSizes.size()], signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            processor.processBlock (view, midi);
            start += n;
        }
    }

    /** The output for a copy of input. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, std::vector<int> blockSizes = { 512 })
    {
        juce::AudioBuffer<float> output (input);
        run (output, std::move (blockSizes));
        return output;
    }

    double sampleRate;
    int blockSize;
    P processor;
};

/** The frame and the embedded LFO fade in over their first 50 ms; tests look after this. */
constexpr int settledAt48k = 4096;

/** A signal given sample by sample on every channel. */
inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int channel, int index)>& f)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, f (c, i));

    return buffer;
}

/** Runs blocks of varying length (and the given tempo changes) on an audio thread after a first
    block, and returns the allocations made there.
*/
inline std::size_t allocationsWhileProcessing (InternalPlugin& processor, int maxBlock, const std::vector<double>& tempos = { 120.0 })
{
    std::size_t allocations = 0;

    auto input = makeSignal (2, maxBlock, [] (int c, int i) { return 0.25f * (float) std::sin (0.01 * i + c); });
    juce::MidiBuffer midi;

    allocations = allocationsOnAudioThread ([&] { processor.processBlock (input, midi); }, [&]
    {
        for (int i = 0; i < 200; ++i)
        {
            MySharedData::getInstance()->playHead.setBpm ((float) tempos[(size_t) i % tempos.size()]);
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, 0, 1 + (i * 37) % maxBlock);
            processor.processBlock (view, midi);
        }
    });

    MySharedData::getInstance()->playHead.setBpm (120.0f);
    return allocations;
}

/** One parameter as a new processor shows it: host name, state identifier and plain value. */
struct ExpectedParameter
{
    const char* name;
    const char* id;
    float value;
};

/** Checks a processor's parameter array against the table, in order and in number. */
inline void expectParameters (const InternalPlugin& p, std::initializer_list<ExpectedParameter> expected)
{
    ASSERT_EQ (p.params.size(), (int) expected.size());
    int i = 0;

    for (const auto& e : expected)
    {
        EXPECT_EQ (p.params[i]->getName (100), e.name) << i;
        EXPECT_EQ (p.params[i]->getChildName().toString(), e.id) << i;
        EXPECT_NEAR (p.params[i]->getPlainValue(), e.value, 1e-4f) << i;
        ++i;
    }
}
