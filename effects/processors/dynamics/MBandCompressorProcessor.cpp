/*
 * Splits each chunk into three bands, compresses each band in place, blends it with its own
 * delayed dry signal and sums the results back into the host's buffer. Two rings per band hold the
 * history for these delays: one feeds the dry blend, the other lines the finished bands up. All
 * rings share one write position, which moves on only after the last band of a chunk. Parameter
 * changes reach the audio code by being read as smoother targets in each chunk; only a look-ahead
 * change needs extra work, since it can alter the reported latency.
 */
#include "effects/processors/dynamics/MBandCompressorProcessor.h"

#include "core/dsp/BlockChunks.h"
#include "core/dsp/CircularRampCopy.h"
#include "framework/processor/ProcessorPanels.h"

#include <cmath>
#include <tuple>

namespace
{
    using Compressor = CompressorProcessor;

    // At 48000 Hz a mix change is spread over 240 samples.
    constexpr double mixRampSeconds = 0.005;
    // Samples per run while the crossover glides: a chunk of 40 is split as 16, 16 and 8.
    constexpr int glideStep = 16;

    // Pairs a label suffix with the compressor parameter it mirrors. The constructor adds the rows
    // in array order, so a row's position must equal its BandControl value.
    struct Control
    {
        const char* name;
        int compressorIndex;
    };

    // In the order of MBandCompressorProcessor::BandControl.
    constexpr Control controls[] =
    {
        { "Threshold", Compressor::thresholdIndex }, { "Ratio", Compressor::ratioIndex }, { "Attack", Compressor::attackIndex },
        { "Release", Compressor::releaseIndex }, { "Lookahead", Compressor::lookaheadIndex }, { "Gain", Compressor::postGainIndex },
        { "Knee", Compressor::kneeIndex },
    };

    // Indexed by Band, so the order must stay low, mid, high.
    constexpr const char* bandNames[] = { "Lo", "Mid", "Hi" };

    // Keys in the saved state: renaming one makes loadExtraState miss the value and fall back to
    // the initial frequency.
    const juce::Identifier crossoverLoProperty { "crossoverLo" }, crossoverHiProperty { "crossoverHi" };

    // Builds a parameter on top of the band's own one. The audio code reads the band's parameter,
    // so no value has to be copied across.
    MidiParam* mirrorBandParam (const juce::String& name, MidiParam* source)
    {
        auto* p = new MidiParam (name, source);
        p->setParamName (name, false);
        return p;
    }
}

//==============================================================================
MBandCompressorProcessor::MBandCompressorProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    for (auto* band : { &hiBand, &midBand, &loBand })
        band->loadDefaultPresetOnPrepare = false;

    crossover.loadDefaultPresetOnPrepare = false;

    // The order of the additions defines the indices. The mixes take 0 to 2, as loMixIndex to
    // hiMixIndex expect.
    for (auto band : { low, mid, high })
        params.add (mirrorBandParam (juce::String (bandNames[band]) + " Mix", getBand (band).params[Compressor::mixIndex]));

    // Band outside, control inside, to agree with controlIndex: the mid band's gain is 3 + 1 * 7 +
    // 5 = 15, and the last index is 23.
    for (auto band : { low, mid, high })
        for (const auto& control : controls)
            params.add (mirrorBandParam (juce::String (bandNames[band]) + " " + control.name,
                                getBand (band).params[control.compressorIndex]));

    registerParameters();
}

MBandCompressorProcessor::~MBandCompressorProcessor() = default;

CompressorProcessor& MBandCompressorProcessor::getBand (Band band) noexcept
{
    // Any value other than low or mid gives the high band.
    return band == low ? loBand : (band == mid ? midBand : hiBand);
}

//==============================================================================
void MBandCompressorProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    // At least 1, because processInternal takes 0 to mean that prepare has not run.
    maxBlock = juce::jmax (1, maximumBlockSize);
    // Rounded up, so a fractional sample count at the longest look-ahead still fits the rings.
    maxLookahead = (int) std::ceil (sampleRate * Compressor::maxLookaheadMs / 1000.0);

    for (int b = 0; b < numBands; ++b)
    {
        bandBuffers[(size_t) b].setSize (2, maxBlock);
        // A read starts up to maxLookahead samples behind the block just written and is up to
        // maxBlock long, so the ring must hold both. With 512 and 480 it has 993 samples.
        dryRings[(size_t) b].setSize (2, maxBlock + maxLookahead + 1);
        alignRings[(size_t) b].setSize (2, maxBlock + maxLookahead + 1);

        for (auto* buffer : { &bandBuffers[(size_t) b], &dryRings[(size_t) b], &alignRings[(size_t) b] })
            buffer->clear();
    }

    delayed.setSize (2, maxBlock);
    ringPos = 0;

    for (auto* band : { &hiBand, &midBand, &loBand })
        band->prepareToPlay (sampleRate, maxBlock);

    crossover.prepareToPlay (sampleRate, maxBlock);

    splitter.prepare (sampleRate);
    // The ramps are multiplicative, so they need frequencies above zero. Setting current and
    // target together starts playback without a glide.
    freqLo.reset (sampleRate, MultiBandEQProcessor::rampSeconds);
    freqHi.reset (sampleRate, MultiBandEQProcessor::rampSeconds);
    freqLo.setCurrentAndTargetValue (crossover.params[MultiBandEQProcessor::freqLoIndex]->getPlainValue());
    freqHi.setCurrentAndTargetValue (crossover.params[MultiBandEQProcessor::freqHiIndex]->getPlainValue());
    // splitIntoBands updates the splitter only during a glide, so the starting frequencies have to
    // be set here.
    splitter.setFrequencies (freqLo.getCurrentValue(), freqHi.getCurrentValue());

    for (auto band : { low, mid, high })
    {
        mixes[(size_t) band].reset (sampleRate, mixRampSeconds);
        mixes[(size_t) band].setCurrentAndTargetValue (getBand (band).params[Compressor::mixIndex]->getPlainValue() / 100.0f);
    }

    // Comes after the bands are prepared, as it uses their look-ahead in samples.
    updateLatency();
}

//==============================================================================
void MBandCompressorProcessor::saveExtraState (juce::ValueTree tree)
{
    tree.setProperty (crossoverLoProperty, crossover.params[MultiBandEQProcessor::freqLoIndex]->getPlainValue(), nullptr);
    tree.setProperty (crossoverHiProperty, crossover.params[MultiBandEQProcessor::freqHiIndex]->getPlainValue(), nullptr);
}

void MBandCompressorProcessor::loadExtraState (juce::ValueTree tree)
{
    // A state without the frequencies (or with unusable ones) was saved with the crossover as
    // a new instance has it.
    using EQ = MultiBandEQProcessor;

    for (auto [index, property, initial] : { std::tuple { (int) EQ::freqLoIndex, crossoverLoProperty, EQ::initialFreqLo },
                                             std::tuple { (int) EQ::freqHiIndex, crossoverHiProperty, EQ::initialFreqHi } })
    {
        const auto stored = tree.getProperty (property);
        const auto hertz = stored.isVoid() ? initial : (float) (double) stored;
        // Only NaN and infinity are replaced here; a finite number goes to setPlainValue as
        // stored. The smoothers are left alone and glide there from the next chunk on.
        crossover.params[index]->setPlainValue (std::isfinite (hertz) ? hertz : initial);
    }
}

void MBandCompressorProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // Matches parameters 7, 14 and 21, the look-ahead of the three bands.
    for (auto band : { low, mid, high })
        if (parameterIndex == controlIndex (band, lookahead))
            updateLatency();
}

void MBandCompressorProcessor::updateLatency()
{
    auto longest = 0;

    for (auto band : { low, mid, high })
        longest = juce::jmax (longest, getBand (band).getLookaheadSamples());

    // Look-aheads of 0, 48 and 240 samples report 240. Moving the 48 to 96 leaves the maximum
    // alone, so nothing is sent.
    if (longest != getLatencySamples())
    {
        setLatencySamples (longest);
        sendChangeMessage();
    }
}

int MBandCompressorProcessor::bandLookahead (int band) noexcept
{
    // The limit keeps the delays within what the rings were sized for.
    return juce::jlimit (0, maxLookahead, getBand ((Band) band).getLookaheadSamples());
}

//==============================================================================
void MBandCompressorProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (enabledParam.getPlainValue() == 0.0f || maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    forEachChunk (buffer, maxBlock, [&] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, midi); });
}

void MBandCompressorProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    // Must come before the clearing below: the bands are summed into the buffer that holds the
    // input.
    splitIntoBands (buffer, n);

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

    auto longest = 0;

    for (int b = 0; b < numBands; ++b)
        longest = juce::jmax (longest, bandLookahead (b));

    for (int b = 0; b < numBands; ++b)
    {
        compressBand (b, midi, n, longest);

        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
            buffer.addFrom (c, 0, bandBuffers[(size_t) b], c, 0, n);
    }

    // Moved on once per chunk, after the last band, because every band must write and read at the
    // same position.
    ringPos = (ringPos + n) % dryRings[0].getNumSamples();
}

void MBandCompressorProcessor::splitIntoBands (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    freqLo.setTargetValue (crossover.params[MultiBandEQProcessor::freqLoIndex]->getPlainValue());
    freqHi.setTargetValue (crossover.params[MultiBandEQProcessor::freqHiIndex]->getPlainValue());

    // With a mono buffer this is 0, so channel 0 feeds both sides of the splitter.
    const auto lastChannel = juce::jmin (2, buffer.getNumChannels()) - 1;
    const auto gliding = freqLo.isSmoothing() || freqHi.isSmoothing();
    const auto step = gliding ? glideStep : n;

    for (int start = 0; start < n; start += step)
    {
        const auto length = juce::jmin (step, n - start);

        // skip returns the value at the end of the run, so each run is filtered at the frequencies
        // the glide reaches there.
        if (gliding)
            splitter.setFrequencies (freqLo.skip (length), freqHi.skip (length));

        for (int c = 0; c < 2; ++c)
            splitter.split (c, buffer.getReadPointer (juce::jmin (c, lastChannel), start),
                            bandBuffers[low].getWritePointer (c, start),
                            bandBuffers[mid].getWritePointer (c, start),
                            bandBuffers[high].getWritePointer (c, start), length);
    }
}

void MBandCompressorProcessor::compressBand (int b, juce::MidiBuffer& midi, int n, int longest) noexcept
{
    const auto ringLength = dryRings[0].getNumSamples();
    // Adding the ring length keeps the result from going negative: position 100, delay 480 and
    // length 993 give 613.
    const auto readPos = [&] (int delay) { return (ringPos - delay + ringLength) % ringLength; };

    // A view of the band's own memory: what is written here is what processChunk adds to the
    // output.
    juce::AudioBuffer<float> signal (bandBuffers[(size_t) b].getArrayOfWritePointers(), 2, 0, n);
    juce::AudioBuffer<float> other (delayed.getArrayOfWritePointers(), 2, 0, n);
    auto& compressor = getBand ((Band) b);

    // Stored before processBlock overwrites the band, and stored even at full mix, so the dry
    // history is there once the mix is lowered.
    writeCircularWithRamp (dryRings[(size_t) b], ringPos, signal, 1.0f, 1.0f);
    compressor.processBlock (signal, midi);

    const auto lookaheadSamples = bandLookahead (b);
    auto& mix = mixes[(size_t) b];
    mix.setTargetValue (compressor.params[Compressor::mixIndex]->getPlainValue() / 100.0f);

    if (mix.isSmoothing() || mix.getCurrentValue() != 1.0f)
    {
        // The dry band, delayed as the compressor delays its band.
        readCircularWithRamp (other, dryRings[(size_t) b], readPos (lookaheadSamples), 1.0f, 1.0f);
        // Read before skip moves the smoother. For a change from 100 to 50 percent at 48000 Hz,
        // the first 120 samples ramp the wet gain from 1 to 0.75 and the dry gain from 0 to 0.25.
        const auto m0 = mix.getCurrentValue();
        const auto m1 = mix.skip (n);

        for (int c = 0; c < 2; ++c)
        {
            signal.applyGainRamp (c, 0, n, m0, m1);
            signal.addFromWithRamp (c, 0, other.getReadPointer (c), n, 1.0f - m0, 1.0f - m1);
        }
    }

    writeCircularWithRamp (alignRings[(size_t) b], ringPos, signal, 1.0f, 1.0f);

    // A band with 48 samples of look-ahead beside one with 240 is read 192 samples late. The band
    // with the longest look-ahead is already in place.
    if (lookaheadSamples < longest)
    {
        readCircularWithRamp (other, alignRings[(size_t) b], readPos (longest - lookaheadSamples), 1.0f, 1.0f);

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, 0, other, c, 0, n);
    }
}

juce::Component* MBandCompressorProcessor::createProcessorUI()
{
    return createMultibandCompressorPanel (*this);
}
