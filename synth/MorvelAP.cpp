#include "synth/MorvelAP.h"

MorvelAP::MorvelAP()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
}

bool MorvelAP::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (layouts.getMainInputChannelSet().isDisabled()
            || layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo());
}

void MorvelAP::prepareToPlay (double, int)
{
}

void MorvelAP::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Output channels without a matching input carry silence.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void MorvelAP::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void MorvelAP::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto restored = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (restored.isValid() && restored.hasType (state.getType()))
        state = restored;
}
