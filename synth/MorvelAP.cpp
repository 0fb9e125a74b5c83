#include "synth/MorvelAP.h"

#include "framework/chain/EffectsHost.h"

MorvelAP::MorvelAP()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // The host sees the frame's own controls through views that share their values.
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (new MidiParam ("Enabled", &enabledParam));
}

bool MorvelAP::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (layouts.getMainInputChannelSet().isDisabled()
            || layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo());
}

juce::Component* MorvelAP::createProcessorUI()
{
    auto* panel = new juce::Component ("Morvel");
    panel->setSize (500, 200);
    return panel;
}

void MorvelAP::saveExtraState (juce::ValueTree tree)
{
    if (auto* host = getEffectsHost())
        host->saveState (tree);
}

void MorvelAP::loadExtraState (juce::ValueTree tree)
{
    if (auto* host = getEffectsHost())
        host->restoreState (tree);
}
