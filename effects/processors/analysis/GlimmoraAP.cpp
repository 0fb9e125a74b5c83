/*
 * Feeds a spectrum tap with a copy of each block while a separate history thread reads the ring
 * that the tap fills. Prepare stops that thread, prepares the tap and the copy, and only then
 * starts it again. Until the shared data knows a sample rate, blocks pass without being analysed.
 */
#include "effects/processors/analysis/GlimmoraAP.h"

#include "framework/processor/ProcessorPanels.h"

#include "framework/state/MySharedData.h"

GlimmoraAP::GlimmoraAP()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    analyser.setFFTSize (4000);
    analyser.setHistoryEnabled (true);
}

GlimmoraAP::~GlimmoraAP()
{
    // The thread reads the analyser, so it has to end before the members start to be destroyed.
    spectrumHistory.stop();
}

void GlimmoraAP::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // The tap's prepare may re-allocate the ring the history thread reads.
    spectrumHistory.stop();

    analyser.prepareToPlay (sampleRate, maximumBlockSize);
    analysisBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    analysisMidi.ensureSize (256);

    spectrumHistory.start();
}

void GlimmoraAP::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    // The embedded tap gets the same play head, so both follow one transport.
    analyser.setPlayHead (newPlayHead);
}

void GlimmoraAP::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (sharedData->getSampleRate() <= 0.0)
        return;

    // The tap runs its whole frame on a copy, so the audio leaves exactly as it came.
    const auto n = juce::jmin (buffer.getNumSamples(), analysisBuffer.getNumSamples());
    const auto channels = juce::jmin (buffer.getNumChannels(), analysisBuffer.getNumChannels());

    if (n == 0 || channels == 0)
        return;

    for (int c = 0; c < channels; ++c)
        analysisBuffer.copyFrom (c, 0, buffer, c, 0, n);

    // Refers to the first n samples of the copy without allocating, so the tap sees the real block
    // length, not the prepared one.
    analysisView.setDataToReferTo (analysisBuffer.getArrayOfWritePointers(), channels, n);
    analysisMidi.clear();
    analyser.processBlock (analysisView, analysisMidi);
}

juce::Component* GlimmoraAP::createProcessorUI()
{
    return createAnalyserPanel (*this);
}
