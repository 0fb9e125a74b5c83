#include "effects/processors/modulation/FlangerProcessor.h"

#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    /** The Catmull-Rom cubic through x0 .. x3 at t (0..1) between x1 and x2. */
    inline float catmullRom (float xm1, float x0, float x1, float x2, float t) noexcept
    {
        const auto c1 = 0.5f * (x1 - xm1);
        const auto c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const auto c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    }
}

//==============================================================================
FlangerProcessor::FlangerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    delayRing.clear();

    lfo.setRateRanges ({ 0.1f, 10.0f }, { 0.015625f, 4.0f }, 0.25f, 5, false);
    lfo.freq->setDefaultValue (0.17f, false);
    lfo.freq->setNormalisedValue (0.1f, false, 0.0f);

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setPlainValue (100.0f);

    auto* depth = params.add (new MidiParam ("Amp", { 0.1f, maxDepthMs }));
    depth->setParamName ("Depth", true);
    depth->setUnits ("ms");
    depth->setDefaultValue (5.0f, false);
    depth->setPlainValue (5.0f);

    auto* feedback = params.add (new MidiParam ("Feedback", { 0.0f, 50.0f }));
    feedback->setUnits ("%");
    feedback->setDefaultValue (5.0f, false);
    feedback->setPlainValue (5.0f);

    params.add (lfo.share (EmbeddedLFO::freqIndex, "Freq"));
    params.add (lfo.share (EmbeddedLFO::warpIndex, "Warp", "Warp"));
    params.add (lfo.share (EmbeddedLFO::toneIndex, "Tone"));
    params.add (lfo.share (EmbeddedLFO::toneDepthIndex, "Tone Depth"));

    auto* spread = params.add (new MidiParam ("Spread", { 0.0f, 200.0f }));
    spread->setUnits ("%");
    spread->setDefaultValue (0.5f, true);
    spread->setPlainValue (150.0f);

    lfo.setFullAmplitude();
}

FlangerProcessor::~FlangerProcessor() = default;

//==============================================================================
void FlangerProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    setPlayConfigDetails (2, 2, newSampleRate, maximumBlockSize);

    // The longest delay, plus the interpolation's two samples on either side.
    const auto longest = (int) std::ceil (newSampleRate * (baseDelayMs + maxDepthMs) / 1000.0);
    delayRing.setSize (2, longest + 4);
    delayRing.clear();
    workBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    workBuffer.clear();

    writePos = 0;
    lastDepth = 0.0f;
    lfo.prepare (newSampleRate, maximumBlockSize, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));
}

void FlangerProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels(), delayRing.getNumChannels());
    const auto length = delayRing.getNumSamples();
    const auto base = (float) (sampleRate * baseDelayMs / 1000.0);

    if (n <= 0 || channels <= 0 || length < 4)
        return;

    const auto feedback = juce::jlimit (0.0f, 0.99f, params[feedbackIndex]->getPlainValue() / 100.0f);
    const auto longestSweep = (float) length - 3.0f - base;
    const auto depth = juce::jlimit (0.0f, longestSweep, (float) (params[depthIndex]->getPlainValue() * sampleRate / 1000.0));
    const auto half = depth * 0.5f;
    const auto* wave = lfo.run (n, EmbeddedLFO::readTransport (getPlayHead(), sharedData->playHead));

    workBuffer.clear();

    for (int i = 0; i < n; ++i)
    {
        const auto ramp = lastDepth + (half - lastDepth) * (float) i / (float) n;
        const auto delay = base + ramp * (1.0f - wave[i]);

        auto r = std::fmod ((float) writePos - delay, (float) length);
        r = r < 0.0f ? r + (float) length : r;
        const auto k = (int) r;
        const auto t = r - (float) k;
        const auto at = [k, length] (int offset) { return (k + offset + length) % length; };

        for (int c = 0; c < channels; ++c)
        {
            const auto* ring = delayRing.getReadPointer (c);
            const auto y = catmullRom (ring[at (-1)], ring[at (0)], ring[at (1)], ring[at (2)], t);
            workBuffer.setSample (c, i, y);
            delayRing.setSample (c, writePos, y * feedback + buffer.getSample (c, i));
        }

        writePos = writePos + 1 == length ? 0 : writePos + 1;
    }

    lastDepth = half;

    if (channels == 2)
        applySpread (n);

    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGain (c, 0, n, 0.5f);
        buffer.addFrom (c, 0, workBuffer, c, 0, n, 0.5f);
    }
}

void FlangerProcessor::applySpread (int n) noexcept
{
    const auto s = params[spreadIndex]->getPlainValue() / 100.0f;

    if (s == 1.0f)
        return;

    auto* left = workBuffer.getWritePointer (0);
    auto* right = workBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        const auto side = (right[i] - left[i]) * 0.5f * s;
        left[i] = mid - side;
        right[i] = mid + side;
    }
}

//==============================================================================
void FlangerProcessor::loadExtraState (juce::ValueTree tree)
{
    lfo.loadState (tree);
    lfo.setFullAmplitude();

    auto* feedback = params[feedbackIndex];
    feedback->setValueRange (0.0f, 50.0f);
    feedback->setRange (0.0f, 50.0f);
}

void FlangerProcessor::saveExtraState (juce::ValueTree tree)
{
    lfo.saveState (tree);
}
