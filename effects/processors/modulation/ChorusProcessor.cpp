/*
 * Hands a ChorusDelay its settings and an LFO wave for each block. The constructor builds the
 * parameter list partly from the LFO's own parameters, and the depth is used twice: by the LFO as
 * its amplitude and by the delay as a percentage. prepareToProcess must run before the first
 * block, because it prepares both parts for the block size that processInternal relies on.
 */
#include "effects/processors/modulation/ChorusProcessor.h"

#include "framework/state/MySharedData.h"

ChorusProcessor::ChorusProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    setUpLfo (lfo);

    // The order of these additions must match ParameterIndex, because processInternal looks its
    // settings up in params by those indices.
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));

    auto* delayMs = params.add (new MidiParam ("Delay", { 10.0f, 40.0f }));
    delayMs->setUnits ("ms");
    delayMs->setDefaultValue (0.5f, true);
    // Halfway through 10..40 ms is 25 ms. With the depth at 50 %, the tap then centres on 12.5 ms
    // and moves between 6.25 and 18.75 ms.
    delayMs->setNormalisedValue (0.5f, false, 0.0f);

    params.add (lfo.share (EmbeddedLFO::ampIndex, "Amp", "Depth"));

    auto* stereo = params.add (new MidiParam ("Stereo", { 0.0f, 1.0f }));
    stereo->setNumSteps (1);
    stereo->setDefaultValue (0.0f, true);
    stereo->setPlainValue (0.0f);
}

ChorusProcessor::~ChorusProcessor() = default;

void ChorusProcessor::setUpLfo (EmbeddedLFO& lfoToSetUp)
{
    lfoToSetUp.setRateRanges ({ 0.1f, 10.0f }, { 0.125f, 2.0f }, 0.5f, 5, true);
    // Set after the ranges, which make measures the active unit: 0.25 is then one beat in 4/4, or
    // 2 Hz at 120 BPM.
    lfoToSetUp.freq->setPlainValue (0.25f);
    lfoToSetUp.amp->setDefaultValue (0.5f, true);
    lfoToSetUp.amp->setPlainValue (50.0f);
}

void ChorusProcessor::loadSettings (EmbeddedLFO& lfoToLoad, juce::ValueTree tree)
{
    lfoToLoad.loadState (tree);

    // Must follow loadState, so that the percent range stands whatever the state held; the LFO
    // divides this value by 100.
    auto& depth = *lfoToLoad.amp;
    depth.setUnits ("%");
    depth.setValueRange (0.0f, 100.0f);
    depth.setRange (0.0f, 100.0f);
}

//==============================================================================
void ChorusProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, newSampleRate, maximumBlockSize);
    lfo.setWaveMode (1);
    chorus.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    displayRingLength.store (chorus.getDelay().getRingLength(), std::memory_order_relaxed);
    lfo.prepare (newSampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void ChorusProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Returning here skips the LFO too, so its phase stands still and a transport start in the
    // meantime is noticed only in the first enabled block.
    if (enabledParam.getPlainValue() == 0.0f)
        return;

    const auto n = juce::jmin (buffer.getNumSamples(), chorus.getMaximumBlockSize());

    chorus.setDelayMs (params[delayIndex]->getPlainValue());
    chorus.setDepthPercent (params[depthIndex]->getPlainValue());
    chorus.setStereo (params[stereoIndex]->getPlainValue() != 0.0f);

    const auto* wave = lfo.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
    chorus.process (buffer, wave);
    displayDelay.store ((float) chorus.getDelay().getLastDelay (0), std::memory_order_relaxed);
}

//==============================================================================
void ChorusProcessor::loadExtraState (juce::ValueTree tree)
{
    loadSettings (lfo, tree);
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
