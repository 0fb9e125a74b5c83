/*
 * Builds the flanger's parameters, then for each block hands their current values and a newly run
 * LFO wave to the comb, which works on the host's buffer in place. prepareToProcess has to run
 * first, since it gives the comb and the LFO their sample rate and sets the block length
 * processInternal keeps to. The LFO start, the feedback parameter and the state loading sit in
 * static helpers, so that the ring modulator's flanger section gets the same setup.
 */
#include "effects/processors/modulation/FlangerProcessor.h"

#include "framework/state/MySharedData.h"

#include <cmath>

//==============================================================================
FlangerProcessor::FlangerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    setUpLfo (lfo);

    // Parameters are added in the order of ParameterIndex, because processInternal and
    // loadExtraState look them up in params by that index.
    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setPlainValue (100.0f);

    auto* depth = params.add (new MidiParam ("Amp", { 0.1f, maxDepthMs }));
    depth->setParamName ("Depth", true);
    depth->setUnits ("ms");
    depth->setDefaultValue (5.0f, false);
    depth->setPlainValue (5.0f);

    params.add (makeFeedback());

    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));
    params.add (lfo.share (EmbeddedLFO::warpIndex, "Warp", "Warp"));
    params.add (lfo.share (EmbeddedLFO::toneIndex, "Tone"));
    params.add (lfo.share (EmbeddedLFO::toneDepthIndex, "Tone Depth"));

    auto* spread = params.add (new MidiParam ("Spread", { 0.0f, 200.0f }));
    spread->setUnits ("%");
    // The default is a proportion, 0.5 of 0..200 and so 100 %, while a new flanger starts wider,
    // at 150 %.
    spread->setDefaultValue (0.5f, true);
    spread->setPlainValue (150.0f);
}

FlangerProcessor::~FlangerProcessor() = default;

void FlangerProcessor::setUpLfo (EmbeddedLFO& lfoToSetUp)
{
    lfoToSetUp.setRateRanges ({ 0.1f, 10.0f }, { 0.015625f, 4.0f }, 0.25f, 5, false);
    lfoToSetUp.freq->setDefaultValue (0.17f, false);
    lfoToSetUp.freq->setNormalisedValue (0.1f, false, 0.0f);
    lfoToSetUp.setFullAmplitude();
}

MidiParam* FlangerProcessor::makeFeedback()
{
    auto* feedback = new MidiParam ("Feedback", { 0.0f, 50.0f });
    feedback->setUnits ("%");
    feedback->setDefaultValue (5.0f, false);
    feedback->setPlainValue (5.0f);
    return feedback;
}

void FlangerProcessor::loadSettings (EmbeddedLFO& lfoToLoad, MidiParam& feedback, juce::ValueTree tree)
{
    // Full amplitude is set after the load, so that an amplitude held in the state does not
    // replace it.
    lfoToLoad.loadState (tree);
    lfoToLoad.setFullAmplitude();

    feedback.setValueRange (0.0f, 50.0f);
    feedback.setRange (0.0f, 50.0f);
}

//==============================================================================
void FlangerProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, newSampleRate, maximumBlockSize);
    comb.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    lfo.prepare (newSampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void FlangerProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Samples past the block length the comb was prepared for are left as they came in.
    const auto n = juce::jmin (buffer.getNumSamples(), comb.getMaximumBlockSize());

    if (n <= 0 || buffer.getNumChannels() <= 0)
        return;

    comb.setDepthMs (params[depthIndex]->getPlainValue());
    comb.setFeedbackPercent (params[feedbackIndex]->getPlainValue());
    comb.setSpreadPercent (params[spreadIndex]->getPlainValue());

    const auto* wave = lfo.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
    // Wraps the first n samples of the host's channels without copying, so the comb's output lands
    // directly in buffer.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    comb.process (block, wave);
}

//==============================================================================
void FlangerProcessor::loadExtraState (juce::ValueTree tree)
{
    loadSettings (lfo, *params[feedbackIndex], tree);
}

void FlangerProcessor::saveExtraState (juce::ValueTree tree)
{
    lfo.saveState (tree);
}
