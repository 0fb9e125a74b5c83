#include "synth/MorvelAP.h"

#include "core/dsp/RenderCaches.h"
#include "core/realtime/MessageThread.h"
#include "framework/chain/EffectsHost.h"
#include "framework/modulation/AudioMod.h"
#include "framework/parameters/ParameterDefaults.h"
#include "framework/parameters/ValueObjectReaders.h"
#include "framework/processor/CurrentProcessorScope.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PlugLoadSave.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
    const auto voiceSumGain = juce::Decibels::decibelsToGain (MorvelAP::voiceSumGainDb);

    /** The voice kept at index, or nullptr: read without the synthesiser's lock (audio thread). */
    template <size_t numVoices>
    const MorvelVoice* voiceAt (const std::array<MorvelVoice*, numVoices>& voices, int index) noexcept
    {
        return juce::isPositiveAndBelow (index, (int) numVoices) ? voices[(size_t) index] : nullptr;
    }
}

//==============================================================================
MorvelAP::MorvelAP()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    const ScopedCurrentProcessor current (this);
    processorTypeId = typeId;

    displayFilter = std::make_unique<FlowFilterProcessor>();
    voiceFilterKnobs = std::make_unique<FlowFilterProcessor>();
    spectrumTap = std::make_unique<FFTProcessor>();
    displayFilter->loadDefaultPresetOnPrepare = spectrumTap->loadDefaultPresetOnPrepare = false;
    voiceFilterKnobs->loadDefaultPresetOnPrepare = false;

    // The synthesiser plays on the instrument and becomes the glide state's synthesiser.
    instrument = std::make_unique<TW_MPEInstrument>();
    synthesiser = std::make_unique<TW_Synthesiser> (*this);

    // The synthesiser's own chain replaces the one a master processor would otherwise make.
    effectsHost = std::make_unique<EffectsHost> (this);
    effectsHost->setHostName ("MorvelFXHost");
    effectsHost->setDisplayName ("Synth Effects");

    while (effectsHost->getNumSlots() < numSlots)
        effectsHost->addSlot();

    createParameters();
    addParameterGroups();
    repairLoadedParameters();   // a new processor's ranges and units are those a loaded state gets

    for (int i = voiceGainIndex; i <= unisonClarityIndex; ++i)
        params[i]->acceptsBlockModulation = false;

    // The voices alone read per-sample sums (of the voice parameters), each writing the sums it
    // plays right before it plays them: the processor's own pass need not write any.
    modulation.setPerSampleSumsReadOnlyByVoices (true);

    prepareVoices();
    setMPEMode (false);

    effectsHost->addChangeListener (this);
    effectsHost->onSlotMacrosRelinked = [this] (PluginReferencer& slot) { linkSlotParametersOf (slot); };

    // The editor's keyboard (and its note pad) play through the keyboard state.
    showsKeyboard = true;
    silentWhileLoading = true;
    defaultPresetName = "Tollrun";
    loadDefaultPresetOnPrepare = true;

    createMidiSources();

    // The default a host sees (and resets to) is the value a new synthesiser starts with.
    for (auto* p : params)
        takeCurrentValueAsDefault (*p);
}

MorvelAP::~MorvelAP()
{
    // A state job calls loadExtraState: stop it while this object is still whole.
    stopWorkerThreads();
    cancelPendingUpdate();
    idleRetry.stopTimer();

    if (effectsHost != nullptr)
    {
        effectsHost->removeChangeListener (this);
        effectsHost->onSlotMacrosRelinked = nullptr;
    }

    for (auto* p : params)
        p->removeListener (this);

    synthesiser->clearVoices();
    modulation.setNumVoices (0);
}

//==============================================================================
bool MorvelAP::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.size() > 0 && layouts.outputBuses.size() > 0
        && layouts.getMainInputChannelSet().size() == 2
        && layouts.getMainOutputChannelSet().size() == 2;
}

void MorvelAP::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = d.descriptiveName = d.fileOrIdentifier = getName();
    d.pluginFormatName = "custom";
    d.manufacturerName = "Tarnwick Software";
    d.category = "Native";
    d.version = "9.37";
    d.uniqueId = d.deprecatedUid = processorTypeId;
    d.lastFileModTime = juce::Time (0);
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}

juce::Array<InternalPlugin::AudioSourceInfo> MorvelAP::getAudioSources()
{
    juce::Array<AudioSourceInfo> sources;
    sources.add ({ "input", "Input", 0, false, nullptr });
    sources.add ({ "sidechain", "Sidechain", 2, false, nullptr });

    for (int n = 1; n <= 3; ++n)
        sources.add ({ "osc" + juce::String (n), "Osc " + juce::String (n), 0, true, nullptr });

    return sources;
}

void MorvelAP::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);

    if (newPlayHead == nullptr)
        return;

    if (effectsHost != nullptr)
        effectsHost->setPlayHead (newPlayHead);

    spectrumTap->setPlayHead (newPlayHead);
    displayFilter->setPlayHead (newPlayHead);
}

juce::Component* MorvelAP::createProcessorUI()
{
    return createSynthPanel (*this);
}

juce::AudioProcessorEditor* MorvelAP::createEditor()
{
    seedEditorColourScheme (getEditorSeed());
    return InternalPlugin::createEditor();
}

//==============================================================================
float MorvelAP::getPortamentoValue() const
{
    return params[portamentoIndex]->getValue();
}

float MorvelAP::getPitchBendValue() const
{
    return params[pitchBendIndex]->getValue();
}

void MorvelAP::setPitchBendValue (float normalised)
{
    params[pitchBendIndex]->setNormalisedValue (normalised, false, 0.0f);

    // The wheel's own messages bent the notes already.
    appliedPitchBend.store (params[pitchBendIndex]->getValue(), std::memory_order_relaxed);
}

void MorvelAP::followPitchBendParameter()
{
    const auto value = params.getUnchecked (pitchBendIndex)->getValue();

    if (value == appliedPitchBend.exchange (value, std::memory_order_relaxed))
        return;

    // A host's "Pitch Bend" bends the notes as the wheel does: on the zone's master channel in
    // MPE mode, on every channel otherwise. Three-byte messages: no allocation.
    const auto position = juce::jlimit (0, 16383, juce::roundToInt (value * 16383.0f));
    const auto lastChannel = appliedMpe == 1 ? 1 : 16;

    for (int channel = 1; channel <= lastChannel; ++channel)
        synthesiser->handleMidiEvent (juce::MidiMessage::pitchWheel (channel, position));
}

//==============================================================================
double MorvelAP::getVoiceSampleRate() const
{
    return sharedData != nullptr ? sharedData->getSampleRate() : 44100.0;
}

int MorvelAP::getNumVoices() const
{
    return synthesiser->getNumVoices();
}

MorvelVoice* MorvelAP::getVoice (int index) const
{
    return dynamic_cast<MorvelVoice*> (synthesiser->getVoice (index));
}

MorvelVoice* MorvelAP::getDisplayVoice() const
{
    if (auto* v = getVoice (displayVoice.load()))
        return v;

    return getVoice (0);
}

bool MorvelAP::isVoiceShown() const noexcept
{
    const auto* voice = voiceAt (voicesByIndex, displayVoice.load());
    return voice != nullptr && voice->isActive();
}

void MorvelAP::prepareVoices()
{
    const ScopedCurrentProcessor current (this);
    const auto rate = getVoiceSampleRate();

    // Voices are created before anything plays; their rate changes only after the rate itself
    // has (a prepare), so the processing lock is taken here only then.
    if (synthesiser->getNumVoices() < numVoices || synthesiser->getSampleRate() != rate)
    {
        const juce::ScopedLock processingLock (getCallbackLock());
        createVoices();
        synthesiser->setVoiceStealingEnabled (true);
        synthesiser->setCurrentPlaybackSampleRate (rate);
    }

    // Atomic settings: the voices take them at their next block, held notes keep playing.
    resetVoices();
    displayVoice = 0;
    sendVoiceSetup();
    prepareDisplayFilter();
    sendChangeMessage();
}

void MorvelAP::prepareDisplayFilter()
{
    // The display filter belongs to the message thread, where its own updates run too.
    if (! MessageThread::isCurrent())
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this)]
        {
            if (auto* synth = dynamic_cast<MorvelAP*> (weak.get()))
                synth->prepareDisplayFilter();
        });

        return;
    }

    displayFilter->prepareToPlay (getVoiceSampleRate(), 512);
    syncDisplayFilter();
}

void MorvelAP::createVoices()
{
    if (voiceFramePairs == nullptr)
    {
        // Room for two pairs per oscillator (unison voices either side of a level): the pairs a
        // chord reads stay while it is held, however many of them differ.
        constexpr auto mostPairs = numVoices * MorvelVoice::numOscillators * 2;
        voiceFramePairs = std::make_shared<FramePairCache>();
        voiceFramePairs->prepare (mostPairs, mostPairs);
    }

    for (int i = synthesiser->getNumVoices(); i < numVoices; ++i)
    {
        auto* voice = new MorvelVoice (i);
        voice->setOwner (this);

        for (int k = 0; k < MorvelVoice::numOscillators; ++k)
            voice->getOscillator (k)->shareFramePairs (voiceFramePairs);

        voice->linkModulation (&modulation);
        voicesByIndex[(size_t) i] = voice;
        synthesiser->addVoice (voice);

        for (int j = 0; j < MorvelVoice::numSharedParams; ++j)
            voice->params[j]->shareValueWith (params[j + 1], true);

        linkFilterParameters (*voiceFilterKnobs, &voiceFilterKnobs->mixParam);

        linkFilterParameters (*displayFilter, &displayFilter->mixParam);
    }

    // Every voice keeps one modulation state per source of the modulation and MIDI lists.
    modulation.setNumVoices (numVoices);
}

juce::ValueTree MorvelAP::getVoiceTree() const
{
    const juce::ScopedLock sl (voiceTreeLock);
    return voiceTree;
}

void MorvelAP::setVoiceTree (const juce::ValueTree& tree)
{
    const juce::ScopedLock sl (voiceTreeLock);
    voiceTree = tree;
}

void MorvelAP::resetVoices()
{
    const auto shapes = getVoiceTree();

    // The knobs are relabelled for the loaded circuit and mode once, before every voice reads them.
    if (shapes.isValid())
        voiceFilterKnobs->loadExtraState (shapes);

    for (int i = 0; i < synthesiser->getNumVoices(); ++i)
    {
        if (auto* voice = getVoice (i))
        {
            voice->setCurrentSampleRate (getVoiceSampleRate());
            voice->setGlideRate (params[portamentoIndex]->getPlainValue());

            if (shapes.isValid())
                voice->loadOscillatorState (shapes);
        }
    }
}

void MorvelAP::linkFilterParameters (ObjectWithParamArray& filter, MidiParam* filterFrameMix)
{
    for (int k = 1; k <= 5; ++k)
        if (auto* p = filter.getOrCreateParam (k))
            p->shareValueWith (params[filterMixIndex + k - 1], true);

    if (filterFrameMix != nullptr)
        filterFrameMix->shareValueWith (params[filterMixIndex], true);
}

void MorvelAP::syncDisplayFilter()
{
    const auto cutoff = params[filterFreqIndex]->getPlainValue();
    const auto resonance = params[filterResIndex]->getPlainValue();
    const auto drive = params[filterDriveIndex]->getPlainValue();
    const auto slope = params[filterSlopeIndex]->getPlainValue();

    auto& filter = displayFilter->filter;
    filter.setCutoff (cutoff);
    filter.setResonance (resonance);
    filter.setDrive (drive);
    filter.setSlope (slope);
    filter.setDisplayParameters (cutoff, resonance, drive, slope);
}

//==============================================================================
void MorvelAP::setPolyMode (int poly)
{
    polyMode = poly;

    if (auto* voice = getVoice (0))
    {
        if (auto shapes = getVoiceTree().createCopy(); shapes.isValid())
        {
            voice->saveOscillatorState (shapes);
            setVoiceTree (shapes);
        }
    }

    prepareVoices();
}

void MorvelAP::setMPEMode (bool mpe)
{
    mpeMode = mpe;
    sendVoiceSetup();
    sendChangeMessage();
}

//==============================================================================
void MorvelAP::sendVoiceSetup()
{
    auto setup = std::make_unique<VoiceSetup>();
    setup->poly = polyMode.load() != 0;
    setup->mpe = mpeMode;
    setup->bendRange = juce::jlimit (0, 96, (int) std::lround (params[pitchBendAmountIndex]->getPlainValue()));
    voiceSetups.send (std::move (setup));

    applyVoiceSetupWhileIdle();
}

void MorvelAP::applyVoiceSetup (const VoiceSetup& setup)
{
    instrument->setPoly (setup.poly);

    if (appliedMpe != (setup.mpe ? 1 : 0))
    {
        // A note's channel means something else in the other mode: the notes are released.
        appliedMpe = setup.mpe ? 1 : 0;

        if (setup.mpe)
        {
            juce::MPEZoneLayout layout;
            layout.setLowerZone (15, 48, setup.bendRange);
            instrument->setZoneLayout (layout);
        }
        else
        {
            instrument->enableLegacyMode (24, { 1, 17 });
            instrument->setPressureTrackingMode (juce::MPEInstrument::allNotesOnChannel);
            instrument->setPitchbendTrackingMode (juce::MPEInstrument::allNotesOnChannel);
            instrument->setTimbreTrackingMode (juce::MPEInstrument::allNotesOnChannel);
        }

        for (int i = 0; i < synthesiser->getNumVoices(); ++i)
            if (auto* voice = getVoice (i))
                voice->notePitchbendChanged();
    }

    applyLegacyBendRange (setup.bendRange);
}

void MorvelAP::applyPendingRequests()
{
    if (auto setup = voiceSetups.take())
        applyVoiceSetup (*setup);

    if (const auto semitones = requestedBendRange.exchange (-1); semitones >= 0)
        applyLegacyBendRange (semitones);
}

bool MorvelAP::isAudioIdle() const noexcept
{
    const auto last = lastBlockStartMs.load();
    return last == 0 || juce::Time::getMillisecondCounter() - last > 100;
}

bool MorvelAP::applyVoiceSetupWhileIdle()
{
    if (! voiceSetups.hasItem() && requestedBendRange.load() < 0)
        return true;

    // While blocks run, the audio thread applies it at its next block start.
    if (isAudioIdle())
        if (const juce::ScopedTryLock processingLock (getCallbackLock()); processingLock.isLocked())
        {
            applyPendingRequests();
            return true;
        }

    if (MessageThread::isCurrent())
        idleRetry.startTimer (50);

    return false;
}

void MorvelAP::IdleRetry::timerCallback()
{
    if (owner.applyVoiceSetupWhileIdle())
        stopTimer();
}

void MorvelAP::applyLegacyBendRange (int semitones)
{
    semitones = juce::jlimit (0, 96, semitones);

    if (appliedMpe == 1)
    {
        // The zone's master range: the layout changes only when the range does.
        juce::MPEZoneLayout layout;
        layout.setLowerZone (15, 48, semitones);

        if (layout != instrument->getZoneLayout())
            instrument->setZoneLayout (layout);

        return;
    }

    instrument->setLegacyModePitchbendRange (semitones);
    appliedBendRange = semitones;
}

//==============================================================================
void MorvelAP::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // A note in the first block after prepare plays its tables from its first sample.
    buildWavetables (getVoiceTree());

    processingRate = sampleRate;
    synthesiser->setCurrentPlaybackSampleRate (sampleRate);

    displayFilter->prepareToPlay (sampleRate, maximumBlockSize);
    spectrumTap->prepareToPlay (sampleRate, maximumBlockSize);
    spectrumTap->setFFTSizeMs (100.0f, 1);
    tapMidi.ensureSize (256);
}

void MorvelAP::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const ValueObjectReaders::Span valueObjectReads;    // the requests below read value objects too

    // The note handling's setup and pitch-bend range asked for since the last block.
    lastBlockStartMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    applyPendingRequests();

    // While a state loads the frame renders nothing and hands the synthesiser no MIDI. Held
    // notes carry over the load, so their releases are taken here, or they would hang after it.
    if (isApplyingStateThisBlock())
    {
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();

            if (message.isNoteOff() || message.isAllNotesOff() || message.isResetAllControllers()
                || (message.isController() && (message.getControllerNumber() == 64 || message.getControllerNumber() == 66)
                    && message.getControllerValue() < 64))
                synthesiser->handleMidiEvent (message);
        }
    }

    InternalPlugin::processBlock (buffer, midi);
}

void MorvelAP::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();

    // The synthesiser takes its MIDI whether it renders or not: nothing of it leaves the block.
    if (synthesiser->getNumVoices() == 0 || buffer.getNumChannels() == 1)
    {
        midi.clear();
        return;
    }

    updateAudioTaps();
    takeEditorMidi();
    followPitchBendParameter();

    const auto numSamples = buffer.getNumSamples();
    glideState.advance ((float) (numSamples * 1000.0 / processingRate));

    {
        // Voice parameters 0..61 are the processor's 1..62: their unmodulated values are worked
        // out once for every voice of the block, and the ranges a voice converts with stay
        // readable until the block ends. The parameters are fixed, so their value objects change
        // only by a replacement, which moves the process-wide count of them.
        const VoiceRangeReaders<MorvelVoice::numSharedParams>::ScopedBlock ranges (voiceRanges, [this] (int p)
        {
            return static_cast<const ParameterValueObject*> (params.getUnchecked (p + 1)->getValueObject());
        }, MorvelVoice::wholeNumberParams, MidiParam::getValueObjectReplacements());

        // The voices' synced sources read the transport where the block starts.
        const BlockTransport::ScopedBlock transport (blockTransport, sharedData != nullptr ? &sharedData->playHead : nullptr);

        voiceBlock = ++voiceBlocksRendered;
        synthesiser->renderNextBlock (buffer, midi, 0, numSamples);

        // The offsets of the voice parameters show the display voice's modulation, or none in a
        // block the display voice did not show it (no note, no modulation lists, or value objects
        // replaced since it wrote them).
        if (offsetsShown != OffsetsShown { voiceBlock, MidiParam::getValueObjectReplacements() })
            for (int i = voiceGainIndex; i <= unisonClarityIndex; ++i)
                params.getUnchecked (i)->getValueObject()->setBlockModOffset (0.0f);

        voiceBlock = 0;
    }

    buffer.applyGain (voiceSumGain);
    publishNoteSnapshot();

    // The tap only reads the block: through its own frame it would also fade and gain the output.
    tapMidi.clear();
    spectrumTap->processInternal (buffer, tapMidi);
    midi.clear();
}

int MorvelAP::oscillatorsDrivenBy (const ParameterValueObject* target) const noexcept
{
    // "Unison Detune", "Unison Spread" and "Unison Clarity" reach every oscillator.
    for (int i : { (int) unisonDetuneIndex, unisonDetuneIndex + 1, (int) unisonClarityIndex })
        if (params[i]->getValueObject() == target)
            return 0b111;

    // Rows of three from "V1 Volume" to "V3 Overtones": the column is the oscillator.
    constexpr int firstOscillatorIndex = 29;

    for (int i = firstOscillatorIndex; i < firstOscillatorIndex + 27; ++i)
        if (params[i]->getValueObject() == target)
            return 1 << ((i - firstOscillatorIndex) % 3);

    return 0;
}

void MorvelAP::updateAudioTaps()
{
    // The edges first: the oscillators are ordered again only when they change.
    std::uint32_t edges = 0;

    const auto reader = modulation.readPublished();
    const auto& snap = *reader;

    for (const auto& s : snap.lists[ModulationLists::modList])
    {
        if (s.source == nullptr || s.source->getModType() != AutoMod::audioFollowerType || ! s.source->isEnabled())
            continue;

        auto* follower = static_cast<AudioMod*> (s.source);

        const auto oscillator = follower->getSourceIndex() - 2;

        if (! juce::isPositiveAndBelow (oscillator, 3))
            continue;

        // An oscillator depends on a follower of another only through what the follower drives:
        // that oscillator's own parameters, or all three through the unison parameters. A cycle
        // leaves the order 0, 1, 2.
        for (int k = 0; k < s.numLinks; ++k)
        {
            const auto& link = snap.links[(size_t) (s.firstLink + k)];

            if (link.depth == 0.0f)
                continue;

            const auto driven = oscillatorsDrivenBy (link.target);

            for (int target = 0; target < 3; ++target)
                if ((driven & (1 << target)) != 0)
                    edges |= std::uint32_t (1) << (3 * target + oscillator);
        }
    }

    if (edges == routedEdges && RenderCaches::areEnabled())
        return;

    oscillatorRouting.clear();

    for (auto bits = edges; bits != 0; bits &= bits - 1)
    {
        const auto edge = std::countr_zero (bits);
        oscillatorRouting.addEdge (edge / 3, edge % 3);
    }

    oscillatorRouting.isAcyclic (3);
    routedEdges = edges;
}

//==============================================================================
void MorvelAP::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    // Voices share the value objects, so a value needs no copying; only the reactions remain.
    // Any thread: flags and atomics only.
    applyEnableCascades (index);

    // The range is only asked for here: a listener runs inside the parameter's listener lock,
    // and the audio thread may wait for that lock while it holds the processing lock. The audio
    // thread applies it at its next block, the message thread at the change message.
    if (index == pitchBendAmountIndex)
        requestedBendRange = (int) std::lround (params[pitchBendAmountIndex]->getPlainValue());

    if (index == portamentoIndex)
        for (int i = 0; i < synthesiser->getNumVoices(); ++i)
            if (auto* voice = getVoice (i))
                voice->setGlideRate (params[portamentoIndex]->getPlainValue());
}

void MorvelAP::applyEnableCascades (int index)
{
    const auto cascade = [this] (bool enabled, int probe, std::initializer_list<int> targets)
    {
        if (params[probe]->isTouched() == enabled)
            return;

        for (auto t : targets)
            params[t]->setTouchedFlag (enabled);
    };

    if (index == filterMixIndex)
        cascade (params[filterMixIndex]->getPlainValue() > 0.0f, filterFreqIndex,
                 { filterFreqIndex, filterResIndex, filterSlopeIndex, filterDriveIndex });
    else if (index == detuneEnvIndex)
        cascade (params[detuneEnvIndex]->getNormalisedValue() != 0.0f, detuneDecayIndex, { detuneDecayIndex });
    else if (index == unisonStackIndex)
        cascade (params[unisonStackIndex]->getPlainValue() > 1.0f, 59, { 59, 61, 60, 57, 58, 62 });
}

void MorvelAP::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (effectsHost != nullptr && source == effectsHost.get())
        pendingHostChange = source;

    // Parameters announce their changes here, on the message thread, also after a change that
    // the audio thread or the load thread made: while no block runs, the requests apply here.
    applyVoiceSetupWhileIdle();

    InternalPlugin::changeListenerCallback (source);
}

void MorvelAP::handleAsyncUpdate()
{
    if (auto* source = pendingHostChange.exchange (nullptr); source != nullptr && source == effectsHost.get())
        linkSlotParameters (true);

    releaseSettledSlotParameters();

    InternalPlugin::handleAsyncUpdate();
}

//==============================================================================
std::shared_ptr<WaveGenerator> MorvelAP::getOscillator (int n) const
{
    if (auto* voice = getVoice (0))
        return voice->getOscillator (n);

    return {};
}

int MorvelAP::getWaveType (int n) const
{
    if (auto oscillator = getOscillator (n))
        return oscillator->getWaveType();

    return -1;
}

void MorvelAP::setWaveTypeForAllVoices (int n, int type)
{
    if (! juce::isPositiveAndBelow (n, MorvelVoice::numOscillators))
        return;

    for (int i = 0; i < synthesiser->getNumVoices(); ++i)
        if (auto* voice = getVoice (i))
            if (auto oscillator = voice->getOscillator (n))
                oscillator->setWaveType (type);
}

void MorvelAP::setTopologyForAllVoices (int topology)
{
    voiceFilterKnobs->setTopology (topology);

    // Each filter stages the circuit; its audio path installs it at its next block.
    for (int i = 0; i < synthesiser->getNumVoices(); ++i)
        if (auto* voice = getVoice (i))
            voice->setFilterTopology (topology);
}

void MorvelAP::setFilterModeForAllVoices (int mode)
{
    voiceFilterKnobs->setFilterMode (mode);

    for (int i = 0; i < synthesiser->getNumVoices(); ++i)
        if (auto* voice = getVoice (i))
            voice->setFilterMode (mode);

    filterMode = mode;
}

void MorvelAP::adaptFilterModeToTopology (int topology)
{
    const auto mode = filterMode.load();
    const auto morphing = mode >= FilterModes::lpBpHp && mode <= FilterModes::lsPeakHs;
    const auto offersMorphing = topology == 14 || topology == 18;

    if (offersMorphing && ! morphing)
        setFilterModeForAllVoices (FilterModes::lpBpHp);
    else if (! offersMorphing && morphing)
        setFilterModeForAllVoices (FilterModes::lowPass);
}

void MorvelAP::syncDisplayFilter (MorvelVoice* voice)
{
    if (voice == nullptr)
        return;

    auto& source = voice->getFilter();

    if (source.getEffectiveType() != displayFilter->getTopology())
    {
        displayFilter->setTopology (source.getEffectiveType());
        displayFilter->filter.applyPendingTypeNow();   // never on the audio path: no fade needed
    }

    if (source.getFilterMode() != displayFilter->filter.getFilterMode())
        displayFilter->setFilterMode (source.getFilterMode());

    syncDisplayFilter();
    displayFilter->filter.responseChanged = true;
}

//==============================================================================
bool MorvelAP::postEditorMidi (const juce::MidiMessage& message)
{
    EditorMidiEvent event;
    event.size = juce::jmin (3, message.getRawDataSize());
    std::memcpy (event.bytes, message.getRawData(), (size_t) event.size);

    if (event.size == 0 || ! editorMidi.push (event))
        return false;

    editorMidiPending.fetch_add (1);
    return true;
}

void MorvelAP::takeEditorMidi()
{
    // Inline messages of three bytes: no allocation.
    const auto taken = editorMidi.popAll ([this] (const EditorMidiEvent& e)
    {
        synthesiser->handleMidiEvent (juce::MidiMessage (e.bytes, e.size));
    });

    if (taken > 0)
        editorMidiPending.fetch_sub (taken);
}

void MorvelAP::publishNoteSnapshot()
{
    // The display voice as getDisplayVoice finds it, from the voices kept by index: no lock. A
    // voice ends its tail without the instrument hearing of it, so this is looked at every block.
    const auto* voice = voiceAt (voicesByIndex, displayVoice.load());

    if (voice == nullptr)
        voice = voicesByIndex[0];

    const auto hasDisplayNote = voice != nullptr && voice->isActive();
    auto displayPitch = 0.0f;

    if (hasDisplayNote)
    {
        const auto note = voice->getCurrentlyPlayingNote();
        displayPitch = (float) note.initialNote + (float) note.totalPitchbendInSemitones;
    }

    // A held chord shows the same notes block after block: while the instrument's notes have not
    // moved since the last written snapshot and the display note is the same, nothing is read.
    const auto notesVersion = instrument->getNotesVersion();

    if (notesPublished && RenderCaches::areEnabled() && notesVersion == publishedNotesVersion
        && hasDisplayNote == publishedNotes.hasDisplayNote
        && std::bit_cast<std::uint32_t> (displayPitch) == std::bit_cast<std::uint32_t> (publishedNotes.displayPitch))
        return;

    SynthNoteSnapshot snapshot;
    snapshot.hasDisplayNote = hasDisplayNote;
    snapshot.displayPitch = displayPitch;

    for (int i = 0; i < instrument->getNumPlayingNotes() && snapshot.numNotes < SynthNoteSnapshot::maxNotes; ++i)
    {
        const auto& note = instrument->playingNote (i);

        if (! note.isValid() || note.keyState == juce::MPENote::off)
            continue;

        auto& n = snapshot.notes[(size_t) snapshot.numNotes++];
        n.pitch = (float) note.initialNote + (float) note.totalPitchbendInSemitones;
        n.pressure = note.pressure.asUnsignedFloat();
        n.timbre = note.timbre.asUnsignedFloat();
    }

    publishedNotesVersion = notesVersion;

    // A change that leaves what shows as it was (a pedal holding a released key) writes nothing.
    if (notesPublished && snapshot.sameAs (publishedNotes))
        return;

    notesPublished = noteSnapshot.tryWrite (snapshot);
    publishedNotes = snapshot;
}
