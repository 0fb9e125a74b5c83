/*
 * Upsamples a block, bends every sample with the chosen polynomial and downsamples the result into
 * the same memory. prepare builds the oversampler and records the largest length it accepts;
 * process cuts its buffer to that length and hands the pieces to processChunk. One lock guards the
 * oversampler and the shape against a change during processing.
 */
#include "effects/processors/distortion/OversampledShaper.h"

namespace
{
    /** One shape over a run of samples: the shape is fixed per loop, so the loop vectorises. */
    template <int Shape>
    void shapeRun (float* x, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            x[i] = OversampledShaper::shapeSample (Shape, x[i]);
    }
}

OversampledShaper::~OversampledShaper() = default;

//==============================================================================
void OversampledShaper::prepare (int, int blockSize)
{
    // The argument 2 is an exponent: 2^2 gives four times the rate. Building and initialising
    // happen before the lock is taken, so process is shut out just for the swap.
    auto fresh = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels, 2,
                                                                   juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                   true, false);
    fresh->initProcessing ((size_t) juce::jmax (1, blockSize));

    const juce::ScopedLock sl (lock);
    oversampling = std::move (fresh);
    preparedBlockSize = juce::jmax (1, blockSize);
}

void OversampledShaper::setShape (int newShape)
{
    const juce::ScopedLock sl (lock);
    shape = newShape;

    // Clears the filter history, which still holds samples bent by the previous shape.
    if (oversampling != nullptr)
        oversampling->reset();
}

//==============================================================================
void OversampledShaper::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
    {
        buffer.clear();
        return;
    }

    // The buffer stays unshaped here. The null test also protects the loop below, because
    // preparedBlockSize is -1 until prepare has run and would never let start advance.
    if (oversampling == nullptr || shape < 2 || shape > 5)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += preparedBlockSize)
        processChunk (buffer, start, juce::jmin (preparedBlockSize, buffer.getNumSamples() - start));
}

void OversampledShaper::processChunk (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const auto channels = (size_t) juce::jmin (numChannels, buffer.getNumChannels());
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), channels, (size_t) start, (size_t) length);
    auto up = oversampling->processSamplesUp (block);

    for (size_t c = 0; c < up.getNumChannels(); ++c)
    {
        auto* x = up.getChannelPointer (c);
        const auto n = up.getNumSamples();

        switch (shape)
        {
            case 2:  shapeRun<2> (x, n); break;
            case 3:  shapeRun<3> (x, n); break;
            case 4:  shapeRun<4> (x, n); break;
            // process has already turned away shapes outside 2 to 5, so this case is shape 5.
            default: shapeRun<5> (x, n); break;
        }
    }

    oversampling->processSamplesDown (block);
}
