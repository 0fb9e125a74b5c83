#include "effects/processors/modulation/RingModProcessor.h"

#include "framework/state/MySharedData.h"

#include <array>
#include <cmath>

namespace
{
    const juce::Identifier flangerChild ("flanger"), chorusChild ("chorus"), carrierChild ("LFO"), enabledChild ("intPlugEnabled"),
                           waveChild ("WaveGenProcessor");

    /** A section's own child of the state, or the state itself for older states that kept one
        LFO child for both sections.
    */
    juce::ValueTree sectionState (juce::ValueTree tree, const juce::Identifier& name)
    {
        const auto child = tree.getChildWithName (name);
        return child.isValid() ? child : tree;
    }

    /** A parameter's state as a processor saves it, for the default carrier frame below. */
    juce::ValueTree parameterState (const char* name, double min, double max, const char* units, double value)
    {
        juce::ValueTree p (name);
        p.setProperty ("UnQ_Prop_CurrentRange_min", min, nullptr);
        p.setProperty ("UnQ_Prop_CurrentRange_max", max, nullptr);
        p.setProperty ("UnQ_Prop_MaxRange_min", min, nullptr);
        p.setProperty ("UnQ_Prop_MaxRange_max", max, nullptr);
        p.setProperty ("units", juce::String (units), nullptr);
        p.setProperty ("QIndex", 0, nullptr);
        p.setProperty ("pitch_QIndex", 1, nullptr);
        p.setProperty ("value", value, nullptr);
        p.appendChild (juce::ValueTree ("Automator"), nullptr);
        return p;
    }

    /** What a carrier state holds besides the LFO's parameters and wave, as a new carrier writes
        it: the enable switch, the in and out strips and the empty modulation of the processor the
        carrier used to run in.
    */
    juce::ValueTree defaultCarrierFrame()
    {
        juce::ValueTree frame (carrierChild);
        frame.setProperty ("numOfMods", 1, nullptr);
        frame.setProperty ("numOfMetaMods", 0, nullptr);
        frame.setProperty ("numOfMidiMods", 0, nullptr);
        frame.appendChild (parameterState ("intPlugEnabled", 0.0, 1.0, "", 1.0), nullptr);

        for (const auto* name : { "inNode", "outNode" })
        {
            juce::ValueTree node (name);
            node.appendChild (parameterState ("Volume", -80.0, 6.0, "dB", 0.0), nullptr);
            node.appendChild (parameterState ("Pan", -100.0, 100.0, "%", 0.0), nullptr);
            node.appendChild (parameterState ("Mute", 0.0, 1.0, "", 0.0), nullptr);
            node.appendChild (parameterState ("Solo", 0.0, 1.0, "", 0.0), nullptr);
            frame.appendChild (node, nullptr);
        }

        juce::ValueTree mod ("mod0");
        mod.setProperty ("modType", 0, nullptr);
        frame.appendChild (mod, nullptr);
        return frame;
    }
}

//==============================================================================
RingModProcessor::RingModProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      carrierFrame (defaultCarrierFrame())
{
    processorTypeId = typeId;

    // The carrier: a sine from 1/256 bar (audio rates) to two bars.
    auto* rate = carrier.freq;
    juce::NormalisableRange<float> measures (0.00390625f, 2.0f);
    measures.skew = (float) (std::log (0.5) / std::log ((0.25 - measures.start) / (measures.end - measures.start)));
    rate->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    rate->setQIndex (3);
    carrier.refreshUnits();
    carrier.toneDepth->setNormalisedValue (0.0f, false, 0.0f);

    params.add (new MidiParam ({}, &enabledParam));
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (carrier.share (EmbeddedLFO::freqIndex, "Freq", "Freq"));
    params.add (carrier.share (EmbeddedLFO::warpIndex, "Warp", "Skew"));
    params.add (carrier.share (EmbeddedLFO::phaseIndex, "Phase", "Phase"));
    params.add (carrier.share (EmbeddedLFO::toneIndex, "Tone", "Tear"));
    params.add (carrier.share (EmbeddedLFO::toneDepthIndex, "Tone Depth", "Tone"));

    params.add (shareAs ("Flanger Enable", &flanger.enabledParam));
    params.add (shareAs ("Flanger Mix", flanger.params[FlangerProcessor::mixIndex]));
    auto* flangerRate = params.add (shareAs ("Flanger F", flanger.params[FlangerProcessor::freqIndex]));
    flangerRate->setQIndex (3);
    flanger.lfo.refreshUnits();     // the flanger's rate now counts in measures

    // A quantised rate sits on its grid from the start, as it does once a saved state is loaded
    // again: otherwise an untouched section plays another rate after a project is reopened.
    flangerRate->setPlainValue (flangerRate->getValueObject()->quantise (flangerRate->getPlainValue()));
    flangerRate->setDefaultValue (flangerRate->getValue(), true);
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
    return InternalPlugin::isLoading() || flanger.isLoading() || chorus.isLoading() || stereoizer.isLoading();
}

void RingModProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    stereoizer.prepareToPlay (sampleRate, maximumBlockSize);
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    workBuffer.clear();
    carrier.prepare (sampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
    flanger.prepareToPlay (sampleRate, maximumBlockSize);
    chorus.prepareToPlay (sampleRate, maximumBlockSize);
}

void RingModProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples(), carrier.getBlockSize());

    if (channels == 0 || n <= 0)
        return;

    carrier.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));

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
    stereoizer.setPlayHead (newPlayHead);
    flanger.setPlayHead (newPlayHead);
    chorus.setPlayHead (newPlayHead);
}

void RingModProcessor::loadExtraState (juce::ValueTree tree)
{
    loadCarrierState (tree);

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
    saveCarrierState (tree);
    flanger.saveExtraState (tree.getOrCreateChildWithName (flangerChild, nullptr));
    chorus.saveExtraState (tree.getOrCreateChildWithName (chorusChild, nullptr));
    stereoizer.saveExtraState (tree);
}

//==============================================================================
void RingModProcessor::loadCarrierState (juce::ValueTree tree)
{
    const auto state = tree.getChildWithName (carrierChild);

    if (! state.isValid())
        return;

    for (auto* p : carrier.params)
    {
        p->loadValue (state);
        p->loadState (state);
    }

    carrier.loadState (state);
    carrier.generator->setStereo (false);

    // The rest is kept as it came, to be saved again unchanged.
    auto frame = state.createCopy();

    for (int i = frame.getNumChildren(); --i >= 0;)
        if (isCarrierOwnChild (frame.getChild (i).getType()))
            frame.removeChild (i, nullptr);

    const juce::ScopedLock sl (carrierFrameLock);
    carrierFrame = frame;
}

void RingModProcessor::saveCarrierState (juce::ValueTree tree)
{
    juce::ValueTree frame;

    {
        const juce::ScopedLock sl (carrierFrameLock);
        frame = carrierFrame.createCopy();
    }

    // The layout of the processor the carrier used to be: its enable switch, its parameters, its
    // strips and modulation, then its wave.
    juce::ValueTree state (carrierChild);
    state.copyPropertiesFrom (frame, nullptr);

    if (const auto enabled = frame.getChildWithName (enabledChild); enabled.isValid())
        state.appendChild (enabled.createCopy(), nullptr);

    for (auto* p : carrier.params)
        p->saveState (state);

    for (const auto& child : frame)
        if (! child.hasType (enabledChild))
            state.appendChild (child.createCopy(), nullptr);

    carrier.saveState (state);

    auto target = tree.getOrCreateChildWithName (carrierChild, nullptr);
    target.copyPropertiesAndChildrenFrom (state, nullptr);
}

bool RingModProcessor::isCarrierOwnChild (const juce::Identifier& type) const
{
    if (type == waveChild)
        return true;

    for (auto* p : carrier.params)
        if (type == p->getChildName())
            return true;

    return false;
}

//==============================================================================
juce::AudioProcessorEditor* RingModProcessor::createEditor()
{
    seedEditorColourScheme (juce::Colour (0xff7fffd4).withBrightness (0.1f).withSaturation (0.1f));
    return InternalPlugin::createEditor();
}
