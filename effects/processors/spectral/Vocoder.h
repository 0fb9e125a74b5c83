#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <complex>

/** The phase-vocoder pitch shifter: shifts the first two channels by up to two octaves either way.

    Each channel is cut into frames of frameSize samples overlapping by three quarters (hop N/4),
    Hann-windowed and transformed. Every bin's true frequency is estimated from its phase advance
    over one hop; bin k then moves to bin floor (k r + 0.5) for the ratio r = 2^(semitones / 12),
    its phase re-accumulated for the moved frequency, and the frames are transformed back, windowed
    again (x 2/3: the squared Hann windows of four overlapping frames sum to 1.5) and overlap-added.

    The frame does not depend on the host's block size: samples go through an input and an output
    FIFO one hop long, so every block size (down to one sample) plays without gaps, with a constant
    latency of one frame, which is reported to the host. Channels from the third on are silenced.

    Threads: prepare on the thread that prepares the processor; processInternal on the audio thread,
    which allocates nothing and reads "Pitch Shift" once per hop.
*/
class Vocoder final : public InternalPlugin
{
public:
    Vocoder();
    ~Vocoder() override;

    static constexpr int typeId = 31;

    /** The frame length N (the hop is N / 4): about 46 ms at 44.1 kHz. */
    static constexpr int frameSize = 2048;

    enum ParameterIndex { mixIndex, pitchShiftIndex, pitchShift2Index };

    const juce::String getName() const override              { return "Vocoder"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::Component* createProcessorUI() override            { return createVocoderPanel (*this); }

    int getFFTSize() const noexcept                          { return fftSize; }
    int getHopSize() const noexcept                          { return hopSize; }

    //==============================================================================
    /** The analysis and synthesis state of one channel; every array holds N entries. */
    struct ChannelState
    {
        /** Sizes every array to n entries, all zero. Allocates. */
        void prepare (int n);

        juce::Array<float> inFrame, windowedFrame, outFrame, analysisMagnitude, analysisPhase, lastPhase,
                           analysisFrequency, synthesisMagnitude, synthesisFrequency, phaseSum, accumulator;
        juce::Array<std::complex<float>> spectrum, outSpectrum;

        /** The hop of output that plays while the next hop of input arrives. */
        juce::Array<float> outputHop;
    };

    /** Runs one hop on a channel whose inFrame holds the newest N samples: analysis, the pitch
        step for ratio, synthesis and overlap-add into outputHop; then inFrame slides by one hop.
        The engine's transform size is N and synthesisWindow holds N values. Allocates nothing.
    */
    static void processHop (ChannelState& channel, FFTProcessor& engine, const float* synthesisWindow, float ratio) noexcept;

    /** The pitch step alone: turns channel.spectrum into channel.outSpectrum. */
    static void shiftSpectrum (ChannelState& channel, int n, float ratio) noexcept;

    /** The ratio of a shift in semitones: 2^(semitones / 12), computed in double. */
    static float ratioForSemitones (float semitones) noexcept;

private:
    FFTProcessor analysisTap;
    ChannelState channels[2];
    juce::Array<float> synthesisWindow;
    int fftSize = 0, hopSize = 0, hopCounter = 0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &analysisTap } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vocoder)
};
