// The block frame every processor runs: prepareToPlay, processBlock and the MIDI handling.

#include "framework/processor/InternalPlugin.h"

#include "core/dsp/LookAheadLimiter.h"
#include "core/dsp/NoDenormalsUnlessOff.h"
#include "core/realtime/SmoothedTarget.h"
#include "framework/chain/EffectsHost.h"
#include "framework/parameters/ValueObjectReaders.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PlugLoadSave.h"

#include <cmath>

namespace
{
    /** The master limiter's look-ahead, in host samples: 0.5 ms, reported as latency. */
    int limiterLookAheadFor (double hostRate) noexcept
    {
        return juce::jmax (1, juce::roundToInt (hostRate * 0.0005));
    }

    /** 10^(dB/20), with -100 dB and below as silence; 0 dB (a settled, open crossfade) costs no pow. */
    float gainForDb (float dB) noexcept
    {
        if (dB == 0.0f)
            return 1.0f;

        return dB > -100.0f ? (float) std::pow (10.0, (double) dB / 20.0) : 0.0f;
    }

    /** How much a MIDI event says about activity (0..1), or a negative value for "no opinion". */
    float activityOf (const juce::MidiMessage& m) noexcept
    {
        if (m.isNoteOn())             return m.getFloatVelocity();
        if (m.isController())         return (float) m.getControllerValue() / 127.0f;
        if (m.isPitchWheel())         return (float) m.getPitchWheelValue() / 16383.0f;
        if (m.isAftertouch())         return (float) m.getAfterTouchValue() / 127.0f;
        if (m.isChannelPressure())    return (float) m.getChannelPressureValue() / 127.0f;
        return -1.0f;
    }

    /** Events longer than three bytes (SysEx) carry no note or activity; reading them as a
        MidiMessage would allocate.
    */
    bool isChannelEvent (const juce::MidiMessageMetadata& metadata) noexcept
    {
        return metadata.numBytes <= 3;
    }

    /** target becomes a copy of source; a block without MIDI (most blocks) skips the copy's
        walk over the events.
    */
    void copyMidiOver (const juce::MidiBuffer& source, juce::MidiBuffer& target) noexcept
    {
        target.clear();

        if (! source.isEmpty())
            target.addEvents (source, 0, -1, 0);
    }

    /** target becomes source with every position times multiplier / divisor, at most last. */
    void copyWithScaledPositions (const juce::MidiBuffer& source, juce::MidiBuffer& target,
                                  int multiplier, int divisor, int last) noexcept
    {
        target.clear();

        for (const auto metadata : source)
            target.addEvent (metadata.data, metadata.numBytes,
                             juce::jlimit (0, juce::jmax (0, last), metadata.samplePosition * multiplier / divisor));
    }

    /** The activity level after one block of MIDI. */
    float nextActivity (float level, const juce::MidiBuffer& midi) noexcept
    {
        if (midi.isEmpty())
        {
            if (level > 0.0f)
            {
                level *= 0.9f;

                if (level < 0.1f)
                    level = 0.0f;
            }

            return level;
        }

        auto value = 0.0f;

        for (const auto metadata : midi)
            if (isChannelEvent (metadata))
                if (const auto a = activityOf (metadata.getMessage()); a >= 0.0f)
                    value = a;

        const auto next = value > level ? (double) value : 0.9 * level + 0.1 * value;
        return next < 0.05 ? 0.0f : (float) next;
    }
}

//==============================================================================
void InternalPlugin::prepareToPlay (double newHostRate, int hostBlockSize)
{
    const juce::ScopedLock sl (getCallbackLock());

    if (isMaster && (double) oversamplingRateLimit > newHostRate)
        oversamplingFactor = juce::jmax (oversamplingFactor, 2);

    const auto factor = isMaster ? oversamplingFactor : 1;

    // Longer host blocks are cut into chunks that fit the per-sample buffers.
    hostBlockSize = juce::jmax (1, hostBlockSize);
    maxHostChunk = juce::jmin (hostBlockSize, AudioNode::curveLength / factor);

    const auto processingRate = (double) factor * newHostRate;
    const auto processingBlock = factor * maxHostChunk;

    inNode.prepare (processingRate);
    outNode.prepare (processingRate);

    hostRate = (float) newHostRate;
    workChannelCapacity = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    prepareBuffers (workChannelCapacity, processingBlock);

    setRateAndBufferSizeDetails (newHostRate, hostBlockSize);

    muteRamp.reset (processingRate, 0.05);
    muteRamp.setCurrentAndTargetValue (-100.0f);
    muteLevelDb.store (-100.0f);

    mixSmoother.reset (newHostRate, 0.005);
    mixSmoother.setCurrentAndTargetValue (mixParam.getPlainValue() / 100.0f);

    if (isMaster && factor > 1)
        rebuildOversampler (workChannelCapacity, maxHostChunk);
    else
        oversampler.reset();

    // The master's limiter looks ahead a whole number of host samples; with the oversampler's
    // delay that is what the frame adds to the processor's own latency.
    frameLatency = 0;

    if (isMaster)
    {
        const auto lookAhead = limiterLookAheadFor (newHostRate);
        limiter->prepare (processingRate, workChannelCapacity, processingBlock, lookAhead * factor);
        frameLatency = juce::roundToInt ((oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f)
                                         + (float) lookAhead);
    }

    setLatencySamples (frameLatency);

    if (isMaster)
    {
        if (juce::PluginHostType().isBitwigStudio())
            ParameterGestureGate::directGestures = false;

        sharedData->setProcessingSpec (processingRate, processingBlock);
    }

    if (auto* host = getEffectsHost())
    {
        host->prepareToPlay (processingRate, processingBlock);
        host->addChangeListener (this);
    }

    modulation.prepare (processingRate);
    prepareToProcess (processingRate, processingBlock);
    keyboardState.reset();

    // Room for the latency the processor reports now, and for at least 100 ms should it change.
    dryDelay.prepare (workChannelCapacity, juce::jmax (getProcessingLatency(), (int) (processingRate * 0.1)));

    if (loadDefaultPresetOnPrepare)
        postDefaultPresetLoad();
}

int InternalPlugin::getProcessingLatency() const noexcept
{
    const auto factor = isMaster ? oversamplingFactor : 1;
    return juce::jmax (0, getLatencySamples() - frameLatency) * factor;
}

void InternalPlugin::prepareBuffers (int channels, int processingBlock)
{
    workBuffer.setSize (channels, processingBlock, false, false, true);
    dryBuffer.setSize (channels, processingBlock, false, false, true);
}

void InternalPlugin::rebuildOversampler (int channels, int hostBlockSize)
{
    oversamplingFactor = juce::jmax (2, oversamplingFactor);
    oversampler = std::make_unique<FrameOversampler> (channels, oversamplingFactor, hostBlockSize);
}

void InternalPlugin::postDefaultPresetLoad()
{
    juce::WeakReference<InternalPlugin> weak (this);

    juce::MessageManager::callAsync ([weak]
    {
        auto* p = weak.get();

        if (p != nullptr && p->loadDefaultPresetOnPrepare && ! p->presetLoadRequested
            && p->metaTree.getProperty ("name").toString().isEmpty())
            p->loadPresetByName (p->defaultPresetName, false);
    });
}

//==============================================================================
void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The value objects this block loads stay alive until it ends, however long it runs.
    const ValueObjectReaders::Span valueObjectReads;

    // Whether a state is on its way in is asked once per block, and again at the next one.
    const juce::ScopeGuard forgetLoadAnswer { [this] { blockApplyingState.reset(); } };

    if (sharedData->noAudioProcessing.load (std::memory_order_relaxed))
    {
        midi.clear();
        buffer.clear();
        return;
    }

    if (getSampleRate() <= 0.0 || maxHostChunk <= 0)
        return;

    const NoDenormalsUnlessOff noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // A processor that shows an on-screen keyboard plays its notes (also in blocks without MIDI)
    // from the feed's queue, never through the keyboard state and its lock.
    if (showsKeyboard)
        keyboardFeed.addKeyboardNotes (midi);

    for (const auto metadata : midi)
    {
        if (! isChannelEvent (metadata))
            continue;

        const auto m = metadata.getMessage();

        if (m.isNoteOn())
            activeNoteCount.fetch_add (1);
        else if (m.isNoteOff())
            activeNoteCount.fetch_sub (1);
    }

    if (numSamples == 0 || buffer.getNumChannels() == 0)
        return;

    if (numSamples <= maxHostChunk)
    {
        processChunk (buffer, 0, numSamples, midi);
        return;
    }

    midiOutput.clear();

    for (int start = 0; start < numSamples; start += maxHostChunk)
    {
        const auto length = juce::jmin (maxHostChunk, numSamples - start);

        chunkMidi.clear();
        chunkMidi.addEvents (midi, start, length, -start);
        processChunk (buffer, start, length, chunkMidi);
        midiOutput.addEvents (chunkMidi, 0, length, start);
    }

    // Copied back rather than swapped: a swap would hand the host's (maybe unreserved) storage to
    // midiOutput, and the next long block would grow it on the audio thread.
    midi.clear();
    midi.addEvents (midiOutput, 0, -1, 0);
}

void InternalPlugin::processChunk (juce::AudioBuffer<float>& host, int start, int length, juce::MidiBuffer& midi)
{
    // The modulation lists are held for the whole chunk: every pass and voice that reads them
    // inside it shares this reader's snapshot instead of counting itself in with locked operations.
    const auto blockModulation = modulation.readPublished();

    const auto channels = juce::jmin (host.getNumChannels(), workChannelCapacity);
    const auto oversampled = isMaster && oversamplingFactor != 1 && oversampler != nullptr;

    // A host buffer with no channels beyond the first two is processed where it lies.
    const auto inPlace = ! oversampled && channels == host.getNumChannels() && channels <= 2;

    juce::AudioBuffer<float>* work = &workBuffer;

    if (oversampled)
    {
        const juce::dsp::AudioBlock<float> in (host.getArrayOfWritePointers(), (size_t) channels,
                                               (size_t) start, (size_t) length);
        oversampler->processSamplesUp (in, workView);
        work = &workView;
    }
    else if (inPlace)
    {
        for (int c = 0; c < channels; ++c)
            workViewChannels[(size_t) c] = host.getWritePointer (c, start);

        workView.setDataToReferTo (workViewChannels.data(), channels, length);
        work = &workView;
    }
    else
    {
        copyIntoWork (host, start, length, channels);
    }

    if (work->getNumSamples() == 0)
        return;

    inNode.process (*work);

    if (isMaster && getPlayHead() != nullptr)
        advanceTransport (length);

    // The oversampled block has factor times the host's samples: its events move with them.
    auto& blockMidi = oversampled ? oversampledMidi : midi;

    if (oversampled)
        copyWithScaledPositions (midi, oversampledMidi, oversamplingFactor, 1, work->getNumSamples() - 1);

    copyMidiOver (blockMidi, processorMidi);
    processMidi (*work, blockMidi);

    runProcessor (*work, blockMidi);

    if (effectsHost != nullptr)
    {
        effectsHost->handleMidiForParameters (blockMidi);

        effectsHost->processBlock (*work, blockMidi);
    }

    if (isMaster || inEffectSlot)
    {
        chunkContext = makeModulationContext();     // the chain may have moved the transport's tempo
        applyBlockModulation();
    }

    if (isMaster)
    {
        publishModulationForDisplays (work->getNumSamples());
        limiter->process (*work);
        writeMidiOutput (blockMidi);
    }

    outNode.process (*work);

    if (oversampled)
    {
        copyWithScaledPositions (oversampledMidi, midi, 1, oversamplingFactor, length - 1);

        juce::dsp::AudioBlock<float> out (host.getArrayOfWritePointers(), (size_t) channels,
                                          (size_t) start, (size_t) length);
        oversampler->processSamplesDown (out);

        for (int c = channels; c < host.getNumChannels(); ++c)
            host.copyFrom (c, start, host, c % juce::jmin (2, channels), start, length);
    }
    else if (! inPlace)
    {
        copyFromWork (host, start, length);
    }
}

void InternalPlugin::copyIntoWork (const juce::AudioBuffer<float>& host, int start, int length, int channels)
{
    workBuffer.setSize (channels, length, false, false, true);

    if (host.hasBeenCleared())
    {
        workBuffer.clear();
        return;
    }

    for (int c = 0; c < channels; ++c)
        workBuffer.copyFrom (c, 0, host, c, start, length);
}

void InternalPlugin::copyFromWork (juce::AudioBuffer<float>& host, int start, int length) const
{
    const auto sources = juce::jmin (2, workBuffer.getNumChannels());

    // Channels beyond the work buffer's repeat its channels: 0, 1, 0, 1, ...
    for (int c = 0; c < host.getNumChannels(); ++c)
        host.copyFrom (c, start, workBuffer, c % sources, 0, length);
}

//==============================================================================
void InternalPlugin::runProcessor (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi)
{
    // A state on its way in holds the audio back; the processor's settings load does not.
    const auto loading = isApplyingStateThisBlock();
    const auto latency = getProcessingLatency();
    const auto mixes = alwaysMix || isMaster;
    const auto mixTarget = mixes ? dryWetTarget() : 1.0f;

    // The dry copy is taken for what reads it: the dry/wet mix unless it is fully wet at rest
    // (its target read once, here, for the whole block), the mute crossfade unless it is open
    // at rest. A processor with latency keeps its dry copy in step every block: its dry signal
    // is the input delayed as much as its processing delays the wet one.
    if (latency > 0 || (mixes && ! isFullyWetAtRest (mixTarget))
         || loading || muteRamp.isSmoothing() || muteRamp.getCurrentValue() < 0.0f)
    {
        takeDryCopy (work);

        if (latency > 0)
            dryDelay.process (dryBuffer, dryBuffer.getNumSamples(), latency);
    }

    if (loading)
    {
        muteRamp.setTargetValue (-100.0f);

        // An instrument renders nothing while it loads, and its audio input is not its sound. It
        // takes its MIDI as when it plays: a note passed on now would lose its note-off, which the
        // instrument takes once loaded (a stuck note on whatever the MIDI output drives).
        if (silentWhileLoading)
        {
            work.clear();
            processorMidi.clear();
        }
    }
    else
    {
        muteRamp.setTargetValue (0.0f);
        chunkContext = makeModulationContext();
        processModulation (work);
        processAudioRateModulation (work);

        copyMidiOver (midi, processorMidi);
        processInternal (work, processorMidi);
    }

    resetIdleAudioFollowers (work.getNumSamples());

    if (mixes)
        applyDryWetMix (work, work.getNumSamples() / (isMaster ? oversamplingFactor : 1), mixTarget);

    applyMuteCrossfade (work);
}

bool InternalPlugin::isApplyingStateThisBlock() noexcept
{
    if (! blockApplyingState.has_value())
        blockApplyingState = loadSaveThread->isApplyingState();

    return *blockApplyingState;
}

void InternalPlugin::takeDryCopy (const juce::AudioBuffer<float>& work)
{
    const auto channels = juce::jmin (work.getNumChannels(), workChannelCapacity);
    dryBuffer.setSize (channels, work.getNumSamples(), false, false, true);

    if (work.hasBeenCleared())
    {
        dryBuffer.clear();
        return;
    }

    for (int c = 0; c < channels; ++c)
        dryBuffer.copyFrom (c, 0, work, c, 0, work.getNumSamples());
}

float InternalPlugin::dryWetTarget() const noexcept
{
    return enabledParam.getPlainValue() == 0.0f ? 0.0f : mixParam.getPlainValue() / 100.0f;
}

bool InternalPlugin::isFullyWetAtRest (float target) const noexcept
{
    return target == 1.0f && ! mixSmoother.isSmoothing() && mixSmoother.getCurrentValue() == 1.0f;
}

void InternalPlugin::applyDryWetMix (juce::AudioBuffer<float>& work, int hostLength, float target)
{
    // Fully wet and at rest costs nothing, loading or not (asked only past this: its answer
    // takes a try-lock). The smoother still takes every new target, so each change of "Mix" or
    // "Enabled" ramps from where the last one ended, in both directions.
    if (isFullyWetAtRest (target))
        return;

    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return;

    setTargetUnlessNearlyEqual (mixSmoother, target);

    // The smoother counts host samples, so the crossfade lasts 5 ms on an oversampled master too.
    const auto m0 = mixSmoother.getCurrentValue();
    const auto m1 = mixSmoother.skip (hostLength);
    const auto n = work.getNumSamples();

    for (int c = 0; c < juce::jmin (work.getNumChannels(), dryBuffer.getNumChannels()); ++c)
    {
        work.applyGainRamp (c, 0, n, m0, m1);
        work.addFromWithRamp (c, 0, dryBuffer.getReadPointer (c), n, 1.0f - m0, 1.0f - m1);
    }
}

void InternalPlugin::applyMuteCrossfade (juce::AudioBuffer<float>& work)
{
    // Open and at rest (every block of a processor that plays): the ramp stays and fades nothing.
    if (! muteRamp.isSmoothing() && muteRamp.getCurrentValue() == 0.0f)
    {
        muteLevelDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    const auto n = work.getNumSamples();
    const auto g0 = gainForDb (muteRamp.getCurrentValue());
    const auto g1 = gainForDb (muteRamp.skip (n));
    muteLevelDb.store (muteRamp.getCurrentValue(), std::memory_order_relaxed);

    if (g0 == 1.0f && g1 == 1.0f)
        return;

    // An instrument fades to and from silence: its audio input never sounds on its own.
    if (silentWhileLoading)
    {
        for (int c = 0; c < work.getNumChannels(); ++c)
            work.applyGainRamp (c, 0, n, g0, g1);

        return;
    }

    for (int c = 0; c < juce::jmin (work.getNumChannels(), dryBuffer.getNumChannels()); ++c)
    {
        work.applyGainRamp (c, 0, n, g0, g1);
        work.addFromWithRamp (c, 0, dryBuffer.getReadPointer (c), n, 1.0f - g0, 1.0f - g1);
    }
}

void InternalPlugin::advanceTransport (int hostLength)
{
    auto& transport = sharedData->playHead;

    if (juce::JUCEApplicationBase::isStandaloneApp() || ! syncToHost)
        transport.advance (hostLength, hostRate);
    else
        transport.syncFromHost (getPlayHead());
}

//==============================================================================
void InternalPlugin::processMidi (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    scratchMidi.clear();
    outNode.processMidi (processorMidi, scratchMidi);

    midiInActivity.store (nextActivity (midiInActivity.load (std::memory_order_relaxed), midi),
                          std::memory_order_relaxed);

    if (isMaster)
    {
        for (const auto metadata : midi)
        {
            if (metadata.numBytes <= 3)
                sharedData->midiHistory.record (metadata.data, metadata.numBytes);

            if (metadata.numBytes >= 2 && (metadata.data[0] & 0xf0) == 0xc0)
                handleProgramChange (metadata.data[1]);
        }
    }

    if (midi.isEmpty())
        return;

    for (auto* p : params)
    {
        scratchMidi.clear();
        p->processMidiMessage (processorMidi, scratchMidi, {}, p->getValue());
    }
}

void InternalPlugin::handleProgramChange (int program)
{
    if (lastProgramNumber != -1)
    {
        const auto step = program - lastProgramNumber;

        if (step >= 1 && step <= 10)
            presetSteps.steps.push (1);
        else if (step <= -1 && step >= -10)
            presetSteps.steps.push (-1);
    }

    lastProgramNumber = program;
}

void InternalPlugin::PresetStepRequests::sharedTick()
{
    steps.popAll ([this] (int step)
    {
        if (step > 0)
            owner.loadNextPreset();
        else
            owner.loadPreviousPreset();
    });
}

void InternalPlugin::writeMidiOutput (juce::MidiBuffer& midi)
{
    copyMidiOver (processorMidi, midi);

    midiOutActivity.store (nextActivity (midiOutActivity.load (std::memory_order_relaxed), midi),
                           std::memory_order_relaxed);
}
