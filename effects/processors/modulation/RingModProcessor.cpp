#include "effects/processors/modulation/RingModProcessor.h"

#include <array>
#include <cmath>

namespace
{
    const juce::Identifier flangerChild ("flanger"), chorusChild ("chorus");

    /** A section's own child of the state, or the state itself for older states that kept one
        LFO child for both sections.
    */
    juce::ValueTree sectionState (juce::ValueTree tree, const juce::Identifier& name)
    {
        const auto child = tree.getChildWithName (name);
        return child.isValid() ? child : tree;
    }
}

//==============================================================================
RingModProcessor::RingModProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // The carrier: a sine from 1/256 bar (audio rates) to two bars.
    auto* rate = carrier.processor.freq;
    juce::NormalisableRange<float> measures (0.00390625f, 2.0f);
    measures.skew = (float) (std::log (0.5) / std::log ((0.25 - measures.start) / (measures.end - measures.start)));
    rate->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    rate->setQIndex (3);
    carrier.processor.refreshUnits();
    carrier.processor.toneDepth->setNormalisedValue (0.0f, false, 0.0f);

    params.add (new MidiParam ({}, &enabledParam));
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (carrier.share (WaveGenProcessor::freqIndex, "Freq", "Freq"));
    params.add (carrier.share (WaveGenProcessor::warpIndex, "Warp", "Skew"));
    params.add (carrier.share (WaveGenProcessor::phaseIndex, "Phase", "Phase"));
    params.add (carrier.share (WaveGenProcessor::toneIndex, "Tone", "Tear"));
    params.add (carrier.share (WaveGenProcessor::toneDepthIndex, "Tone Depth", "Tone"));

    params.add (shareAs ("Flanger Enable", &flanger.enabledParam));
    params.add (shareAs ("Flanger Mix", flanger.params[FlangerProcessor::mixIndex]));
    params.add (shareAs ("Flanger F", flanger.params[FlangerProcessor::freqIndex]))->setQIndex (3);
    flanger.lfo.processor.refreshUnits();     // the flanger's rate now counts in measures
    params.add (shareAs ("Flanger Feedback", flanger.params[FlangerProcessor::feedbackIndex]));

    params.add (shareAs ("Chorus Enable", &chorus.enabledParam));
    params.add (shareAs ("Chorus Mix", chorus.params[ChorusProcessor::mixIndex]));
    params.add (shareAs ("Chorus F", chorus.params[ChorusProcessor::freqIndex]));
    params.add (shareAs ("Chorus Depth", chorus.params[ChorusProcessor::depthIndex]));

    params.add (shareAs ("Stereo Enable", &stereoizer.enabledParam));
    params.add (shareAs ("Stereo Mix", stereoizer.params[StereoizerProcessor::mixIndex]));
    params.add (shareAs ("Stereo Width", stereoizer.params[StereoizerProcessor::widthIndex]));
    params.add (shareAs ("Stereo Min", stereoizer.params[StereoizerProcessor::minFreqIndex]));
    params.add (shareAs ("Stereo Max", stereoizer.params[StereoizerProcessor::maxFreqIndex]));

    flanger.params[FlangerProcessor::mixIndex]->setNormalisedValue (1.0f, false, 0.0f);
    flanger.params[FlangerProcessor::feedbackIndex]->setNormalisedValue (0.2f, false, 0.0f);
    flanger.params[FlangerProcessor::depthIndex]->setNormalisedValue (0.03f, false, 0.0f);
    flanger.params[FlangerProcessor::spreadIndex]->setPlainValue (1.0f);
    flanger.inEffectSlot = true;

    stereoizer.params[StereoizerProcessor::mixIndex]->setNormalisedValue (1.0f, false, 0.0f);
    stereoizer.params[StereoizerProcessor::widthIndex]->setNormalisedValue (0.5f, false, 0.0f);

    chorus.params[ChorusProcessor::stereoIndex]->setPlainValue (1.0f);
    chorus.params[ChorusProcessor::depthIndex]->setNormalisedValue (0.66f, false, 0.0f);

    // Each section applies its own "Mix" once, in its own frame.
    for (InternalPlugin* section : { (InternalPlugin*) &flanger, (InternalPlugin*) &chorus, (InternalPlugin*) &stereoizer })
    {
        section->loadDefaultPresetOnPrepare = false;
        section->alwaysMix = true;
        section->enabledParam.setPlainValue (0.0f);
    }
}

RingModProcessor::~RingModProcessor() = default;

MidiParam* RingModProcessor::shareAs (const juce::String& name, MidiParam* source, const juce::String& shownAs)
{
    auto* p = new MidiParam (name, source);
    p->setParamName (shownAs.isNotEmpty() ? shownAs : name, true);
    return p;
}

//==============================================================================
bool RingModProcessor::isLoading()
{
    return InternalPlugin::isLoading() || carrier.processor.isLoading() || carrier.processor.stateLoadPending.load()
        || flanger.isLoading()
        || chorus.isLoading() || stereoizer.isLoading();
}

void RingModProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    stereoizer.prepareToPlay (sampleRate, maximumBlockSize);
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    workBuffer.clear();
    carrier.prepare (sampleRate, maximumBlockSize);
    flanger.prepareToPlay (sampleRate, maximumBlockSize);
    chorus.prepareToPlay (sampleRate, maximumBlockSize);
}

void RingModProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples(), carrier.getBlockSize());

    if (channels == 0 || n <= 0)
        return;

    carrier.run (n);

    std::array<float*, 2> work { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    juce::AudioBuffer<float> view (work.data(), channels, n);

    for (int c = 0; c < channels; ++c)
    {
        juce::FloatVectorOperations::multiply (work[(size_t) c], buffer.getReadPointer (c), carrier.getChannel (c), n);
        juce::FloatVectorOperations::multiply (work[(size_t) c], 2.0f, n);
    }

    if (flanger.enabledParam.getPlainValue() != 0.0f)     runSection (flanger, view, sectionMidi);
    if (chorus.enabledParam.getPlainValue() != 0.0f)      runSection (chorus, view, sectionMidi);
    if (stereoizer.enabledParam.getPlainValue() != 0.0f)  runSection (stereoizer, view, sectionMidi);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, view, c, 0, n);
}

void RingModProcessor::runSection (InternalPlugin& section, juce::AudioBuffer<float>& work, juce::MidiBuffer& midi)
{
    midi.clear();
    section.processBlock (work, midi);
}

//==============================================================================
void RingModProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    carrier.setPlayHead (newPlayHead);
    stereoizer.setPlayHead (newPlayHead);
    flanger.setPlayHead (newPlayHead);
    chorus.setPlayHead (newPlayHead);
}

void RingModProcessor::loadExtraState (juce::ValueTree tree)
{
    carrier.processor.loadStateWithFade (tree);
    carrier.processor.generator->setStereo (false);

    flanger.loadExtraState (sectionState (tree, flangerChild));
    chorus.loadExtraState (sectionState (tree, chorusChild));
    stereoizer.loadExtraState (tree);

    for (auto index : { (int) flangerFreqIndex, (int) chorusFreqIndex })
    {
        const auto& range = params[index]->getCurrentRange();
        params[index]->setRange (range.start, range.end);
    }

    sendChangeMessage();
}

void RingModProcessor::saveExtraState (juce::ValueTree tree)
{
    carrier.processor.addStateTo (tree);
    flanger.saveExtraState (tree.getOrCreateChildWithName (flangerChild, nullptr));
    chorus.saveExtraState (tree.getOrCreateChildWithName (chorusChild, nullptr));
    stereoizer.saveExtraState (tree);
}

//==============================================================================
juce::AudioProcessorEditor* RingModProcessor::createEditor()
{
    seedEditorColourScheme (juce::Colour (0xff7fffd4).withBrightness (0.1f).withSaturation (0.1f));
    return InternalPlugin::createEditor();
}
