#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>

/** The stereo widener's sound: decorrelates the right channel in the frequency domain.

    The input is mixed to mono and analysed by a short-time Fourier transform (N = the smallest
    power of two >= the block size, at least 512; hop N/4; Hann windows for analysis and
    synthesis). The left channel is resynthesised from the unchanged spectrum; the right channel
    from the same magnitudes with the phases, inside the band, offset by a fixed random phase per
    bin times the width plus a slowly drifting sine wobble. Overlap-add at a quarter hop sums the
    squared windows to 1.5, which the synthesis window compensates (x 2/3), so width 0 gives the
    mono signal on both channels, delayed by N samples (getLatencySamples).

    The transform runs sample-accurately through an input FIFO and an output FIFO with a hop
    counter, so the sound does not depend on the block size. The random phases are drawn at
    construction from a fixed seed, so a render widens the same every time. It has no parameters:
    its owner hands it the width and the band.

    Threads: prepare and reset allocate (no block may run meanwhile); the setters and process run
    on the audio thread and never allocate.
*/
class StereoWidener
{
public:
    static constexpr int numRandomPhases = 4096;
    static constexpr int minFFTSize = 512;

    StereoWidener();

    /** Sizes the transform for the largest block and clears the FIFOs. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the FIFOs and the overlap. */
    void reset() noexcept;

    void setWidth (float newWidth) noexcept                      { width = newWidth; }

    /** The band whose phases move, in Hz. */
    void setBand (float minHz, float maxHz) noexcept             { minFreq = minHz; maxFreq = maxHz; }

    /** Widens the buffer in place (a one-channel buffer gets the left channel). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getFFTSize() const noexcept                              { return fftSize; }
    int getHopSize() const noexcept                              { return hopSize; }
    int getLatencySamples() const noexcept                       { return fftSize; }

    /** Transform frames run since prepare. */
    int getFramesProcessed() const noexcept                      { return framesProcessed; }

private:
    static constexpr juce::int64 phaseSeed = 0x2f6e1d93;

    void processFrame() noexcept;
    void forwardTransform (const float* frame) noexcept;
    void inverseTransform (float* dest, const juce::Array<std::complex<float>>& bins) noexcept;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, numRandomPhases> randomPhases {};
    float width = 0.5f, minFreq = 20.0f, maxFreq = 20000.0f;
    float wobblePhase = 0.0f;
    int fftSize = 0, hopSize = 0, hopCounter = 0, framesProcessed = 0;
    double sampleRate = 44100.0;

    juce::AudioBuffer<float> monoBuffer;
    juce::Array<float> transformWork, analysisWindow, inputFrame, windowedFrame, synthesisWindow;
    juce::AudioBuffer<float> resynthesised, overlapAccumulator, outputHop;
    juce::Array<std::complex<float>> spectrum, leftSpectrum, rightSpectrum;
};
