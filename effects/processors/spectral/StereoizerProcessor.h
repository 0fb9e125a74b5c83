#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/analysis/FFTProcessor.h"

#include <array>
#include <complex>

/** The stereo widener: decorrelates the right channel in the frequency domain.

    The input is mixed to mono and analysed by a short-time Fourier transform (N = the smallest
    power of two >= the block size, at least 512; hop N/4; Hann windows for analysis and
    synthesis). The left channel is resynthesised from the unchanged spectrum; the right channel
    from the same magnitudes with the phases, inside "Min Freq" .. "Max Freq", offset by a fixed
    random phase per bin times "Width" plus a slowly drifting sine wobble. Overlap-add at a quarter
    hop sums the squared windows to 1.5, which the synthesis window compensates (x 2/3), so Width 0
    gives the mono signal on both channels, delayed by N samples (reported as the latency).

    The transform runs sample-accurately through an input FIFO and an output FIFO with a hop
    counter, so the sound does not depend on the host's block size. Decimated output samples (one
    in ten) go to two display queues (left, right).

    Threads: everything runs on the audio thread and allocates nothing after prepare; the "Min
    Freq" / "Max Freq" listener runs on the thread that sets them.
*/
class StereoizerProcessor final : public InternalPlugin
{
public:
    StereoizerProcessor();
    ~StereoizerProcessor() override;

    static constexpr int typeId = 54;
    static constexpr int numRandomPhases = 4096;
    static constexpr int minFFTSize = 512;

    enum ParameterIndex { mixIndex, widthIndex, minFreqIndex, maxFreqIndex };

    const juce::String getName() const override              { return "Stereoizer"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::Component* createProcessorUI() override            { return createStereoizerPanel (*this); }

    int getFFTSize() const noexcept                          { return fftSize; }
    int getHopSize() const noexcept                          { return hopSize; }

    /** Transform frames run since prepare. */
    int getFramesProcessed() const noexcept                  { return framesProcessed; }

    /** Decimated output samples for the goniometer: 0 left, 1 right. */
    std::array<LockFreeQueue::Ptr, 2> scopeQueues { new LockFreeQueue(), new LockFreeQueue() };

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    void processFrame (float width) noexcept;
    void feedScopes (const juce::AudioBuffer<float>& buffer) noexcept;

    FFTProcessor fft;
    std::array<float, numRandomPhases> randomPhases {};
    float wobblePhase = 0.0f;
    int fftSize = 0, hopSize = 0, hopCounter = 0, scopePhase = 0, framesProcessed = 0;
    double sampleRate = 44100.0;

    juce::AudioBuffer<float> monoBuffer;
    juce::Array<float> inputFrame, windowedFrame, synthesisWindow;
    juce::AudioBuffer<float> resynthesised, overlapAccumulator, outputHop;
    juce::Array<std::complex<float>> spectrum, leftSpectrum, rightSpectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoizerProcessor)
};
