#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

/** One Chebyshev harmonic generator run at four times the sample rate: 2x^2, 4x^3 - 3x,
    8x^4 - 8x^2 or 16x^5 - 20x^3 + 5x (shapes 2..5), on input clamped to +-1, the range where a
    full-scale sine becomes a sine at 2f..5f.

    Threads: prepare and setShape on the preparing (message) thread, process on the audio thread.
    The oversampler is initialised in prepare for the largest block, and longer blocks are shaped
    in chunks, so process never allocates. process only try-locks: while prepare replaces the
    oversampler it leaves the buffer silent instead of waiting.
*/
class OversampledShaper
{
public:
    OversampledShaper() = default;
    ~OversampledShaper();

    void prepare (int sampleRate, int blockSize);
    void setShape (int newShape);
    int getShape() const noexcept                           { return shape; }

    /** Shapes channels 0..numChannels-1 of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The shape's polynomial of x limited to +-1. */
    static float shapeSample (int shape, float x) noexcept
    {
        x = juce::jlimit (-1.0f, 1.0f, x);
        const auto x2 = x * x;

        switch (shape)
        {
            case 2:  return 2.0f * x2;
            case 3:  return x * (4.0f * x2 - 3.0f);
            case 4:  return 8.0f * x2 * (x2 - 1.0f);
            case 5:  return x * (16.0f * x2 * x2 - 20.0f * x2 + 5.0f);
            default: return x;
        }
    }

    int numChannels = 2;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    int shape = 0;
    juce::CriticalSection lock;
    int preparedBlockSize = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversampledShaper)
};
