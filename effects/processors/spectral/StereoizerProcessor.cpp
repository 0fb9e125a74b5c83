/*
 * Runs each block through a StereoWidener set from the width and band parameters, then sends every
 * tenth output sample to the display queues. Preparation has to come first: while the widener has
 * no transform size, blocks are left as they are. Apart from the audio path, the change listener
 * moves the opposite band edge when an edit brings the two too close together. The scope phase
 * carries the one-in-ten grid from one block into the next.
 */
#include "effects/processors/spectral/StereoizerProcessor.h"

#include "framework/parameters/SharedValueRanges.h"
#include "framework/parameters/StoredValueScope.h"

namespace StereoizerProcessorConstants
{
    constexpr float minimumBandGap = 0.1f;
    constexpr int scopeDecimation = 10;
}

//==============================================================================
StereoizerProcessor::StereoizerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // The order of these additions must match ParameterIndex, since params is read by those
    // indices.
    params.add (new MidiParam ("Mix", &mixParam));

    params.add (makeWidth());
    params.add (makeMinFreq());
    params.add (makeMaxFreq());
}

StereoizerProcessor::~StereoizerProcessor() = default;

MidiParam* StereoizerProcessor::makeWidth()
{
    auto* width = new MidiParam ("Width", juce::NormalisableRange<float> (0.0f, 1.0f));
    width->setDefaultValue (0.5f, true);
    width->setPlainValue (0.5f);
    return width;
}

MidiParam* StereoizerProcessor::makeMinFreq()
{
    auto* minFreq = new MidiParam ("Min Freq", spectrumRange());
    minFreq->setUnits ("Hz");
    // The default is passed as a share of the range and the current value in Hz, so the two need
    // different conversions. They also differ: a new parameter stands at 20 Hz, while its default
    // is 200 Hz.
    minFreq->setDefaultValue (spectrumRange().convertTo0to1 (200.0f), true);
    minFreq->setPlainValue (20.0f);
    return minFreq;
}

MidiParam* StereoizerProcessor::makeMaxFreq()
{
    auto* maxFreq = new MidiParam ("Max Freq", spectrumRange());
    maxFreq->setUnits ("Hz");
    maxFreq->setDefaultValue (spectrumRange().convertTo0to1 (8000.0f), true);
    maxFreq->setPlainValue (20000.0f);
    return maxFreq;
}

//==============================================================================
void StereoizerProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    widener.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    scopePhase = 0;
    setLatencySamples (widener.getLatencySamples());
}

//==============================================================================
void StereoizerProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Disabled or empty blocks leave before the scopes too, so feedScopes can rely on at least one
    // channel.
    if (enabledParam.getPlainValue() == 0.0f || widener.getFFTSize() == 0 || buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    widener.setWidth (params[widthIndex]->getPlainValue());
    widener.setBand (params[minFreqIndex]->getPlainValue(), params[maxFreqIndex]->getPlainValue());
    widener.process (buffer);
    feedScopes (buffer);
}

void StereoizerProcessor::feedScopes (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    // A mono buffer gives index 0 here, so both queues get the same channel.
    const auto right = juce::jmin (1, buffer.getNumChannels() - 1);
    constexpr auto decimation = StereoizerProcessorConstants::scopeDecimation;

    for (int i = scopePhase; i < n; i += decimation)
    {
        scopeQueues[0]->pushValue (buffer.getSample (0, i));
        scopeQueues[1]->pushValue (buffer.getSample (right, i));
    }

    // Moves the next sampling point into the coming block's terms. From phase 0, a block of 64
    // takes samples 0 to 60; the next point, 70, is sample 6 of the next block: -64 % 10 is -4,
    // and adding 10 makes it 6. The addition is needed because the remainder of a negative number
    // is not positive in C++.
    scopePhase = ((scopePhase - n) % decimation + decimation) % decimation;
}

//==============================================================================
void StereoizerProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // The band an edit makes stays at least a tenth of the (mel-scaled) range wide. A stored band
    // comes back as it was saved, however narrow (host automation of a value this effect shares
    // sets one without telling it): the widener plays any band, so a reloaded project plays the
    // band the saved one played, and saves it again as it was.
    if (StoredValueScope::isApplyingStoredValue())
        return;

    if (parameterIndex == minFreqIndex)
    {
        auto* maxFreq = params[maxFreqIndex];

        // Both edges are compared as normalised values. With the maximum at 0.65, a minimum moved
        // to 0.6 exceeds 0.55 and pushes the maximum to 0.7; the target is capped at 1.
        if (newValue > maxFreq->getValue() - StereoizerProcessorConstants::minimumBandGap)
            maxFreq->setNormalisedValue (juce::jmin (newValue + StereoizerProcessorConstants::minimumBandGap, 1.0f), true, 0.0f);
    }
    else if (parameterIndex == maxFreqIndex)
    {
        auto* minFreq = params[minFreqIndex];

        if (newValue < minFreq->getValue() + StereoizerProcessorConstants::minimumBandGap)
            minFreq->setNormalisedValue (juce::jmax (newValue - StereoizerProcessorConstants::minimumBandGap, 0.0f), true, 0.0f);
    }
}
