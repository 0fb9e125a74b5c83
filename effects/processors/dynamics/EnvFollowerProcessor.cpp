/*
 * Turns the loudness of the incoming audio into an envelope, leaving the audio itself untouched.
 * For each block processInternal averages the channel RMS levels, converts the result to dB and
 * lets followLevel start or release the ADSR envelope around the threshold. The envelope is then
 * advanced by the block length, and its value goes to currentValue and, with the level, to the
 * queues. prepareToProcess must come first, as it gives the envelope its sample rate.
 */
#include "effects/processors/dynamics/EnvFollowerProcessor.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ProcessorPanels.h"

#include <cmath>

//==============================================================================
EnvFollowerProcessor::EnvFollowerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    // Made by the factory as type 1; the processor itself reports no type of its own.
    processorTypeId = -1;
    enabledParam.setPlainValue (0.0f);

    params.add (new MidiParam ("Mode", juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f)))->setUnits ({});

    auto* threshold = params.add (new MidiParam ("Threshold", juce::NormalisableRange<float> (-100.0f, -6.0f)));
    threshold->setUnits ("dB");
    // Skewed before the value is set, since a later skew would move it. -40 dB then sits
    // mid-control instead of -53.
    threshold->setSkewForCentre (-40.0);
    threshold->setPlainValue (-40.0f);

    struct Mirror { const char* name; const char* label; };

    // These wrap the envelope's own parameters. The first text must be the name the envelope
    // knows, the second is only the label.
    for (const auto& mirror : { Mirror { "Attack", "A" }, Mirror { "Decay", "D" }, Mirror { "Sustain", "S" },
                                Mirror { "Release", "R" }, Mirror { "Attack Slope", "A Slope" },
                                Mirror { "Release Slope", "R Slope" } })
    {
        auto* p = params.add (new MidiParam (mirror.name, envelope->getParam (mirror.name)));
        p->setParamName (mirror.label, false);
    }

    envelope->hasDecay = true;
    envelope->sendChangeMessage();

    registerParameters();
}

EnvFollowerProcessor::~EnvFollowerProcessor() = default;

//==============================================================================
void EnvFollowerProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    envelope->setSampleRate ((int) sampleRate);
    currentRate = sampleRate;
}

float EnvFollowerProcessor::levelDb (float meanRms) noexcept
{
    // Silence skips the logarithm. A level of 0.01 gives -40 dB, the starting threshold.
    return meanRms > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (meanRms)) : silenceDb;
}

void EnvFollowerProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto stereo = buffer.getNumChannels() >= 2;

    if (buffer.getNumChannels() == 0 || n == 0)
        return;

    inputRms[0] = buffer.getRMSLevel (0, 0, n);
    previousValue[0] = currentValue[0];

    if (stereo)
    {
        inputRms[1] = buffer.getRMSLevel (1, 0, n);
        previousValue[1] = currentValue[1];
    }

    // Averaged as linear levels before conversion: 0.02 and 0 give 0.01, or -40 dB.
    const auto level = levelDb (0.5f * inputRms[0] + 0.5f * inputRms[1]);
    // Runs before the advance, so a crossing takes effect within the same block.
    followLevel (level);

    envelope->updateStageTimes();
    const auto v = envelope->advance (n);
    currentValue[0] = currentValue[1] = v;

    levelQueue->pushValue (level);
    envelopeQueue->pushValue (v);
}

void EnvFollowerProcessor::followLevel (float levelInDb) noexcept
{
    const auto threshold = params[thresholdIndex]->getPlainValue();
    const auto* state = envelope->getCurrentState();
    // No current state counts as idle, so a loud block can still start the envelope.
    const auto stage = state != nullptr ? state->stage : (int) ADSRMod::idle;
    const auto releasing = stage == ADSRMod::releaseStage;

    // Starts from idle or again during a release, but not in the other stages. At a threshold of
    // -40, a level of -35 starts it, -45 releases it and exactly -40 changes nothing. The last
    // test below keeps a quiet signal from restarting the release on every block.
    if (levelInDb > threshold && (stage == ADSRMod::idle || releasing))
        envelope->noteOn (true);
    else if (levelInDb < threshold && envelope->isActive() && ! releasing)
        envelope->noteOff (true);
}

//==============================================================================
void EnvFollowerProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // The panel refreshes on a change message; the audio thread (host automation) posts none; the
    // panel's controls follow their parameters by themselves.
    if (currentRate > 0.0 && MessageThread::isCurrent())
        sendChangeMessage();
}

juce::Component* EnvFollowerProcessor::createProcessorUI()
{
    return createEnvelopeFollowerPanel (*this);
}
