/*
 * Filters a copy of each block through the graphic EQ, shapes and low-passes that copy as two
 * switches ask, and writes the result over the host's samples. The constructor lays the parameters
 * out in the order of the header's enum, several of them mirrors that share a value object with
 * the embedded EQ, so moving a band here moves it in graphicEQ. prepareToProcess has to run first:
 * it sizes the work buffer that processChunk borrows, and until then processInternal returns at
 * once.
 */
#include "effects/processors/distortion/BrascaProcessor.h"

#include "framework/processor/ProcessorPanels.h"

#include "core/dsp/BlockChunks.h"
#include "effects/processors/common/EmbeddedState.h"

#include <cmath>

namespace
{
    using C = CompressorProcessor;

    MidiParam* makeSwitch (const juce::String& name, const juce::String& learnName, juce::Colour colour)
    {
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f));
        p->setNumSteps (0);
        p->setParamName (learnName, false);
        p->getValueObject()->setColour (colour, true);
        return p;
    }

    /** A parameter sharing the source's value object under the source's name. */
    MidiParam* mirror (MidiParam* source)
    {
        return new MidiParam (source->getName (100), source);
    }
}

//==============================================================================
BrascaProcessor::BrascaProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    enabledParam.setPlainValue (0.0f);

    // The order of these add calls must match ParameterIndex, because processChunk looks its
    // switches up by index. Band b ends up at firstBandIndex + b, so the 31 bands fill indices 5
    // to 35.
    params.add (new MidiParam ("intPlugEnabled", &enabledParam));
    params.add (new MidiParam ("Mix", &mixParam))->setDefaultValue (1.0f, true);
    params.add (makeSwitch ("Use Limiter", "Limit", juce::Colour (0xff008080).withBrightness (0.5f)));
    params.add (mirror (graphicEQ.params[GraphicEQProcessor::qIndex]));

    auto* filter = params.add (makeSwitch ("Filter Mix", "Filter", juce::Colour (0xff800080).withBrightness (0.3f)));
    filter->setDefaultValue (1.0f, true);
    filter->setNormalisedValue (1.0f, true, 0.0f);

    for (int b = 0; b < numBands; ++b)
        params.add (mirror (graphicEQ.params[GraphicEQProcessor::firstBandIndex + b]));

    graphicEQ.loadDefaultPresetOnPrepare = false;
    compressor.loadDefaultPresetOnPrepare = false;
    compressor.params[C::autoReleaseIndex]->setPlainValue (1.0f);
    compressor.params[C::attackIndex]->setPlainValue (0.25f);
    compressor.params[C::softClipIndex]->setPlainValue (1.0f);
    compressor.params[C::autoMakeupIndex]->setPlainValue (1.0f);

    registerParameters();
}

BrascaProcessor::~BrascaProcessor() = default;

//==============================================================================
void BrascaProcessor::saturate (float* samples, int count) noexcept
{
    const auto scale = 1.0f / std::tanh (1.0f);

    for (int i = 0; i < count; ++i)
        samples[i] = std::tanh (samples[i]) * scale;
}

void BrascaProcessor::softClip (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // The cubic peaks at +-1 and turns back beyond it: without the limit an input of 2 would
        // give 1.5 * (2 - 8 / 3) = -1, a flipped sign.
        const auto x = juce::jlimit (-1.0f, 1.0f, samples[i]);
        samples[i] = 1.5f * (x - x * x * x / 3.0f);
    }
}

//==============================================================================
void BrascaProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    maxBlock = juce::jmax (1, maximumBlockSize);
    workBuffer.setSize (2, maxBlock, true, true, true);

    compressor.prepareToPlay (sampleRate, maxBlock);
    graphicEQ.prepareToPlay (sampleRate, maxBlock);

    // Below 16 kHz of sample rate the corner moves down with it, where the filter stays stable.
    const auto corner = juce::jmin (lowPassHz, 0.45 * sampleRate);

    for (auto& f : lowPassFilters)
    {
        // The corner has to stay below half the sample rate. At 44100 Hz it is 8000 Hz, at 11025
        // Hz it is about 4961 Hz.
        f.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, corner));
        f.reset();
    }
}

//==============================================================================
void BrascaProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Returning here leaves the buffer as it came, so a disabled processor passes its input on. A
    // maxBlock of 0 means that prepare has not run yet.
    if (enabledParam.getPlainValue() == 0.0f || maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    forEachChunk (buffer, maxBlock, [&] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, midi); });
}

void BrascaProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto limiterOn = params[useLimiterIndex]->getNormalisedValue() != 0.0f;
    const auto filterOn = params[filterMixIndex]->getNormalisedValue() != 0.0f;

    // A view on workBuffer's memory with this chunk's channel count and length, so the EQ sees
    // exactly n samples and no sample memory is allocated.
    juce::AudioBuffer<float> work (workBuffer.getArrayOfWritePointers(), channels, 0, n);

    for (int c = 0; c < channels; ++c)
        work.copyFrom (c, 0, buffer, c, 0, n);

    graphicEQ.processBlock (work, midi);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = work.getWritePointer (c);

        if (limiterOn)
        {
            // The order matters: saturate can reach 1 / tanh (1), about 1.313, and softClip then
            // brings the peak back to 1. A sample of 0.5 becomes about 0.607 and then about 0.80,
            // while a sample of 2 passes 1 in the first stage and leaves the second at exactly 1.
            saturate (x, n);
            softClip (x, n);
        }

        if (filterOn)
            lowPassFilters[(size_t) c].processSamples (x, n);

        buffer.copyFrom (c, 0, work, c, 0, n);
    }
}

//==============================================================================
void BrascaProcessor::loadExtraState (juce::ValueTree tree)
{
    loadEmbeddedStates (tree, { &compressor, &graphicEQ });
}

void BrascaProcessor::saveExtraState (juce::ValueTree tree)
{
    compressor.addStateTo (tree);
    graphicEQ.addStateTo (tree);
}

juce::Component* BrascaProcessor::createProcessorUI()
{
    return createBrascaPanel (*this);
}
