#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/modulation/EmbeddedLFO.h"
#include "dsp/FlangerComb.h"

/** The flanger ("Flanger", type 8): a feedback comb whose delay its LFO sweeps between 1.5 ms and
    1.5 ms + "Depth", read with four-point Catmull-Rom interpolation. The delayed signal times
    "Feedback" is added to the input written into the ring; the wet signal's stereo image is
    narrowed or widened by the mid/side "Spread" (100 % leaves it, 0 % makes it mono);
    out = 0.5 x in + 0.5 x wet.

    The sound is the plain DSP piece FlangerComb, which the processor hands its settings and the
    LFO's wave once per block. The ring is sized in prepare for the longest delay (1.5 ms + 20 ms)
    and never grows; a depth beyond what it holds (a widened range in a stored state) is cut to
    it. The flanger processes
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
    static constexpr float baseDelayMs = FlangerComb::baseDelayMs, maxDepthMs = FlangerComb::maxDepthMs;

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

    int getRingLength() const noexcept                       { return comb.getRingLength(); }

    //==============================================================================
    /** The flanger's settings as it makes them, for owners that run a FlangerComb of their own
        (the ring modulator's flanger section): the LFO's rate ranges and start, at full
        amplitude; a new "Feedback" (0..50 %, 5 %); and a state's LFO loaded with "Feedback" back
        in its range. Message or loading thread.
    */
    static void setUpLfo (EmbeddedLFO& lfoToSetUp);
    static MidiParam* makeFeedback();
    static void loadSettings (EmbeddedLFO& lfoToLoad, MidiParam& feedback, juce::ValueTree tree);

private:
    FlangerComb comb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerProcessor)
};
