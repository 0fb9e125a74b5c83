#include "effects/processors/modulation/ChorusProcessor.h"

#include "framework/state/MySharedData.h"

ChorusProcessor::ChorusProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    lfo.setRateRanges ({ 0.1f, 10.0f }, { 0.125f, 2.0f }, 0.5f, 5, true);
    lfo.freq->setPlainValue (0.25f);

    params.add (new MidiParam ("Mix", &mixParam));
    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));

    auto* delayMs = params.add (new MidiParam ("Delay", { 10.0f, 40.0f }));
    delayMs->setUnits ("ms");
    delayMs->setDefaultValue (0.5f, true);
    delayMs->setNormalisedValue (0.5f, false, 0.0f);

    auto* depth = params.add (lfo.share (EmbeddedLFO::ampIndex, "Amp", "Depth"));
    depth->setDefaultValue (0.5f, true);
    depth->setPlainValue (50.0f);

    auto* stereo = params.add (new MidiParam ("Stereo", { 0.0f, 1.0f }));
    stereo->setNumSteps (1);
    stereo->setDefaultValue (0.0f, true);
    stereo->setPlainValue (0.0f);
}

ChorusProcessor::~ChorusProcessor() = default;

//==============================================================================
void ChorusProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    setPlayConfigDetails (2, 2, newSampleRate, maximumBlockSize);
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    workBuffer.clear();
    lfo.setWaveMode (1);
    delay.prepare ((int) newSampleRate, maximumBlockSize, true);
    displayRingLength.store (delay.getRingLength(), std::memory_order_relaxed);
    lfo.prepare (newSampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void ChorusProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getPlainValue() == 0.0f)
        return;

    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto delaySamples = (float) (params[delayIndex]->getPlainValue() * sampleRate / 1000.0);
    const auto depth = juce::jlimit (0.0f, 1.0f, params[depthIndex]->getPlainValue() / 100.0f) * delaySamples;
    const auto stereo = params[stereoIndex]->getPlainValue() != 0.0f;

    const auto* wave = lfo.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
    juce::AudioBuffer<float> wet (workBuffer.getArrayOfWritePointers(), channels, n);
    delay.process (buffer, wet, wave, depth, stereo);
    displayDelay.store ((float) delay.getLastDelay (0), std::memory_order_relaxed);

    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGain (c, 0, n, dryGain);
        buffer.addFrom (c, 0, wet, c, 0, n, wetGain);
    }
}

//==============================================================================
void ChorusProcessor::loadExtraState (juce::ValueTree tree)
{
    lfo.loadState (tree);

    auto* depth = params[depthIndex];
    depth->setUnits ("%");
    depth->setValueRange (0.0f, 100.0f);
    depth->setRange (0.0f, 100.0f);
}

void ChorusProcessor::saveExtraState (juce::ValueTree tree)
{
    lfo.saveState (tree);
}

//==============================================================================
juce::AudioProcessorEditor* ChorusProcessor::createEditor()
{
    seedEditorColourScheme (juce::Colour (0xffffff00).interpolatedWith (juce::Colour (0xffee82ee), 0.8f).withBrightness (0.1f));
    return InternalPlugin::createEditor();
}
