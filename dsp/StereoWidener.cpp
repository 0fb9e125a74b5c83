/*
 * Widens a signal by mixing it to mono and giving the right channel a frequency-dependent phase
 * rotation while the left keeps the original phases. process() feeds the mono mix into a sliding
 * input frame and at the same time plays the hop finished earlier; whenever a hop is full,
 * processFrame() transforms the frame, builds both spectra and overlap-adds the results. prepare()
 * must come first, since it does the allocation that process() relies on. The output lags the
 * input by fftSize samples: a hop is complete after four frames and plays during the next hop.
 */
#include "dsp/StereoWidener.h"

#include <cmath>
#include <cstring>

namespace StereoWidenerConstants
{
    /** Overlap-add of periodic Hann windows at a quarter hop sums their squares to 1.5. */
    constexpr float overlapGain = 2.0f / 3.0f;

    // Radians added per frame, so one full wobble cycle takes about 3142 frames.
    constexpr float wobbleStep = 0.002f;
    constexpr float wobbleDepth = 0.15f;
    constexpr int maxFFTSize = 32768;

    void resizeCleared (juce::Array<float>& array, int size)
    {
        // clearQuick() keeps the storage, so preparing again at the same size need not reallocate.
        array.clearQuick();
        array.insertMultiple (0, 0.0f, size);
    }

    void resizeCleared (juce::Array<std::complex<float>>& array, int size)
    {
        array.clearQuick();
        array.insertMultiple (0, {}, size);
    }

    /** The transform size for a largest block: the next power of two, 512 .. 32768. */
    int transformSizeFor (int maximumBlockSize) noexcept
    {
        auto n = 1;

        // A block of 700 gives 1024, and 100 gives the minimum. Larger blocks than the cap still
        // work, because process() cuts its input at hop boundaries.
        while (n < juce::jmax (StereoWidener::minFFTSize, maximumBlockSize) && n < maxFFTSize)
            n <<= 1;

        return n;
    }
}

//==============================================================================
StereoWidener::StereoWidener()
{
    // A fixed seed: a render plays the same every time, whenever it runs.
    juce::Random random (phaseSeed);

    // nextFloat() lies in [0, 1), which maps to phases from -pi up to pi.
    for (auto& phase : randomPhases)
        phase = random.nextFloat() * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::pi;
}

void StereoWidener::prepare (const juce::dsp::ProcessSpec& spec)
{
    using namespace StereoWidenerConstants;

    sampleRate = spec.sampleRate;
    // At least 1, because process() advances by the mono buffer's length and would never finish
    // with a length of zero.
    const auto maximumBlockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    const auto newSize = transformSizeFor (maximumBlockSize);

    if (newSize != fftSize || fft == nullptr)
    {
        fftSize = newSize;
        // The FFT takes the exponent, not the size: 1024 becomes order 10.
        fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) fftSize)));
        // The real-only transforms work in place and need room for two floats per sample.
        resizeCleared (transformWork, 2 * fftSize);
        resizeCleared (analysisWindow, fftSize);

        // The periodic Hann window 0.5 (1 - cos (2 pi i / N)).
        for (int i = 0; i < fftSize; ++i)
        {
            const auto c = std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) fftSize);
            analysisWindow.set (i, (float) (0.5 * (1.0 - (double) c)));
        }
    }

    hopSize = fftSize / 4;
    monoBuffer.setSize (1, maximumBlockSize);

    resizeCleared (inputFrame, fftSize);
    resizeCleared (windowedFrame, fftSize);
    resizeCleared (spectrum, fftSize);
    resizeCleared (leftSpectrum, fftSize);
    resizeCleared (rightSpectrum, fftSize);

    // The signal is windowed before and after the transform, so the squared windows add up across
    // frames; the factor 2/3 brings their sum of 1.5 back to 1.
    synthesisWindow = analysisWindow;
    juce::FloatVectorOperations::multiply (synthesisWindow.getRawDataPointer(), overlapGain, fftSize);

    resynthesised.setSize (2, fftSize);
    overlapAccumulator.setSize (2, fftSize);
    outputHop.setSize (2, hopSize);
    // setSize() leaves the contents undefined, so the buffers must be cleared before the first
    // frame.
    reset();
}

void StereoWidener::reset() noexcept
{
    hopCounter = 0;
    framesProcessed = 0;
    juce::FloatVectorOperations::clear (inputFrame.getRawDataPointer(), inputFrame.size());
    overlapAccumulator.clear();
    outputHop.clear();
}

//==============================================================================
void StereoWidener::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    if (fftSize == 0 || n == 0 || buffer.getNumChannels() == 0)
        return;

    const auto stereo = buffer.getNumChannels() > 1;
    auto* mono = monoBuffer.getWritePointer (0);

    // Blocks larger than announced to prepare() are handled in pieces that fit the mono buffer.
    for (int chunkStart = 0; chunkStart < n; chunkStart += monoBuffer.getNumSamples())
    {
        const auto chunk = juce::jmin (monoBuffer.getNumSamples(), n - chunkStart);

        if (stereo)
        {
            // The mix has to be taken before the loop below, which overwrites the same stretch of
            // the buffer with output.
            juce::FloatVectorOperations::add (mono, buffer.getReadPointer (0, chunkStart), buffer.getReadPointer (1, chunkStart), chunk);
            juce::FloatVectorOperations::multiply (mono, 0.5f, chunk);
        }
        else
        {
            juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0, chunkStart), chunk);
        }

        // Input and output FIFOs: each hop's samples go in as the previous hop's results come out.
        for (int i = 0; i < chunk;)
        {
            // Never crosses a hop boundary: with a hop of 256, hopCounter 200 and 100 samples to
            // go, 56 are moved, a frame is processed, then the other 44 follow.
            const auto k = juce::jmin (chunk - i, hopSize - hopCounter);
            const auto at = chunkStart + i;

            juce::FloatVectorOperations::copy (inputFrame.getRawDataPointer() + fftSize - hopSize + hopCounter, mono + i, k);

            // Reads the same hop position that was just filled, before processFrame() replaces
            // outputHop. A mono buffer receives only the left result, which carries no rotation.
            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
                buffer.copyFrom (c, at, outputHop, c, hopCounter, k);

            hopCounter += k;
            i += k;

            if (hopCounter == hopSize)
            {
                processFrame();
                hopCounter = 0;
            }
        }
    }
}

void StereoWidener::processFrame() noexcept
{
    using namespace StereoWidenerConstants;

    const auto n = fftSize;
    auto* input = inputFrame.getRawDataPointer();

    // The product goes to a separate array because three quarters of the raw input are needed
    // again by the next frame.
    juce::FloatVectorOperations::multiply (windowedFrame.getRawDataPointer(), input, analysisWindow.getRawDataPointer(), n);
    forwardTransform (windowedFrame.getRawDataPointer());

    // The input history slides by one hop; its last hop fills again from the next samples.
    std::memmove (input, input + hopSize, sizeof (float) * (size_t) (n - hopSize));

    // Width of a bin in Hz: 46.875 at 48 kHz with a size of 1024.
    const auto binWidth = sampleRate / (double) n;

    auto* x = spectrum.getRawDataPointer();
    auto* left = leftSpectrum.getRawDataPointer();
    auto* right = rightSpectrum.getRawDataPointer();

    // The DC and Nyquist bins of a real signal must be real, so neither is rotated; DC passes
    // through and Nyquist is zeroed.
    left[0] = right[0] = x[0];
    left[n / 2] = right[n / 2] = {};

    for (int i = 1; i < n / 2; ++i)
    {
        left[i] = x[i];
        // The upper half mirrors the lower one as conjugates, which makes the inverse transform
        // real.
        left[n - i] = std::conj (x[i]);

        const auto frequency = (double) i * binWidth;
        auto r = x[i];

        // Bins outside the band, or all of them at width 0, stay identical in both channels.
        if (width != 0.0f && frequency >= (double) minFreq && frequency <= (double) maxFreq)
        {
            const auto random = i < numRandomPhases ? randomPhases[(size_t) i] : 0.0f;
            // With width 0.5 and a random phase of 2 rad, the offset moves within 1 ± 0.075 rad.
            // The i * 0.02 term shifts the wobble from bin to bin so that they don't all swing
            // together.
            const auto offset = random * width + std::sin ((float) i * 0.02f + wobblePhase) * (width * wobbleDepth);
            // A factor of magnitude 1 changes only the phase, so both channels keep the same level
            // in the bin.
            r *= std::polar (1.0f, offset);
        }

        right[i] = r;
        right[n - i] = std::conj (r);
    }

    wobblePhase += wobbleStep;

    for (int c = 0; c < 2; ++c)
    {
        auto* frame = resynthesised.getWritePointer (c);
        inverseTransform (frame, c == 0 ? leftSpectrum : rightSpectrum);
        juce::FloatVectorOperations::multiply (frame, synthesisWindow.getRawDataPointer(), n);

        auto* accumulator = overlapAccumulator.getWritePointer (c);
        juce::FloatVectorOperations::add (accumulator, frame, n);

        // The oldest hop is complete: it plays during the next hop.
        juce::FloatVectorOperations::copy (outputHop.getWritePointer (c), accumulator, hopSize);
        // Slides the partial sums to line up with the next frame. The freed last hop is cleared
        // because no frame has contributed to it yet.
        std::memmove (accumulator, accumulator + hopSize, sizeof (float) * (size_t) (n - hopSize));
        juce::FloatVectorOperations::clear (accumulator + n - hopSize, hopSize);
    }

    ++framesProcessed;
}

void StereoWidener::forwardTransform (const float* frame) noexcept
{
    const auto n = fftSize;
    auto* work = transformWork.getRawDataPointer();

    // The transform overwrites its buffer, so it runs on a copy.
    std::memcpy (work, frame, sizeof (float) * (size_t) n);
    juce::FloatVectorOperations::clear (work + n, n);
    fft->performRealOnlyForwardTransform (work, true);
    // A complex<float> is laid out as two consecutive floats, matching the interleaved result.
    std::memcpy (static_cast<void*> (spectrum.getRawDataPointer()), work, sizeof (float) * 2 * (size_t) n);
}

void StereoWidener::inverseTransform (float* dest, const juce::Array<std::complex<float>>& bins) noexcept
{
    const auto n = fftSize;
    auto* work = transformWork.getRawDataPointer();

    std::memcpy (work, bins.getRawDataPointer(), sizeof (float) * 2 * (size_t) n);
    fft->performRealOnlyInverseTransform (work);
    // After the inverse transform, the first n floats hold the real samples.
    std::memcpy (dest, work, sizeof (float) * (size_t) n);
}
