#include "effects/processors/reverb/ReverbProcessor.h"

#include "core/dsp/CircularRampCopy.h"

#include <cmath>

namespace
{
    /** A knob of 0..100 % shown as "%", starting and resetting to its middle. */
    MidiParam* makePercentParam (const juce::String& name)
    {
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (0.0f, 100.0f));
        p->setUnits ("%");
        p->setNormalisedValue (0.5f, false, 0.0f);
        p->setDefaultValue (0.5f, true);
        return p;
    }

    /** A knob's plain value as a share of its 0..100 range, kept within 0..1. */
    float shareOf (const MidiParam& p) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, p.getPlainValue() / 100.0f);
    }
}

//==============================================================================
ReverbProcessor::ReverbProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    // The filter is built: later processors on this thread are not our children.
    popCurrentProcessor();

    processorTypeId = typeId;
    alwaysMix = true;

    createParameters();
    createFilterShares();
    attachLFO (true);
    addParamGroup (firstFilterIndex + 1, lfoPhaseIndex, "Filter");

    filter.loadDefaultPresetOnPrepare = false;
    filter.alwaysMix = true;

    // The core starts with what the knobs show, at the rate it runs at until prepared.
    reverb.setSampleRate (44100.0);
    applyToCore (makeCoreParameters());
    pendingParameters.tryWrite (reverbParameters);

    registerParameters();
}

ReverbProcessor::~ReverbProcessor() = default;

//==============================================================================
void ReverbProcessor::createParameters()
{
    const auto mixName = mixParam.getName (100);
    params.add (new MidiParam (mixName.isNotEmpty() ? mixName : juce::String ("invalid"), &mixParam));
    mixParam.setSkewForCentre (20.0);
    mixParam.setDefaultValue (0.5f, true);

    auto* preDelay = params.add (new MidiParam ("PreDelay", juce::NormalisableRange<float> (0.0f, maxPreDelayMs)));
    preDelay->setUnits ("ms");
    preDelay->setSkewForCentre (15.0);
    preDelay->setDefaultValue (50.0f, false);
    preDelay->setPlainValue (50.0f);

    params.add (makePercentParam ("Size"));
    params.add (makePercentParam ("Damping"));
    params.add (makePercentParam ("Width"));

    auto* freeze = params.add (new MidiParam ("Freeze", juce::NormalisableRange<float> (0.0f, 1.0f)));
    freeze->setNormalisedValue (0.0f, false, 0.0f);
    freeze->setDefaultValue (0.0f, true);
}

void ReverbProcessor::createFilterShares()
{
    for (auto* inner : filter.params)
    {
        const auto name = inner->getName (100);
        auto* p = params.add (new MidiParam ("Filter " + name, inner));
        p->setParamName (name, false);
    }

    params[filterFreqIndex]->setParamName ("Freq", false);
    params[filterResIndex]->setParamName ("Q", false);
}

void ReverbProcessor::attachLFO (bool addSecondLink)
{
    auto* wave = dynamic_cast<WaveGenMod*> (getModForParam (AutoMod::lfoType, params[filterFreqIndex]).get());

    if (wave == nullptr)
        return;

    wave->fixed = true;

    if (wave == lfo.get())
        return;

    lfo = wave;
    MidiParam* const controls[] = { wave->freq, wave->amp, wave->skew, wave->phase };

    for (int k = 0; k < 4; ++k)
        params[lfoFreqIndex + k]->shareValueWith (controls[k], false);

    params[lfoFreqIndex]->setParamName ("LFO F", false);
    params[lfoAmpIndex]->setParamName ("LFO %", false);

    if (! addSecondLink)
        return;

    // A new reverb's LFO rests: no rate, no amount, an unskewed wave.
    struct Start { int index; float value; };

    for (const auto& s : { Start { lfoFreqIndex, 0.0f }, Start { lfoAmpIndex, 0.0f }, Start { lfoSkewIndex, 0.5f } })
    {
        params[s.index]->setDefaultValue (s.value, true);
        params[s.index]->setValue (s.value);
    }

    wave->addLink (params[filterFreqIndex], 0.5f);
}

//==============================================================================
juce::Reverb::Parameters ReverbProcessor::makeCoreParameters() const noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = shareOf (*params[sizeIndex]);
    p.damping = shareOf (*params[dampingIndex]);
    p.width = shareOf (*params[widthIndex]);
    p.freezeMode = juce::jlimit (0.0f, 1.0f, params[freezeIndex]->getPlainValue());
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    return p;
}

void ReverbProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex >= sizeIndex && parameterIndex <= freezeIndex)
        publishCoreParameters();
}

void ReverbProcessor::publishCoreParameters() noexcept
{
    // Every operation is a sequentially consistent read-modify-write or load: a request is either
    // taken by a storing thread (which then reads the knobs after the requester wrote them) or
    // still raised when the last storing thread lets go, so no change is left behind.
    copyRequested.exchange (true);

    while (copyRequested.load() && ! storingCopy.exchange (true))
    {
        if (copyRequested.exchange (false))
        {
            pendingParameters.tryWrite (makeCoreParameters());
            storedCopies.fetch_add (1);
        }

        storingCopy.store (false);
    }
}

void ReverbProcessor::takePendingCoreParameters() noexcept
{
    const auto stored = storedCopies.load (std::memory_order_acquire);

    if (stored == takenCopies)
        return;

    // A copy being stored right now is taken at the next block.
    if (const auto copy = pendingParameters.tryRead())
    {
        applyToCore (*copy);
        takenCopies = stored;
    }
}

void ReverbProcessor::applyToCore (const juce::Reverb::Parameters& parameters) noexcept
{
    reverbParameters = parameters;
    reverb.setParameters (reverbParameters);
}

//==============================================================================
void ReverbProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const auto maxDelay = (int) std::ceil (sampleRate * maxPreDelayMs / 1000.0);
    const auto ringLength = juce::jmax (maxDelay + 1, (int) (sampleRate * preDelayRingSeconds));

    // A piece never overwrites ring samples it has still to read.
    capacity = juce::jlimit (1, ringLength - maxDelay, maximumBlockSize);

    if (preDelayRing.getNumSamples() != ringLength)
        preDelayRing.setSize (2, ringLength);

    if (wetBuffer.getNumSamples() != capacity)
        wetBuffer.setSize (2, capacity);

    preDelayRing.clear();
    wetBuffer.clear();
    preDelayWritePos = 0;
    filterMidi.ensureSize (256);

    filter.prepareToPlay (sampleRate, capacity);

    // Tuned for this rate, the core starts at the knobs' values without gliding to them.
    takenCopies = storedCopies.load (std::memory_order_acquire);
    applyToCore (makeCoreParameters());
    reverb.setSampleRate (sampleRate);
}

int ReverbProcessor::getPreDelaySamples() const noexcept
{
    const auto ms = juce::jlimit (0.0, (double) maxPreDelayMs, (double) params[preDelayIndex]->getPlainValue());

    // Rounding noise a hair above a whole sample does not make it one sample longer.
    return (int) std::ceil (sampleRate * ms / 1000.0 - 1.0e-3);
}

void ReverbProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels == 0 || capacity == 0)
        return;

    takePendingCoreParameters();
    const auto delay = getPreDelaySamples();

    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const auto n = juce::jmin (capacity, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, n);

        // A one-channel block feeds the same signal to both sides of the core.
        for (int c = 0; c < 2; ++c)
            wet.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

        reverb.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), n);

        filterMidi.clear();
        filter.processBlock (wet, filterMidi);

        delayWet (wet, delay);

        // A block marked cleared takes the wet signal in place of adding to it.
        for (int c = 0; c < channels; ++c)
            buffer.addFrom (c, start, wet, c, 0, n, wetLevel);
    }
}

void ReverbProcessor::delayWet (juce::AudioBuffer<float>& wet, int delaySamples) noexcept
{
    const auto length = preDelayRing.getNumSamples();
    writeCircularWithRamp (preDelayRing, preDelayWritePos, wet, 1.0f, 1.0f);

    const auto readPos = ((preDelayWritePos - delaySamples) % length + length) % length;
    readCircularWithRamp (wet, preDelayRing, readPos, 1.0f, 1.0f);

    preDelayWritePos = (preDelayWritePos + wet.getNumSamples()) % length;
}

//==============================================================================
void ReverbProcessor::loadExtraState (juce::ValueTree tree)
{
    filter.loadStateWithFade (tree);
    attachLFO (false);

    // Restored values equal to the present ones announce nothing: the core takes them anyway.
    publishCoreParameters();
    sendChangeMessage();
}

void ReverbProcessor::saveExtraState (juce::ValueTree tree)
{
    filter.addStateTo (tree);
}
