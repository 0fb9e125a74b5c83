#include "effects/processors/spectral/StereoizerProcessor.h"

#include "framework/parameters/SharedValueRanges.h"

#include <cmath>
#include <cstring>

namespace
{
    /** Overlap-add of periodic Hann windows at a quarter hop sums their squares to 1.5. */
    constexpr float overlapGain = 2.0f / 3.0f;

    constexpr float wobbleStep = 0.002f;
    constexpr float wobbleDepth = 0.15f;
    constexpr float minimumBandGap = 0.1f;
    constexpr int scopeDecimation = 10;

    void resizeCleared (juce::Array<float>& array, int size)
    {
        array.clearQuick();
        array.insertMultiple (0, 0.0f, size);
    }

    void resizeCleared (juce::Array<std::complex<float>>& array, int size)
    {
        array.clearQuick();
        array.insertMultiple (0, {}, size);
    }
}

//==============================================================================
StereoizerProcessor::StereoizerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    fft.loadDefaultPresetOnPrepare = false;

    params.add (new MidiParam ("Mix", &mixParam));

    auto* width = params.add (new MidiParam ("Width", juce::NormalisableRange<float> (0.0f, 1.0f)));
    width->setDefaultValue (0.5f, true);
    width->setPlainValue (0.5f);

    auto* minFreq = params.add (new MidiParam ("Min Freq", spectrumRange()));
    minFreq->setUnits ("Hz");
    minFreq->setDefaultValue (spectrumRange().convertTo0to1 (200.0f), true);
    minFreq->setPlainValue (20.0f);

    auto* maxFreq = params.add (new MidiParam ("Max Freq", spectrumRange()));
    maxFreq->setUnits ("Hz");
    maxFreq->setDefaultValue (spectrumRange().convertTo0to1 (8000.0f), true);
    maxFreq->setPlainValue (20000.0f);

    juce::Random random;   // seeded randomly: every instance decorrelates differently

    for (auto& phase : randomPhases)
        phase = random.nextFloat() * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::pi;
}

StereoizerProcessor::~StereoizerProcessor() = default;

//==============================================================================
void StereoizerProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    fft.prepareToPlay (newSampleRate, maximumBlockSize);
    fft.setFFTSize (juce::jmax (minFFTSize, FFTProcessor::nextPowerOfTwo (maximumBlockSize)));

    fftSize = fft.getFFTSize();
    hopSize = fftSize / 4;
    hopCounter = 0;
    framesProcessed = 0;
    scopePhase = 0;

    monoBuffer.setSize (1, juce::jmax (1, maximumBlockSize));
    resizeCleared (inputFrame, fftSize);
    resizeCleared (windowedFrame, fftSize);
    resizeCleared (spectrum, fftSize);
    resizeCleared (leftSpectrum, fftSize);
    resizeCleared (rightSpectrum, fftSize);

    synthesisWindow = fft.getWindow();
    juce::FloatVectorOperations::multiply (synthesisWindow.getRawDataPointer(), overlapGain, fftSize);

    resynthesised.setSize (2, fftSize);
    overlapAccumulator.setSize (2, fftSize);
    outputHop.setSize (2, hopSize);
    overlapAccumulator.clear();
    outputHop.clear();

    setLatencySamples (fftSize);
}

//==============================================================================
void StereoizerProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    if (enabledParam.getPlainValue() == 0.0f || fftSize == 0 || n == 0 || buffer.getNumChannels() == 0)
        return;

    const auto width = params[widthIndex]->getPlainValue();
    const auto stereo = buffer.getNumChannels() > 1;
    auto* mono = monoBuffer.getWritePointer (0);

    for (int chunkStart = 0; chunkStart < n; chunkStart += monoBuffer.getNumSamples())
    {
        const auto chunk = juce::jmin (monoBuffer.getNumSamples(), n - chunkStart);

        if (stereo)
        {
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
            const auto k = juce::jmin (chunk - i, hopSize - hopCounter);
            const auto at = chunkStart + i;

            juce::FloatVectorOperations::copy (inputFrame.getRawDataPointer() + fftSize - hopSize + hopCounter, mono + i, k);

            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
                buffer.copyFrom (c, at, outputHop, c, hopCounter, k);

            hopCounter += k;
            i += k;

            if (hopCounter == hopSize)
            {
                processFrame (width);
                hopCounter = 0;
            }
        }
    }

    feedScopes (buffer);
}

void StereoizerProcessor::processFrame (float width) noexcept
{
    const auto n = fftSize;
    auto* input = inputFrame.getRawDataPointer();

    juce::FloatVectorOperations::multiply (windowedFrame.getRawDataPointer(), input, fft.getWindow().getRawDataPointer(), n);
    fft.performForwardFFT (windowedFrame.getRawDataPointer(), spectrum, false);

    // The input history slides by one hop; its last hop fills again from the next samples.
    std::memmove (input, input + hopSize, sizeof (float) * (size_t) (n - hopSize));

    const auto minFreq = params[minFreqIndex]->getPlainValue();
    const auto maxFreq = params[maxFreqIndex]->getPlainValue();
    const auto binWidth = sampleRate / (double) n;

    auto* x = spectrum.getRawDataPointer();
    auto* left = leftSpectrum.getRawDataPointer();
    auto* right = rightSpectrum.getRawDataPointer();

    left[0] = right[0] = x[0];
    left[n / 2] = right[n / 2] = {};

    for (int i = 1; i < n / 2; ++i)
    {
        left[i] = x[i];
        left[n - i] = std::conj (x[i]);

        const auto frequency = (double) i * binWidth;
        auto r = x[i];

        if (width != 0.0f && frequency >= (double) minFreq && frequency <= (double) maxFreq)
        {
            const auto random = i < numRandomPhases ? randomPhases[(size_t) i] : 0.0f;
            const auto offset = random * width + std::sin ((float) i * 0.02f + wobblePhase) * (width * wobbleDepth);
            r *= std::polar (1.0f, offset);
        }

        right[i] = r;
        right[n - i] = std::conj (r);
    }

    wobblePhase += wobbleStep;

    for (int c = 0; c < 2; ++c)
    {
        auto* frame = resynthesised.getWritePointer (c);
        fft.performInverseFFT (frame, c == 0 ? leftSpectrum : rightSpectrum);
        juce::FloatVectorOperations::multiply (frame, synthesisWindow.getRawDataPointer(), n);

        auto* accumulator = overlapAccumulator.getWritePointer (c);
        juce::FloatVectorOperations::add (accumulator, frame, n);

        // The oldest hop is complete: it plays during the next hop.
        juce::FloatVectorOperations::copy (outputHop.getWritePointer (c), accumulator, hopSize);
        std::memmove (accumulator, accumulator + hopSize, sizeof (float) * (size_t) (n - hopSize));
        juce::FloatVectorOperations::clear (accumulator + n - hopSize, hopSize);
    }

    ++framesProcessed;
}

void StereoizerProcessor::feedScopes (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto right = juce::jmin (1, buffer.getNumChannels() - 1);

    for (int i = scopePhase; i < n; i += scopeDecimation)
    {
        scopeQueues[0]->pushValue (buffer.getSample (0, i));
        scopeQueues[1]->pushValue (buffer.getSample (right, i));
    }

    scopePhase = ((scopePhase - n) % scopeDecimation + scopeDecimation) % scopeDecimation;
}

//==============================================================================
void StereoizerProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // The band stays at least a tenth of the (mel-scaled) range wide.
    if (parameterIndex == minFreqIndex)
    {
        auto* maxFreq = params[maxFreqIndex];

        if (newValue > maxFreq->getValue() - minimumBandGap)
            maxFreq->setNormalisedValue (juce::jmin (newValue + minimumBandGap, 1.0f), true, 0.0f);
    }
    else if (parameterIndex == maxFreqIndex)
    {
        auto* minFreq = params[minFreqIndex];

        if (newValue < minFreq->getValue() + minimumBandGap)
            minFreq->setNormalisedValue (juce::jmax (newValue - minimumBandGap, 0.0f), true, 0.0f);
    }
}
