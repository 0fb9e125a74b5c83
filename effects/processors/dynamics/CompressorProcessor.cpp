/*
 * Compresses audio with gains worked out from a detector signal while the audio itself runs
 * through a delay ring. prepareToProcess sizes the ring, scratch buffers and gain curves, and
 * processInternal does nothing until it has run. Each host block is then cut into chunks of at
 * most maxBlock samples, which pass through level measurement, pre-gain, ring, detector, gain
 * curves, delayed read-back, gain, meters and make-up. The stages hand data on through member
 * buffers, so their order in processChunk matters. Parameters are read by position, which ties the
 * constructor's order of additions to ParameterIndex.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"

#include "core/dsp/BlockChunks.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    constexpr double ringSeconds = 0.5;
    // About -180 dBFS: below this the input counts as silence and the automatic make-up holds its
    // target.
    constexpr float silentInputRms = 1.0e-9f;

    MidiParam* makeParam (const juce::String& name, juce::NormalisableRange<float> range, const juce::String& units = {})
    {
        auto* p = new MidiParam (name, range);

        if (units.isNotEmpty())
            p->setUnits (units);

        return p;
    }

    // Anything at or below -100 dB becomes exactly zero, so the bottom is true silence. Above it,
    // -15 dB gives about 0.178 and 20 dB gives 10.
    float decibelGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    }

    // Zero is caught before the logarithm, which would give minus infinity. An RMS of 0.5 reads
    // about -6 dB, and 0.0001 (-80 dB) is held at the -60 floor.
    float meterDb (float rms) noexcept
    {
        return rms > 0.0f ? juce::jlimit (-60.0f, 20.0f, 20.0f * std::log10 (rms)) : -60.0f;
    }
}

//==============================================================================
CompressorProcessor::CompressorProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    enabledParam.setPlainValue (1.0f);
    detectorEq.loadDefaultPresetOnPrepare = false;

    // From here on the order of additions must match ParameterIndex, because the processing code
    // looks parameters up as params[index]. Inserting one in the middle shifts every later lookup.
    params.add (new MidiParam ("intPlugEnabled", &enabledParam));

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setNormalisedValue (1.0f, true, 0.0f);

    auto* preGain = params.add (makeParam ("PreGain", { 0.0f, 20.0f }, "dB"));
    preGain->setPlainValue (0.0f);

    auto* threshold = params.add (makeParam ("Threshold", { -60.0f, 0.0f }, "dB"));
    threshold->setDefaultValue (-12.0f, false);

    params.add (makeParam ("Ratio", { 0.1f, 1.0f }))->setPlainValue (0.5f);

    // The times are skewed first: a skew keeps the normalised position, so a value given before
    // it would move (1 ms would become the range's 10 microseconds, 50 ms about 0.1 ms).
    auto* attack = params.add (makeParam ("Attack", { 0.01f, 400.0f }, "ms"));
    attack->setSkew (0.1);
    attack->setPlainValue (1.0f);
    attack->setDefaultValue (5.0f, false);

    auto* release = params.add (makeParam ("Release", { 0.1f, 5000.0f }, "ms"));
    release->setSkewForCentre (500.0);
    release->setPlainValue (50.0f);
    release->setDefaultValue (100.0f, false);

    auto* knee = params.add (makeParam ("Knee", { 0.0f, 1.0f }));
    knee->setNormalisedValue (0.5f, true, 0.0f);
    knee->setDefaultValue (0.5f, true);

    // The upper limit is the constant that prepareToProcess sizes the ring with, so raising it
    // there lengthens both together.
    params.add (makeParam ("Lookahead", { 0.0f, (float) maxLookaheadMs }, "ms"))->setPlainValue (0.0f);

    // Centring the skew on 0 dB puts unity gain in the middle of the control; unskewed, the middle
    // of -80 to 24 would be -28 dB.
    auto* postGain = params.add (makeParam ("PostGain", { -80.0f, 24.0f }, "dB"));
    postGain->setSkewForCentre (0.0);
    postGain->setDefaultValue (0.0f, false);
    postGain->setPlainValue (0.0f);

    auto* autoMakeup = params.add (makeParam ("AutoMakeup", { 0.0f, 1.0f }));
    autoMakeup->setDefaultValue (0.0f, false);
    autoMakeup->displayColour = juce::Colours::purple;

    auto* sidechain = params.add (makeParam ("Sidechain", { 0.0f, 1.0f }));
    sidechain->setPlainValue (0.0f);
    sidechain->setDefaultValue (0.0f, false);

    params.add (makeParam ("Mid Side Mode", { 0.0f, 4.0f, 1.0f }))->setDefaultValue (0.0f, false);
    params.add (makeParam ("Stereo Link", { 0.0f, 100.0f }, "%"))->setDefaultValue (0.0f, false);

    auto* autoRelease = params.add (makeParam ("AutoRelease", { 0.0f, 1.0f, 1.0f }));
    autoRelease->setDefaultValue (0.0f, false);
    autoRelease->displayColour = juce::Colours::purple;

    auto* usePeak = params.add (makeParam ("Use Peak", { 0.0f, 1.0f }));
    usePeak->setDefaultValue (1.0f, true);
    usePeak->setNormalisedValue (1.0f, true, 0.0f);
    usePeak->displayColour = juce::Colours::whitesmoke;

    // The order of the names matters too: they take softClipIndex, saturationIndex and
    // tanhSaturationIndex in turn.
    for (auto* name : { "Soft Clip", "Saturation", "TanH Saturation" })
    {
        auto* p = params.add (makeParam (name, { 0.0f, 100.0f }, "%"));
        p->setDefaultValue (0.0f, false);
        p->setTouchedFlag (false);
    }

    params[softClipIndex]->displayColour = juce::Colours::yellow;

    // Wraps the EQ's own enabled parameter, which is why processChunk can test
    // detectorEq.enabledParam directly.
    params.add (new MidiParam ("Enable EQ", &detectorEq.enabledParam));
    detectorEq.enabledParam.setPlainValue (0.0f);

    threshold->setPlainValue (-15.0f);

    for (auto& window : detectorWindows)
        window.reserve (1024);

    registerParameters();
}

CompressorProcessor::~CompressorProcessor() = default;

//==============================================================================
int CompressorProcessor::latencyForRate (double rate) const noexcept
{
    // Truncates to whole samples: 5 ms at 44.1 kHz is 220.5, giving 220. The pass through float
    // first rounds a product that falls a hair short of a whole number. The reported latency and
    // the actual delay both come from here, so they agree.
    return (int) (float) (params[lookaheadIndex]->getPlainValue() * rate / 1000.0);
}

void CompressorProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // At least 1, so that a maxBlock of 0 can only mean "not prepared yet", which processInternal
    // tests.
    maxBlock = juce::jmax (1, maximumBlockSize);

    // The ring holds half a second, and always a whole block plus the longest look-ahead.
    const auto ringLength = juce::jmax ((int) (sampleRate * ringSeconds),
                                        maxBlock + (int) std::ceil (sampleRate * maxLookaheadMs / 1000.0) + 1);

    // A repeated prepare with the same length keeps the ring's audio and position. When the length
    // changes, the write position goes back to 0, since the old one could lie beyond a shorter
    // ring. At 48 kHz with 512-sample blocks the length is 24000, as 512 + 480 + 1 is far less.
    if (lookaheadRing.getNumSamples() != ringLength)
    {
        lookaheadRing.setSize (2, ringLength);
        lookaheadRing.clear();
        ringWritePos = 0;
    }

    detectorEq.prepareToPlay (sampleRate, maxBlock);

    for (auto* b : { &detectorBuffer, &delayedInput, &midSideBuffer })
    {
        b->setSize (2, maxBlock);
        b->clear();
    }

    // Unity gain until the detector first fills the curves.
    for (auto& curve : gainCurves)
        curve.assign ((size_t) maxBlock, 1.0f);

    // One millisecond in samples, for example 48 at 48 kHz and 44 at 44.1 kHz.
    const auto windowLength = juce::jmax (1, (int) (sampleRate / 1000.0));

    for (auto* window : { &detectorWindows[0], &detectorWindows[1], &inputDisplayWindow, &outputDisplayWindow })
        window->reserve (juce::jmax (1024, windowLength));

    // The first prepare starts at the present post gain rather than fading in from silence.
    if (currentRate == 0.0)
        makeupSmoother.setCurrentAndTargetValue (params[autoMakeupIndex]->getNormalisedValue() == 1.0f
                                                     ? 1.0f : decibelGain (params[postGainIndex]->getPlainValue()));

    makeupSmoother.reset (sampleRate, 0.2);   // floor (0.2 fs) steps; jumps to its target
    // Set only after the test above, which uses a rate of 0 to recognise the first prepare.
    // parameterValueChanged relies on the same zero.
    currentRate = sampleRate;
    setLatencySamples (latencyForRate (sampleRate));
}

void CompressorProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // Before the first prepare there is no rate to convert with; prepareToProcess reports the
    // latency itself.
    if (currentRate == 0.0 || parameterIndex != lookaheadIndex)
        return;

    const auto latency = latencyForRate (currentRate);

    // Small moves often truncate to the same count: 5.00 and 5.01 ms at 48 kHz are both 240
    // samples, so neither the host nor the listeners are told.
    if (latency != getLatencySamples())
    {
        setLatencySamples (latency);
        sendChangeMessage();
    }
}

bool CompressorProcessor::isTransportPlaying() const noexcept
{
    // A host that supplies no position counts as stopped.
    const auto position = sharedData->playHead.getPosition();
    return position.hasValue() && position->getIsPlaying();
}

//==============================================================================
void CompressorProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The channel test also protects processChunk, which divides by the number of main channels.
    if (enabledParam.getNormalisedValue() == 0.0f || maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    // Read once per host block, so that all its chunks agree on the transport state.
    const auto playing = isTransportPlaying();
    forEachChunk (buffer, maxBlock, [&] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, midi, playing); });
}

void CompressorProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool playing) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    // Channels 2 and up are the sidechain. Without them the detector falls back to the main input
    // even when the switch is on.
    const auto source = (channels > 2 && params[sidechainIndex]->getPlainValue() != 0.0f) ? 2 : 0;

    // Make-up compares the main signal before and after, never the sidechain.
    const auto mainChannels = juce::jmin (2, channels);
    auto sum = 0.0f;

    for (int c = 0; c < mainChannels; ++c)
        sum += juce::square (buffer.getRMSLevel (c, 0, n));

    // The RMS over both channels together, taken before pre-gain: levels of 0.3 and 0.4 give
    // sqrt(0.25 / 2), about 0.354. applyMakeup uses it later as its reference.
    inputRms = std::sqrt (sum / (float) mainChannels);

    const auto preGain = params[preGainIndex]->getPlainValue();
    // Scales every channel, so the pre-gain drives the sidechain as well as the main signal.
    buffer.applyGain (decibelGain (preGain));

    // Into the look-ahead ring.
    const auto ringLength = lookaheadRing.getNumSamples();

    for (int c = 0; c < 2; ++c)
    {
        // A mono buffer fills both ring channels with the same signal, so the later stages can
        // count on two.
        const auto from = juce::jmin (c, channels - 1);
        // The copy splits where the ring ends: at position 23900 of 24000, a 256-sample chunk puts
        // 100 samples at the end and 156 at the start.
        const auto first = juce::jmin (n, ringLength - ringWritePos);
        lookaheadRing.copyFrom (c, ringWritePos, buffer, from, 0, first);

        if (first < n)
            lookaheadRing.copyFrom (c, 0, buffer, from, first, n - first);
    }

    fillDetector (buffer, source, n);

    // A view on detectorBuffer cut to this chunk's length, not a copy: the EQ works in place and
    // the audition below hears its result.
    juce::AudioBuffer<float> detector (detectorBuffer.getArrayOfWritePointers(), 2, 0, n);

    if (detectorEq.enabledParam.getNormalisedValue() != 0.0f)
        detectorEq.processInternal (detector, midi);

    computeGainCurves (detector);
    // Must come before the write position moves on, because the read position is counted back from
    // the start of the chunk just written.
    readLookahead (buffer, n);
    ringWritePos = (ringWritePos + n) % ringLength;

    applyGains (buffer, n);
    // Metered before make-up, so the output meters show the compressed level without it.
    updateMeters (buffer, n, playing);
    applyMakeup (buffer, n);

    // Comes last so that it replaces the finished output. In mid/side operation the two channels
    // heard are mid and side.
    if (audition.load (std::memory_order_relaxed))
        for (int c = 0; c < mainChannels; ++c)
            buffer.copyFrom (c, 0, detector, c, 0, n);
}

void CompressorProcessor::fillDetector (const juce::AudioBuffer<float>& buffer, int source, int n) noexcept
{
    const auto* left = buffer.getReadPointer (source);
    // With a single source channel, right is the same pointer as left.
    const auto* right = buffer.getReadPointer (juce::jmin (source + 1, buffer.getNumChannels() - 1));
    auto* d0 = detectorBuffer.getWritePointer (0);
    auto* d1 = detectorBuffer.getWritePointer (1);

    if (useMidSideMode.load (std::memory_order_relaxed))
    {
        // Side is right minus left, and applyGains decodes with the same sign. Left 0.8 and right
        // 0.2 give mid 0.5 and side -0.3.
        for (int i = 0; i < n; ++i)
        {
            d0[i] = 0.5f * (left[i] + right[i]);
            d1[i] = 0.5f * (right[i] - left[i]);
        }

        return;
    }

    // Shrinks the difference between the channels as the link rises. For 0.8 and 0.2, no link
    // leaves them as they are, 50 % gives 0.65 and 0.35, and 100 % gives both detectors 0.5.
    const auto unlinked = 1.0f - params[stereoLinkIndex]->getNormalisedValue();

    for (int i = 0; i < n; ++i)
    {
        const auto mid = 0.5f * (left[i] + right[i]);
        const auto d = 0.5f * (right[i] - left[i]) * unlinked;
        d0[i] = mid - d;
        d1[i] = mid + d;
    }
}

void CompressorProcessor::readLookahead (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto ringLength = lookaheadRing.getNumSamples();
    // The newest n samples have already overwritten the oldest, so a delay beyond ringLength - n
    // would read new audio as old.
    const auto delay = juce::jlimit (0, ringLength - n, getLookaheadSamples());
    // Adding the ring length first keeps the sum from going negative: 24000 - 480 + 100 = 23620. A
    // delay of 0 returns the chunk just written.
    const auto readPos = (ringLength - delay + ringWritePos) % ringLength;
    const auto first = juce::jmin (n, ringLength - readPos);

    for (int c = 0; c < 2; ++c)
    {
        delayedInput.copyFrom (c, 0, lookaheadRing, c, readPos, first);

        if (first < n)
            delayedInput.copyFrom (c, first, lookaheadRing, c, 0, n - first);

        if (c < buffer.getNumChannels())
            buffer.copyFrom (c, 0, delayedInput, c, 0, n);
    }

    if (useMidSideMode.load (std::memory_order_relaxed))
    {
        const auto* l = delayedInput.getReadPointer (0);
        const auto* r = delayedInput.getReadPointer (1);
        auto* m = midSideBuffer.getWritePointer (0);
        auto* s = midSideBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            m[i] = 0.5f * (l[i] + r[i]);
            s[i] = 0.5f * (r[i] - l[i]);
        }
    }
}

void CompressorProcessor::applyGains (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (! useMidSideMode.load (std::memory_order_relaxed))
    {
        // Channels beyond the second take the two curves alternately.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), gainCurves[(size_t) (c % 2)].data(), n);

        return;
    }

    auto* m = midSideBuffer.getWritePointer (0);
    auto* s = midSideBuffer.getWritePointer (1);
    const auto midBy = midCompBy.load (std::memory_order_relaxed);
    const auto sideBy = sideCompBy.load (std::memory_order_relaxed);

    // The comparison is also the bounds check for the index below. byNone, or any other number
    // from a saved state, leaves the signal at unity.
    if (midBy == byMid || midBy == bySide)
        juce::FloatVectorOperations::multiply (m, gainCurves[(size_t) midBy].data(), n);

    if (sideBy == byMid || sideBy == bySide)
        juce::FloatVectorOperations::multiply (s, gainCurves[(size_t) sideBy].data(), n);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (juce::jmin (1, buffer.getNumChannels() - 1));

    for (int i = 0; i < n; ++i)
    {
        // Undoes the encoding: mid 0.5 and side -0.3 give back 0.8 and 0.2 when neither gain
        // changes them.
        const auto l = m[i] - s[i];
        const auto r = m[i] + s[i];
        left[i] = l;
        right[i] = r;
    }
}

void CompressorProcessor::updateMeters (const juce::AudioBuffer<float>& buffer, int n, bool playing) noexcept
{
    // Samples between two meter values, for example 480 at 48 kHz and a rate of 100. The minimum
    // of 1 keeps the modulo below valid.
    const auto ticks = juce::jmax (1, (int) (currentRate / (double) historyRate.load (std::memory_order_relaxed)));
    const auto usePeak = params[usePeakIndex]->getPlainValue() != 0.0f;

    if (playing)
    {
        const auto windowLength = juce::jmax (1, (int) (currentRate / 1000.0));
        inputDisplayWindow.setLength (windowLength);
        outputDisplayWindow.setLength (windowLength);
    }

    // The delayed input, after pre-gain, lines up in time with the output it is shown against.
    const auto* in0 = delayedInput.getReadPointer (0);
    const auto* in1 = delayedInput.getReadPointer (1);
    const auto* out0 = buffer.getReadPointer (0);
    const auto* out1 = buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1));

    for (int i = 0; i < n; ++i)
    {
        inputDisplayWindow.push (0.5f * std::abs (in0[i]) + 0.5f * std::abs (in1[i]));
        outputDisplayWindow.push (0.5f * std::abs (out0[i]) + 0.5f * std::abs (out1[i]));

        // The counter carries over between chunks, so the spacing doesn't depend on block size. If
        // ticks drops, the modulo brings it back in range: 400 with a new 100 becomes 1.
        if (meterTickCounter == 0)
        {
            if (playing)
            {
                inputHistoryQueue->pushValue (meterDb (inputDisplayWindow.getRms()));
                outputHistoryQueue->pushValue (meterDb (outputDisplayWindow.getRms()));
            }

            // Unlike the histories, these are linear and are also sent while the transport is
            // stopped.
            inputLevelQueue->pushValue (usePeak ? inputDisplayWindow.getPeak() : inputDisplayWindow.getRms());
            outputLevelQueue->pushValue (usePeak ? outputDisplayWindow.getPeak() : outputDisplayWindow.getRms());
        }

        meterTickCounter = (meterTickCounter + 1) % ticks;
    }
}

void CompressorProcessor::applyMakeup (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // Only a value of exactly 1 turns this on; anything lower uses the post gain.
    if (params[autoMakeupIndex]->getNormalisedValue() == 1.0f)
    {
        const auto mainChannels = juce::jmin (2, buffer.getNumChannels());
        auto sum = 0.0;

        for (int c = 0; c < mainChannels; ++c)
        {
            const auto* x = buffer.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                sum += (double) x[i] * (double) x[i];
        }

        // The target is the square root of input over output, which restores half the loss in dB:
        // 0.4 in and 0.1 out give a gain of 2, or 6 of the 12 dB. The output is measured before
        // make-up, so the gain never feeds back into its own measurement.
        const auto out = (float) std::sqrt (sum / (double) (n * mainChannels));

        // A silent input or output says nothing about the level difference: keep the target.
        if (n > 0 && out > 0.0f && inputRms > silentInputRms)
            makeupSmoother.setTargetValue (std::sqrt (inputRms / out));
    }
    else
    {
        makeupSmoother.setTargetValue (decibelGain (params[postGainIndex]->getPlainValue()));
    }

    const auto before = makeupSmoother.getCurrentValue();
    // Advances the smoother by the whole chunk at once; the ramp then covers the same distance
    // sample by sample, avoiding a step at chunk borders.
    const auto after = makeupSmoother.skip (n);
    buffer.applyGainRamp (0, n, before, after);
}

//==============================================================================
void CompressorProcessor::loadExtraState (juce::ValueTree tree)
{
    // Properties missing from the tree load as 0 or false, meaning compressDown, byMid for both
    // signals and mid/side off.
    compressorMode = (int) tree.getProperty ("compressorMode", 0);
    midCompBy = (int) tree.getProperty ("midCompBy", 0);
    sideCompBy = (int) tree.getProperty ("sideCompBy", 0);
    useMidSideMode = (bool) tree.getProperty ("useMidSideMode", false);
    detectorEq.loadExtraState (tree);
}

void CompressorProcessor::saveExtraState (juce::ValueTree tree)
{
    // The tree is passed by value but shares its data with the caller's, so these writes reach it.
    // The names must match those in loadExtraState.
    tree.setProperty ("compressorMode", compressorMode.load(), nullptr);
    tree.setProperty ("midCompBy", midCompBy.load(), nullptr);
    tree.setProperty ("sideCompBy", sideCompBy.load(), nullptr);
    tree.setProperty ("useMidSideMode", useMidSideMode.load(), nullptr);
    detectorEq.saveExtraState (tree);
}

juce::Component* CompressorProcessor::createProcessorUI()
{
    return createCompressorPanel (*this);
}
