#include "framework/processor/AudioNode.h"

#include "core/dsp/RenderCaches.h"

#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    constexpr int meterQueueSize = 256;
    constexpr int muteColourId = 10028, soloColourId = 10029;

    float dbToGain (float dB) noexcept
    {
        return dB > -100.0f ? (float) std::pow (10.0, (double) dB * 0.05) : 0.0f;
    }

    /** Takes a colour of the installed look-and-feel by its id, when it has one. */
    void takeStyleColour (MidiParam& p, int colourId)
    {
        auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();

        if (lf.isColourSpecified (colourId))
            p.getValueObject()->setColour (lf.findColour (colourId), true);
    }

    /** Works out each processed channel's static gain (computeChannelGain's) and tells whether the
        slew of every one of them has reached it.
    */
    bool staticGainsSettled (std::array<float, 2>& gains, const std::array<float, 2>& slew, float volumeGain,
                             float panPosition, bool muted, int numChannels) noexcept
    {
        auto settled = true;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto gain = muted ? 0.0f : volumeGain * AudioNode::panFactor (c, panPosition);
            gains[(size_t) c] = gain;
            settled = settled && slew[(size_t) c] == gain;
        }

        return settled;
    }

    /** MidiParam::getPlainValue, read where the strip reads it every block. */
    float plainValueOf (const MidiParam& p) noexcept
    {
        const auto* vo = p.getValueObject();
        return vo != nullptr ? vo->getPlainValue() : 0.0f;
    }

    /** The proportion (0..1) of a pan value in its value object's scale range: the conversion
        behind AudioNode::panProportion's kept result, out of line so that the look at the kept
        result stays small enough to inline into the strip's every block.
    */
    [[gnu::noinline]] float stripPanProportionOf (const ParameterValueObject& vo, float value) noexcept
    {
        const auto ranges = vo.readRanges();
        const auto& r = ranges->active().scaleRange;
        const auto snapped = r.start <= r.end ? r.snapToLegalValue (value) : value;
        return juce::jlimit (0.0f, 1.0f, r.convertTo0to1 (snapped));
    }

    void makeToggle (MidiParam& p)
    {
        p.setNumSteps (0);
        p.setDefaultValue (0.0f, true);
        p.setPlainValue (0.0f);
    }
}

//==============================================================================
AudioNode::AudioNode (const juce::String& nameToUse)
    : volume ("Volume", juce::NormalisableRange<float> (-80.0f, 6.0f)),
      pan ("Pan", juce::NormalisableRange<float> (-100.0f, 100.0f)),
      mute ("Mute", juce::NormalisableRange<float> (0.0f, 1.0f)),
      solo ("Solo", juce::NormalisableRange<float> (0.0f, 1.0f)),
      sharedData (MySharedData::getInstance()),
      name (nameToUse),
      curve (new float[(size_t) curveLength])
{
    MySharedData::installLookAndFeel();

    volume.setUnits ("dB");
    volume.setSkewForCentre (-12.0);
    volume.setDefaultValue (0.0f, false);
    volume.setPlainValue (0.0f);
    volume.getValueObject()->sampleModEnabled = true;

    pan.setUnits ("%");
    pan.setDefaultValue (0.5f, true);
    pan.setPlainValue (0.0f);

    makeToggle (mute);
    takeStyleColour (mute, muteColourId);

    solo.setParamName ("S", false);
    makeToggle (solo);
    takeStyleColour (solo, soloColourId);

    for (auto& d : detectors)
        d.reserve (1024);
}

AudioNode::~AudioNode() = default;

//==============================================================================
void AudioNode::prepare (double processingRate)
{
    setQueueInterval (juce::jmax (1, juce::roundToInt (processingRate * 0.002)));

    // The window follows the shared processing rate, which another master may set: make room for
    // both so that process never grows the rings.
    const auto window = juce::jmax ((int) (processingRate / 10.0), (int) (sharedData->getSampleRate() / 10.0));

    for (auto& d : detectors)
        d.reserve (window);

    volume.getValueObject()->prepareModulationBuffers();
    detectorRate = 0.0;     // the windows follow the rate again at the next block that meters
}

// Flattened: a voice's strip is asked every block, and at rest the whole call is the look in
// restsAtUnity and panProportion, which then cost no frames of their own.
[[gnu::flatten]] void AudioNode::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto rate = sharedData->getSampleRate();

    if (rate <= 0.0)
        return;

    // The level windows follow the rate only once something reads them: clearing them costs a
    // pass over every ring, which a voice's strip would otherwise pay at its first block after
    // each preparation. Nothing is pushed into them before either.
    if (rate != detectorRate && metersActive.load (std::memory_order_relaxed))
    {
        detectorRate = rate;

        for (auto& d : detectors)
            d.setLength (juce::jmin ((int) (rate / 10.0), d.getCapacity()));
    }

    const auto numSamples = buffer.getNumSamples();

    // At rest the samples stay as they are, and so does whether the buffer counts as cleared.
    if (numSamples <= curveLength && restsAtUnity (buffer, numSamples))
        return;

    for (int start = 0; start < numSamples; start += curveLength)
        processPiece (buffer, start, juce::jmin (curveLength, numSamples - start), rate);
}

void AudioNode::processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, double rate) noexcept
{
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto meters = metersActive.load (std::memory_order_relaxed);

    // The knobs are read once for both channels.
    const auto panPosition = panProportion();
    const auto muted = plainValueOf (mute) != 0.0f;

    if (const auto dB = plainValueOf (volume); dB != volumeDb)
    {
        volumeDb = dB;
        volumeGain = dbToGain (dB);
    }

    // Settled on unmodulated gains (a voice's strip at rest, every block), both channels' curves
    // are constant: one look for the strip instead of one per channel.
    const auto* vo = volume.getValueObject();
    const auto modulated = ! muted && vo->modOutputValid && vo->modOutput != nullptr
                            && start + numSamples <= vo->modCapacity;
    const auto settled = ! modulated && staticGainsSettled (staticGain, slewState, volumeGain, panPosition, muted, numChannels);

    // Settled at unity with nothing to show (a voice's strip at rest): the samples stay as they
    // are, and so does whether the buffer counts as cleared (a cleared one holds zeros, which
    // a gain of 1 leaves zeros).
    if (settled && ! meters && staticGain[0] == 1.0f && (numChannels < 2 || staticGain[1] == 1.0f)
         && liveQueues[0].load (std::memory_order_acquire) == nullptr
         && liveQueues[1].load (std::memory_order_acquire) == nullptr)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c, start);

        if (settled)
        {
            if (const auto constant = staticGain[(size_t) c]; constant != 1.0f)
                juce::FloatVectorOperations::multiply (data, constant, numSamples);
        }
        else if (const auto constant = computeChannelGain (c, panPosition, muted, numSamples, start, rate); constant < 0.0f)
        {
            juce::FloatVectorOperations::multiply (data, curve.get(), numSamples);
        }
        else if (constant != 1.0f)
        {
            juce::FloatVectorOperations::multiply (data, constant, numSamples);
        }

        if (meters)
            detectors[(size_t) c].pushBlock (data, numSamples);

        feedQueue (c, data, numSamples);
    }
}

bool AudioNode::restsAtUnity (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A stereo strip settled at unity with nothing to show (a voice's strip at rest, every
    // block): what processPiece finds there, looked at in one pass without its general work, and
    // its state left as processPiece leaves it. A short-cut: the caches off take the whole piece.
    if (! RenderCaches::areEnabled() || buffer.getNumChannels() < 2 || metersActive.load (std::memory_order_relaxed)
         || volumeGain != 1.0f || slewState[0] != 1.0f || slewState[1] != 1.0f
         || liveQueues[0].load (std::memory_order_acquire) != nullptr
         || liveQueues[1].load (std::memory_order_acquire) != nullptr)
        return false;

    const auto* vo = volume.getValueObject();
    const auto* muteObject = mute.getValueObject();

    if (vo == nullptr || muteObject == nullptr || muteObject->getPlainValue() != 0.0f || vo->getPlainValue() != volumeDb)
        return false;

    if (vo->modOutputValid && vo->modOutput != nullptr && numSamples <= vo->modCapacity)
        return false;

    if (panProportion() != 0.5f)
        return false;

    staticGain = { 1.0f, 1.0f };
    return true;
}

float AudioNode::panProportion() noexcept
{
    // A held pan in an unchanged range set needs no conversion, and the set is not read. The
    // counts are read first: a replaced value object (the strip's pan may share another's) and an
    // edit's new set move them only once they are in place.
    const auto replacements = MidiParam::getValueObjectReplacements();
    const auto* vo = pan.getValueObject();

    if (vo == nullptr)
        return 0.0f;

    const auto generation = vo->getRangesGeneration();
    const auto plain = vo->getPlainValue();

    if (! RenderCaches::areEnabled())
        lastPan.forget();

    return lastPan.get ({ plain, generation, replacements }, [vo] (const auto& key)
    {
        return stripPanProportionOf (*vo, std::get<0> (key));
    });
}

float AudioNode::computeChannelGain (int channel, float panPosition, bool muted, int numSamples, int modOffset, double rate) noexcept
{
    const auto panGain = panFactor (channel, panPosition);
    const auto gain = muted ? 0.0f : volumeGain * panGain;
    staticGain[(size_t) channel] = gain;

    // Per-sample volume modulation replaces the static volume for this block.
    const auto* vo = volume.getValueObject();
    const auto modulated = ! muted && vo->modOutputValid && vo->modOutput != nullptr
                            && modOffset + numSamples <= vo->modCapacity;

    auto last = slewState[(size_t) channel];

    // Settled on an unmodulated gain: the curve is constant and needs no buffer.
    if (! modulated && last == gain)
        return gain;

    auto* g = curve.get();

    if (modulated)
    {
        const auto* m = vo->modOutput.get() + modOffset;

        for (int i = 0; i < numSamples; ++i)
            g[i] = panGain * dbToGain (m[i]);
    }
    else
    {
        juce::FloatVectorOperations::fill (g, gain, numSamples);
    }

    // Slew limit: a full 0 to 1 change takes 20 ms.
    const auto maxStep = (float) (1.0 / (0.02 * rate));

    for (int i = 0; i < numSamples; ++i)
    {
        last = juce::jlimit (last - maxStep, last + maxStep, g[i]);
        g[i] = last;
    }

    slewState[(size_t) channel] = last;
    return -1.0f;
}

void AudioNode::feedQueue (int channel, const float* data, int numSamples) noexcept
{
    auto* queue = liveQueues[(size_t) channel].load (std::memory_order_acquire);

    if (queue == nullptr)
        return;

    const auto interval = queueInterval.load (std::memory_order_relaxed);

    // One counter for both channels, so the two queues take interleaved decimation phases.
    for (int i = 0; i < numSamples; ++i)
    {
        if (++queueCounter >= interval)
        {
            queueCounter = 0;
            queue->pushValue (data[i]);
        }
    }
}

float AudioNode::panFactor (int channel, float p) noexcept
{
    if (channel == 0)
        return p <= 0.5f ? 1.0f : 2.0f * (1.0f - p);

    return p >= 0.5f ? 1.0f : 2.0f * p;
}

//==============================================================================
void AudioNode::processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out)
{
    if (in.isEmpty())
        return;

    for (auto* p : { &volume, &pan, &mute, &solo })
        p->processMidiMessage (in, out, {}, -1.0f);
}

void AudioNode::loadState (juce::ValueTree tree)
{
    for (auto* p : { &volume, &pan, &mute, &solo })
        p->loadState (tree);
}

void AudioNode::saveState (juce::ValueTree tree)
{
    for (auto* p : { &volume, &pan, &mute, &solo })
        p->saveState (tree);
}

//==============================================================================
float AudioNode::getRms (int channel)
{
    metersActive.store (true, std::memory_order_relaxed);

    if (channel == -1)
        return 0.5f * (detectors[0].getRms() + detectors[1].getRms());

    return juce::isPositiveAndBelow (channel, 2) ? detectors[(size_t) channel].getRms() : 0.0f;
}

float AudioNode::getPeak (int channel)
{
    metersActive.store (true, std::memory_order_relaxed);

    if (channel == -1)
        return 0.5f * (detectors[0].getPeak() + detectors[1].getPeak());

    return juce::isPositiveAndBelow (channel, 2) ? detectors[(size_t) channel].getPeak() : 0.0f;
}

LockFreeQueue::Ptr AudioNode::getMeterQueue (int channel)
{
    if (! juce::isPositiveAndBelow (channel, 2))
        return {};

    auto& q = queues[(size_t) channel];

    if (q == nullptr)
    {
        q = new LockFreeQueue();
        q->setSize (meterQueueSize);
        liveQueues[(size_t) channel].store (q.get(), std::memory_order_release);
    }

    return q;
}
