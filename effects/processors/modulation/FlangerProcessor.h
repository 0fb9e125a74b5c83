#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/modulation/EmbeddedLFO.h"

/** The flanger ("Flanger", type 8): a feedback comb whose delay its LFO sweeps between 1.5 ms and
    1.5 ms + "Depth", read with four-point Catmull-Rom interpolation. The delayed signal times
    "Feedback" is added to the input written into the ring; the wet signal's stereo image is
    narrowed or widened by the mid/side "Spread" (100 % leaves it, 0 % makes it mono);
    out = 0.5 x in + 0.5 x wet.

    The ring is sized in prepare for the longest delay (1.5 ms + 20 ms) and never grows; a depth
    beyond what it holds (a widened range in a stored state) is cut to it. The flanger processes
    whatever its enable switch says; the frame's mix decides what is heard. A one-channel block is
    processed and written on channel 0 only.

    Threads: parameters on the message thread; processInternal on the audio thread, reading the
    parameters once per block, never allocating.
*/
class FlangerProcessor final : public InternalPlugin
{
public:
    FlangerProcessor();
    ~FlangerProcessor() override;

    static constexpr int typeId = 8;
    static constexpr float baseDelayMs = 1.5f, maxDepthMs = 20.0f;

    enum ParameterIndex { mixIndex, depthIndex, feedbackIndex, freqIndex, warpIndex, toneIndex, toneDepthIndex, spreadIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Flanger"; }
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createFlangerPanel (*this); }

    //==============================================================================
    EmbeddedLFO lfo;

    int getRingLength() const noexcept                       { return delayRing.getNumSamples(); }

private:
    void applySpread (int numSamples) noexcept;

    juce::AudioBuffer<float> delayRing { 2, 2048 }, workBuffer { 2, 512 };
    double sampleRate = 44100.0;
    int writePos = 0;
    float lastDepth = 0.0f;     // half of the last block's depth, in samples

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerProcessor)
};
