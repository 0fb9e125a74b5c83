#include "synth/MorvelVoice.h"

#include "core/dsp/BlockSums.h"
#include "core/dsp/NoDenormalsUnlessOff.h"
#include "core/dsp/RenderCaches.h"
#include "core/realtime/SmoothedTarget.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/MidiMod.h"
#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"
#include "synth/MorvelAP.h"
#include "synth/SynthParamRows.h"
#include "synth/VoiceRangeReaders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

// The voice's life: construction, parameters, notes, modulation and the block render. The
// oscillators and unison are in MorvelVoiceOscillators.cpp, the audio-rate modulation between
// oscillators in MorvelVoiceAudioModulation.cpp, the filter in MorvelVoiceFilter.cpp.

namespace
{
    /** Scales the first two channels of buffer by a gain ramping from one value to another over
        the block (as juce::AudioBuffer::applyGainRamp does: nothing on a cleared buffer, nothing
        at a gain of 1, zeros at 0), then by an envelope, sample by sample: in one pass, the same
        products in the same order as the two passes.
    */
    void applyGainAndEnvelope (juce::AudioBuffer<float>& buffer, float from, float to, const float* envelope, int numSamples) noexcept
    {
        const auto cleared = buffer.hasBeenCleared();

        for (int c = 0; c < 2; ++c)
        {
            auto* d = buffer.getWritePointer (c);

            if (cleared || (from == 1.0f && to == 1.0f))
            {
                for (int i = 0; i < numSamples; ++i)
                    d[i] = d[i] * envelope[i];
            }
            else if (from == to)
            {
                if (from == 0.0f)
                    for (int i = 0; i < numSamples; ++i)
                        d[i] = 0.0f * envelope[i];
                else
                    for (int i = 0; i < numSamples; ++i)
                        d[i] = d[i] * from * envelope[i];
            }
            else
            {
                const auto increment = (to - from) / (float) numSamples;
                auto gain = from;

                for (int i = 0; i < numSamples; ++i)
                {
                    d[i] = d[i] * gain * envelope[i];
                    gain += increment;
                }
            }
        }
    }

    /** Adds the first two channels of voice into output from startSample, as juce::AudioBuffer::addFrom
        does (nothing from a cleared voice; copied into a cleared output), in plain loops the compiler
        vectorises.
    */
    void addVoiceInto (juce::AudioBuffer<float>& output, int startSample, const juce::AudioBuffer<float>& voice, int numSamples) noexcept
    {
        if (numSamples <= 0 || voice.hasBeenCleared())
            return;

        for (int c = 0; c < juce::jmin (2, output.getNumChannels()); ++c)
        {
            const auto copies = output.hasBeenCleared();
            auto* d = output.getWritePointer (c, startSample);
            const auto* s = voice.getReadPointer (c);

            if (copies)
                std::copy (s, s + numSamples, d);
            else
                for (int i = 0; i < numSamples; ++i)
                    d[i] += s[i];
        }
    }

    /** Parameters whose values are whole numbers. */
    bool isIntegerParam (int p) noexcept
    {
        return juce::isPositiveAndBelow (p, 64) && ((MorvelVoice::wholeNumberParams >> p) & 1) != 0;
    }

    /** The transport of the block: the one the processor read for all its voices while it
        renders them, else the play head's own.
    */
    BlockTransport::Values transportOf (const MorvelAP* processor, const MySharedData* shared) noexcept
    {
        if (shared == nullptr)
            return {};

        if (processor != nullptr)
            if (const auto* values = processor->getBlockTransport().valuesFor (shared->playHead))
                return *values;

        return BlockTransport::read (shared->playHead);
    }

    float gainFromDecibels (float decibels) noexcept
    {
        return decibels <= -100.0f || ! std::isfinite (decibels) ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    }
}

//==============================================================================
MorvelVoice::MorvelVoice (int voiceIndex)
    : index (voiceIndex)
{
    // Every per-block buffer is sized once, for the longest block a render covers.
    voiceBuffer.setSize (2, maxBlockSize);

    for (auto& b : oscillatorBuffers)
        b.setSize (2, maxBlockSize);

    for (auto* curve : { &pitchCurve, &clarityCurve, &spreadCurve, &volumeCurve, &panCurve, &gainRamp })
        curve->assign ((size_t) maxBlockSize, 0.0f);

    filterCurves.assign ((size_t) (FlowFilter::numKnobs * maxBlockSize), 0.0f);
    unfilteredPiece.setSize (2, filterPieceLength);

    modArrays.assign ((size_t) (numModArrays * numOscillators * maxBlockSize), 0.0f);
    audioModRecords.resize ((size_t) maxAudioModRecords);

    sharedData = MySharedData::getInstance();

    const int waveTypes[] = { 4, 0, 0 };

    for (int k = 0; k < numOscillators; ++k)
    {
        auto osc = std::make_shared<WaveGenerator>();
        osc->prepare (maxBlockSize, maxUnison);
        osc->setRandomSeed ((juce::int64) (index * numOscillators + k + 1));
        osc->setWaveType (waveTypes[k]);
        osc->setWaveMode (1);
        osc->setShowsPlayedShape (false);     // applyPitchAndShape hands it the skew and tone it plays at
        osc->updateWavetable();
        oscillators[(size_t) k] = std::move (osc);
    }

    request.unisonCount = 1;
    request.increment = 1.0;
    request.voiceSettings = unison.data();
    request.focus = 1.0f;
    request.spread = 1.0f;
    request.feedbackSmoothing = 1.0f;

    {
        // The filter's parameters take their names, ranges and values from a flow filter's
        // knobs, and the filter its circuit, mode and targets from that filter's; the voice keeps
        // the value objects, not the processor.
        const auto filterKnobs = std::make_unique<FlowFilterProcessor>();
        buildParameters (*filterKnobs);
        setUpFilter (*filterKnobs);
    }

    // Listening is set up on the message thread, and only while the voice is still there.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<MorvelVoice> (this)]
    {
        if (auto* voice = weak.get())
            voice->registerParameterListeners();
    });

    addParamGroup (firstEnvelopeParam, firstEnvelopeParam + 6, "Envelope");
}

MorvelVoice::~MorvelVoice()
{
    masterReference.clear();

    for (auto* p : params)
        p->removeChangeListener (this);
}

void MorvelVoice::buildParameters (FlowFilterProcessor& filterKnobs)
{
    const auto plain = [this] (const char* name)
    {
        params.add (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));
    };

    plain ("Voice Gain");
    params.add (new MidiParam ("Pan", &strip.pan));

    for (auto* name : { "Attack", "Decay", "Sustain", "Release", "Attack Slope", "Decay Slope", "Release Slope" })
        plain (name);

    // 9..13 mirror the filter's parameters 1..5.
    for (int k = 1; k <= 5; ++k)
    {
        auto* source = filterKnobs.params[k];
        const auto name = source != nullptr ? source->getParamName() : juce::String ("invalid");
        params.add (new MidiParam (name, source));
    }

    for (auto* name : { "Filter LFO Freq", "Filter LFO Amp", "Filter LFO Warp", "Filter LFO Phase",
                        "Filter Env Attack", "Filter Env Decay", "Filter Env Sustain", "Filter Env Release",
                        "Filter Env Str", "Filter Attack Slope", "Filter Decay Slope", "Filter Release Slope",
                        "Detune Amount", "Detune Decay" })
        plain (name);

    // The oscillator and unison rows are the processor's own (it links the voice to them later).
    static_assert (SynthParamRows::numOscillators == numOscillators);

    for (const auto& row : SynthParamRows::oscillatorRows())
        for (int n = 1; n <= numOscillators; ++n)
            params.add (SynthParamRows::makeOscillatorParam (row, n));

    for (const auto& row : SynthParamRows::unisonRows())
        params.add (SynthParamRows::makeParam (row));

    jassert (params.size() == numSharedParams);
}

void MorvelVoice::registerParameterListeners()
{
    for (auto* p : params)
        p->addChangeListener (this);
}

void MorvelVoice::setOwner (TW_SynthAP* newOwner) noexcept
{
    owner = newOwner;
    processor = dynamic_cast<MorvelAP*> (newOwner);
}

std::shared_ptr<WaveGenerator> MorvelVoice::getOscillator (int i) const
{
    return juce::isPositiveAndBelow (i, numOscillators) ? oscillators[(size_t) i] : nullptr;
}

//==============================================================================
void MorvelVoice::saveOscillatorState (juce::ValueTree voiceTree) const
{
    if (! voiceTree.isValid())
        return;

    voiceTree.setProperty ("topology", filter.getEffectiveType(), nullptr);
    voiceTree.setProperty ("filterType", filter.getFilterMode(), nullptr);

    for (int i = 0; i < numOscillators; ++i)
    {
        auto child = voiceTree.getOrCreateChildWithName ("waveType" + juce::String (i), nullptr);
        oscillators[(size_t) i]->saveState (child);

        // What the parameters set is saved from their values, not from the oscillator, which
        // takes them (modulated) only when the audio thread next renders.
        child.setProperty ("skew", (double) juce::jlimit (-1.0f, 1.0f, params[firstSkewParam + i]->getPlainValue() / 100.0f), nullptr);
        child.setProperty ("blepOvertoneDepth", (double) params[firstOvertonesParam + i]->getPlainValue(), nullptr);
        child.setProperty ("toneOffset", (double) params[firstToneParam + i]->getPlainValue(), nullptr);
    }
}

void MorvelVoice::loadOscillatorState (const juce::ValueTree& voiceTree)
{
    if (! voiceTree.isValid())
        return;

    const int topology = voiceTree.getProperty ("topology", CreativeFilter::defaultType);
    setFilterTopology (topology == 0 ? CreativeFilter::defaultType : topology);
    setFilterMode (voiceTree.getProperty ("filterType", FilterModes::lowPass));

    if (voiceTree.hasProperty ("order"))
        params[firstFilterKnobParam + 3]->setPlainValue ((float) voiceTree.getProperty ("order", 1.0f));

    sendKnobsToFilter();

    for (int i = 0; i < numOscillators; ++i)
    {
        auto child = voiceTree.getChildWithName ("waveType" + juce::String (i));

        if (child.isValid())
            oscillators[(size_t) i]->loadState (child);

        oscillators[(size_t) i]->setSampleRate ((float) (currentRate > 0.0 ? currentRate : 44100.0));
    }
}

//==============================================================================
void MorvelVoice::setCurrentSampleRate (double newRate)
{
    if (newRate == currentRate || newRate <= 0.0)
        return;

    juce::MPESynthesiserVoice::setCurrentSampleRate (newRate);
    currentRate = newRate;

    for (auto& osc : oscillators)
        osc->setSampleRate ((float) newRate);

    filter.prepare ({ newRate, (juce::uint32) filterPieceLength, 2 });
    filterMix.reset (newRate, 0.005);
    filterMix.setCurrentAndTargetValue (params[firstFilterParam]->getPlainValue() / 100.0f);
    filterFadeIn.reset (newRate, 0.05);
    filterFadeIn.setCurrentAndTargetValue (-100.0f);
    strip.prepare (newRate);

    gainRampLength = (int) std::floor (newRate * 0.01);
    gainSmoother.reset (gainRampLength);
    gainSmoother.setCurrentAndTargetValue (gainSmoother.getTargetValue());
}

//==============================================================================
void MorvelVoice::glideFromPreviousNote (float newNote, float previousNote)
{
    auto reference = (float) getCurrentlyPlayingNote().initialNote;

    if (reference <= 0.0f && isActive())
        reference = previousNote;

    glideOffset = reference > 0.0f ? (reference + glideOffset) - newNote : 0.0f;
}

bool MorvelVoice::isGainEnvelopeActive() const noexcept
{
    if (modulation == nullptr)
        return false;

    const auto reader = modulation->readPublished();
    return isGainEnvelopeActiveIn (*reader);
}

bool MorvelVoice::isGainEnvelopeActiveIn (const ModulationLists::Snapshot& snap) const noexcept
{
    const auto& mods = snap.lists[ModulationLists::modList];

    if (mods.size() < 2)
        return false;

    const auto* amp = snap.voiceState (mods[1], index);
    return amp != nullptr && amp->active;
}

float MorvelVoice::modWheelPosition() const noexcept
{
    if (processor == nullptr)
        return 0.0f;

    const auto* vo = processor->params.getUnchecked (MorvelAP::modWheelIndex)->getValueObject();
    return vo != nullptr ? juce::jlimit (0.0f, 1.0f, vo->getNormalisedValue()) : 0.0f;
}

float MorvelVoice::gainForVelocity (float velocity) const noexcept
{
    // The base value (its unmodulated proportion: the gain envelope's offsets are not part of it)
    // moves every velocity's gain by its distance from the rest value.
    const auto base = juce::jlimit (0.0f, 1.0f, valueObject (voiceGainParam)->getNormalisedValue());

    return withActiveUnit (voiceGainParam, [velocity, base] (const auto& unit)
    {
        const auto trim = unit.scaleRange.convertFrom0to1 (base) - voiceGainRestDb;
        const auto curve = unit.scaleRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, velocity));
        // Within a rounding step of the rest value the curve plays as it is.
        return gainFromDecibels (std::abs (trim) < 1.0e-3f ? curve : juce::jmin (0.0f, curve + trim));
    });
}

float MorvelVoice::blockGainForVelocity (float velocity) noexcept
{
    // The key is read before the set the conversion reads (the block's, when the processor
    // renders the voice); a voice rendered on its own converts every time.
    const auto* vo = valueObject (voiceGainParam);
    const auto set = processor != nullptr ? processor->getVoiceRanges().rangeSetKeyOf (voiceGainParam, vo) : std::nullopt;

    if (! set.has_value() || ! RenderCaches::areEnabled())
        velocityGains.forget();

    const VelocityGainInputs inputs { std::bit_cast<std::uint32_t> (velocity),
                                      std::bit_cast<std::uint32_t> (vo->getNormalisedValue()),
                                      set.value_or (RangeSetKey {}) };

    return velocityGains.get (inputs, [this, velocity] (const VelocityGainInputs&) { return gainForVelocity (velocity); });
}

void MorvelVoice::noteStarted()
{
    commitPendingFilterType();

    if (processor != nullptr)
        processor->setDisplayVoice (index);

    const auto note = getCurrentlyPlayingNote();
    const auto velocity = note.noteOnVelocity.asUnsignedFloat();
    const auto wasSounding = isGainEnvelopeActive();

    refreshBaseValues();

    if (! wasSounding)
    {
        phases.fill (0.0);
        filter.reset();
        filterSnapPending = true;
        dcPreviousIn[0] = dcPreviousIn[1] = dcPreviousOut[0] = dcPreviousOut[1] = 0.0f;

        for (auto& r : audioModRecords)
            r.value = r.holdCounter = r.heldValue = 0.0f;

        for (auto& f : feedback)
            f.smoothed = 0.0f;

        for (auto& c : curveStates)
            c.levelStartsAtTarget = true;

        const auto gain = gainForVelocity (velocity);
        gainSmoother.setCurrentAndTargetValue (gain);
    }

    const auto rate = currentRate > 0.0 ? currentRate : 44100.0;
    const auto increment = juce::MathConstants<double>::twoPi
                         * juce::MidiMessage::getMidiNoteInHertz (note.initialNote, 440.0) / rate;

    detuneEnvelope = getModulatedValue (detuneAmountParam) / 100.0f;
    updateUnisonLayout();

    for (int k = 0; k < numOscillators; ++k)
    {
        phaseIncrements[(size_t) k] = increment;
        oscillators[(size_t) k]->setPhaseIncrement ((float) increment);
    }

    if (modulation != nullptr)
    {
        ModulationLists::NoteValues values;
        values.velocity = velocity;
        values.pressure = note.pressure.asUnsignedFloat();
        values.pitchBend = note.pitchbend.asUnsignedFloat();
        values.timbre = note.timbre.asUnsignedFloat();
        modulation->startVoice (index, values, wasSounding);
    }
}

void MorvelVoice::noteStopped (bool allowTailOff)
{
    const auto releaseVelocity = getCurrentlyPlayingNote().noteOffVelocity.asUnsignedFloat();

    if (! allowTailOff)
    {
        if (modulation != nullptr)
            modulation->stopVoice (index, false, releaseVelocity);

        releaseModStates();
        return;
    }

    if (modulation != nullptr)
        modulation->stopVoice (index, true, releaseVelocity);
}

void MorvelVoice::releaseModStates() noexcept
{
    if (modulation == nullptr)
        return;

    const auto reader = modulation->readPublished();

    for (const int list : { (int) ModulationLists::modList, (int) ModulationLists::midiList })
    {
        for (const auto& entry : reader->lists[(size_t) list])
        {
            if (auto* state = reader->voiceState (entry, index))
            {
                state->active = false;
                state->time = 0.0f;

                if (list == ModulationLists::modList)
                    state->inputLevel = 0.0f;
            }
        }
    }
}

void MorvelVoice::notePressureChanged()
{
    if (modulation != nullptr)
        modulation->setVoiceMidiInput (index, MidiMod::aftertouch, getCurrentlyPlayingNote().pressure.asUnsignedFloat());
}

void MorvelVoice::notePitchbendChanged()
{
    if (modulation != nullptr)
        modulation->setVoiceMidiInput (index, MidiMod::mpeX, getCurrentlyPlayingNote().pitchbend.asUnsignedFloat());
}

void MorvelVoice::noteTimbreChanged()
{
    if (modulation != nullptr)
        modulation->setVoiceMidiInput (index, MidiMod::mpeY, getCurrentlyPlayingNote().timbre.asUnsignedFloat());
}

//==============================================================================
void MorvelVoice::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int p = 0; p < params.size(); ++p)
    {
        if (params[p] == source)
        {
            applyParameterChange (p);
            return;
        }
    }
}

void MorvelVoice::applyParameterChange (int p)
{
    const auto value = params[p]->getPlainValue();
    const auto oscillatorOf = [p] (int first) { return juce::isPositiveAndBelow (p - first, numOscillators) ? p - first : -1; };

    if (p == unisonStackParam || p == unisonDetuneParam || p == unisonSpreadParam || p == unisonGravityParam)
    {
        // The layout belongs to the audio thread, which lays it out again at every oscillator pass.
        return;
    }

    // Volume, pan and phase belong to the audio thread, which reads them at every block.
    if (const auto k3 = oscillatorOf (firstToneParam); k3 >= 0)
        oscillators[(size_t) k3]->setToneOffset (value);
    else if (const auto k4 = oscillatorOf (firstSkewParam); k4 >= 0)
        oscillators[(size_t) k4]->setSkew (value / 100.0f);
    else if (const auto k6 = oscillatorOf (firstOvertonesParam); k6 >= 0)
        oscillators[(size_t) k6]->setTableParameter (value);
}

//==============================================================================
void MorvelVoice::refreshBaseValues() noexcept
{
    for (int p = 0; p < numSharedParams; ++p)
    {
        const auto* vo = valueObject (p);
        const auto ranges = vo->readRanges();
        auto v = ranges->active().scaleRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, vo->getNormalisedValue()));
        modulatedValues[(size_t) p] = isIntegerParam (p) ? std::round (v) : v;
    }
}

// Inline in processModulation, which asks for one at every block.
[[gnu::always_inline]] inline ModulationLists::BlockContext MorvelVoice::makeContext (int startSample) const noexcept
{
    // The transport as the processor's own passes see it, moved on to where this block starts.
    ModulationLists::BlockContext context;
    context.sampleRate = currentRate > 0.0 ? currentRate : 44100.0;
    context.isInstrument = true;
    context.voiceBlock = processor != nullptr ? processor->getVoiceBlock() : 0;

    const auto transport = transportOf (processor, sharedData.get());
    context.tempo = transport.tempo;

    if (transport.hasPosition)
    {
        if (transport.hasTimeSignature)
            context.beatsPerBar = transport.beatsPerBar;

        context.barLengthInQuarterNotes = transport.barLengthInQuarterNotes;
        context.ppqPosition = transport.ppqPosition
                            + juce::jmax (0, startSample) / context.sampleRate * context.tempo / 60.0;
    }

    return context;
}

double MorvelVoice::getTempo() const noexcept
{
    return transportOf (processor, sharedData.get()).tempo;
}

void MorvelVoice::processModulation (int numSamples, int startSample)
{
    sourcesKeepVoice = false;
    gainEnvelopeWasActive = false;

    if (modulation == nullptr)
    {
        refreshBaseValues();
        return;
    }

    const auto n = juce::jlimit (0, maxBlockSize, numSamples);
    const auto reader = modulation->readPublished();
    const auto& snap = *reader;

    // Whether the gain envelope sounded as the block began, asked for by renderNextBlock: nothing
    // of the block before this pass starts or stops a source.
    gainEnvelopeWasActive = isGainEnvelopeActiveIn (snap);

    // The lists whose states this voice last marked (updatePitchAndShape) have none of them shown
    // unless this is the voice shown.
    auto context = makeContext (startSample);
    context.unshownGeneration = markedStates.shown ? 0 : markedStates.generation;

    if (modulation->renderVoice (index, n, context))
    {
        // The gain envelope finished its release: the note is over.
        releaseModStates();
        clearCurrentNote();
    }

    // Every voice parameter starts the block unmodulated: per-sample buffers (shared by the
    // voices, each filling them right before it renders) and this voice's block sums. Buffers no
    // link drives stay silent, so only the linked ones need writing.
    std::array<float, numSharedParams> sums;      // set below: taken whole, or added to from 0
    std::uint64_t summed = 0;      // bit p: sums[p] was added to

    linkTable.update (snap, [this] (const ParameterValueObject* vo) { return indexOfValueObject (vo); });

    const auto released = linkTable.takeReleased();
    const auto linked = linkTable.getLinked();
    const auto& objects = currentValueObjects();

    // The block's plan, worked out by the render above: its links and the last voice's record.
    const auto block = processor != nullptr ? processor->getVoiceBlock() : 0;
    const auto& plan = ModulationLists::planVoices (snap, block);

    // Nothing after this pass in the block starts or stops a source: the voice's sources keep it
    // going or not as they stand now.
    sourcesKeepVoice = anyCheckedSourceActive (snap, plan);

    // The filter envelope opens the cutoff by its link's depth times twice "Filter Env Str" as
    // this voice plays it (its middle plays the link as it is).
    constexpr auto strengthBit = std::uint64_t (1) << filterEnvelopeStrengthParam;
    auto strengthOffset = 0.0f;

    if ((linked & strengthBit) != 0)
        forEachActiveLink (snap, plan, [&] (const ModulationLists::Snapshot::Source&, const AutoMod::ModState& state, const AutoMod::ResolvedLink& link, int p)
        {
            if (p == filterEnvelopeStrengthParam)
                strengthOffset += state.getLastOutput() * link.depth;
        });

    // Unmoved by this voice's modulation, the strength is the block's own plain value, worked out
    // once for every voice.
    const auto* blockStrength = strengthOffset == 0.0f && processor != nullptr
                              ? processor->getVoiceRanges().basePlainOf (filterEnvelopeStrengthParam, objects[(size_t) filterEnvelopeStrengthParam])
                              : nullptr;

    // The scale of the filter envelope's cutoff link, and that envelope: only a voice that
    // applies its links itself (rather than taking the last voice's sums) needs them.
    const auto envelopeScaleNow = [&]
    {
        return 2.0f * (blockStrength != nullptr ? juce::jlimit (0.0f, 1.0f, *blockStrength)
                                                : withActiveUnit (filterEnvelopeStrengthParam, [&] (const auto& unit)
        {
            const auto proportion = objects[(size_t) filterEnvelopeStrengthParam]->getNormalisedValue() + strengthOffset;
            return juce::jlimit (0.0f, 1.0f, unit.scaleRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion)));
        }));
    };

    const auto filterEnvelopeEntry = [&]() -> const ModulationLists::Snapshot::Source*
    {
        return processor != nullptr && snap.lists[ModulationLists::modList].size() > filterEnvelopePosition
             ? &snap.lists[ModulationLists::modList][filterEnvelopePosition] : nullptr;
    };

    // The ranges are read through the processor's readers of this block when it renders us, else
    // through a counted reader of our own per value.
    const auto* blockRanges = processor != nullptr ? &processor->getVoiceRanges() : nullptr;
    const auto* blockPlains = blockRanges != nullptr ? blockRanges->blockPlainsFor (objects, knownReplacements, blockObjectsMatch) : nullptr;

    // The voices of a block struck together apply their links alike: a voice whose links bring
    // what the last voice's brought finds the shared buffers written already, and takes its sums.
    // The record of the last voice's lives in the lists' plan, which forgets it at every block
    // and with every new plan; a voice shares it only while it plays the block's own value
    // objects and filter envelope strength, as every voice of the block then does.
    auto& applied = plan.getAppliedLinks();
    auto& inputs = describedLinks;
    const auto shares = RenderCaches::areEnabled() && released == 0 && block != 0 && blockPlains != nullptr
                     && blockStrength != nullptr && describeAppliedLinks (snap, plan, n, block, inputs);
    const auto takesSums = shares && applied.valid && applied.inputs == inputs;

    // The mod wheel opens the cutoff from its value towards the top of its range.
    constexpr auto cutoff = (size_t) firstFilterKnobParam;
    const auto wheel = modWheelPosition();
    cutoffWheelOffset = wheel > 0.0f ? wheel * (1.0f - juce::jlimit (0.0f, 1.0f, objects[cutoff]->getNormalisedValue())) : 0.0f;

    // A voice that moves its values as the last one did plays that voice's values (the voice
    // shown goes on for the offsets it shows).
    const auto tookValues = takesSums && takeMovedValues (applied);

    if (tookValues && ! displayVoice)
        return;

    if (takesSums)
    {
        std::copy_n (applied.sums.begin(), numSharedParams, sums.begin());
        summed = applied.summed;
    }
    else
    {
        sums.fill (0.0f);
        applyLinks (snap, plan, n, released, linked, envelopeScaleNow(), filterEnvelopeEntry(), sums, summed);

        applied.valid = shares;

        if (shares)
        {
            applied.inputs = inputs;
            std::copy_n (sums.begin(), numSharedParams, applied.sums.begin());
            applied.summed = summed;
        }
    }

    if (wheel > 0.0f)
    {
        sums[cutoff] += cutoffWheelOffset;
        summed |= std::uint64_t (1) << cutoff;
    }

    // A voice that took the last voice's values (which takes the block's plain values) plays
    // them already.
    if (! tookValues)
    {
        if (blockPlains != nullptr)
        {
            std::array<float, numSharedParams> bases;      // bases[p] is read only for the values moved
            const auto moved = moveBlockPlains (blockPlains, sums, summed, *blockRanges, bases);

            // Every voice that shares the links keeps what it played for the next one.
            if (shares)
            {
                applied.moved = moved;
                applied.movedFrom = describeMoves (moved, bases);
                std::copy_n (modulatedValues.begin(), numSharedParams, applied.values.begin());
            }
        }
        else
        {
            for (int p = 0; p < numSharedParams; ++p)
                modulatedValues[(size_t) p] = modulatedPlainValue (p, *objects[(size_t) p], sums[(size_t) p], blockRanges);
        }
    }

    // Only the display voice shows its offsets on the controls.
    if (displayVoice)
        showOffsets (sums, summed);
}

void MorvelVoice::showOffsets (const std::array<float, numSharedParams>& sums, std::uint64_t summed) const noexcept
{
    // A value no link moved has no offset (its sum stayed 0): it shows 0, with no look at it.
    const auto& objects = currentValueObjects();

    for (int p = 0; p < numSharedParams; ++p)
        if ((summed & (std::uint64_t (1) << p)) == 0)
            objects[(size_t) p]->setBlockModOffset (0.0f);

    for (auto bits = summed & ((std::uint64_t (1) << numSharedParams) - 1); bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        objects[(size_t) p]->setBlockModOffset (sums[(size_t) p]);
    }

    if (processor != nullptr)
        processor->noteOffsetsShown (knownReplacements);
}

VoiceModulationPlan::AppliedLinks::MovedFrom MorvelVoice::describeMoves (std::uint64_t moved, const std::array<float, numSharedParams>& bases) const noexcept
{
    VoiceModulationPlan::AppliedLinks::MovedFrom from;
    from.ownOffset = std::bit_cast<std::uint32_t> (cutoffWheelOffset);
    size_t k = 0;

    for (auto bits = moved; bits != 0 && k < from.proportions.size(); bits &= bits - 1)
        from.proportions[k++] = std::bit_cast<std::uint32_t> (bases[(size_t) std::countr_zero (bits)]);

    return from;
}

bool MorvelVoice::takeMovedValues (const VoiceModulationPlan::AppliedLinks& applied) noexcept
{
    const auto& objects = currentValueObjects();

    // The sums are the last voice's; with the wheel's offset too, the same values move.
    std::array<float, numSharedParams> bases;
    std::uint64_t moved = applied.moved;

    for (auto bits = moved; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        bases[(size_t) p] = objects[(size_t) p]->getNormalisedValue();
    }

    if (! (describeMoves (moved, bases) == applied.movedFrom))
        return false;

    std::copy_n (applied.values.begin(), numSharedParams, modulatedValues.begin());
    return true;
}

bool MorvelVoice::describeAppliedLinks (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, int n, std::uint64_t block,
                                        VoiceModulationPlan::AppliedLinks::Inputs& inputs) noexcept
{
    using Applied = VoiceModulationPlan::AppliedLinks;

    const auto previousLinks = inputs.numLinks;
    inputs.numSamples = n;
    inputs.numLinks = 0;

    // Each link brings a fill of one value or a source's shared run, which reaches the block and
    // a buffer; any other contribution is not described.
    constexpr auto isFill = std::uint64_t (1) << 63;
    auto described = true;

    forEachActiveLink (snap, plan, [&] (const ModulationLists::Snapshot::Source& entry, const AutoMod::ModState& state, const AutoMod::ResolvedLink& link, int)
    {
        if (! described)
            return;

        if (inputs.numLinks == Applied::maxLinks || (int) state.output.size() < n || link.target->voiceModBuffer.getWritable() == nullptr)
            described = false;
        else if (state.holdsFillOf (*entry.source))
            inputs.links[(size_t) inputs.numLinks++] = isFill | std::bit_cast<std::uint32_t> (state.getLastOutput());
        else if (const auto run = state.sharedRunOf (*entry.source, block); run != 0 && run < isFill)
            inputs.links[(size_t) inputs.numLinks++] = run;
        else
            described = false;
    });

    // Past its links a description holds 0, as a fresh one does: it is compared whole.
    for (auto k = inputs.numLinks; k < previousLinks; ++k)
        inputs.links[(size_t) k] = 0;

    return described;
}

void MorvelVoice::applyLinks (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, int n, std::uint64_t released,
                              std::uint64_t linked, float envelopeScale,
                              const ModulationLists::Snapshot::Source* filterEnvelope, std::array<float, numSharedParams>& sums,
                              std::uint64_t& summed) noexcept
{
    const auto& objects = currentValueObjects();

    // A linked buffer starts as one value on every sample, 0, kept in held until a link of varying
    // samples needs it written; links of sources that fill their block with one value add to
    // that value. A buffer that only such links drive is written once, at the end.
    const auto holdsWhileHeld = RenderCaches::areEnabled();
    std::array<float, numSharedParams> held;     // held[p] is read only while bit p of unwritten is set
    std::uint64_t unwritten = 0;   // bit p: buffer p is held[p] on every sample, and not written yet

    constexpr auto sharedBits = (std::uint64_t (1) << numSharedParams) - 1;

    for (auto bits = (released | linked) & sharedBits; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);

        auto* samples = objects[(size_t) p]->voiceModBuffer.getWritable();

        if (samples == nullptr)
            continue;      // never a link's target: it reads as zeros

        if ((released & (std::uint64_t (1) << p)) != 0)
            std::fill_n (samples, ParameterValueObject::maxModSamples, 0.0f);
        else if (holdsWhileHeld)
        {
            held[(size_t) p] = 0.0f;
            unwritten |= std::uint64_t (1) << p;
        }
        else
            juce::FloatVectorOperations::clear (samples, n);
    }

    forEachActiveLink (snap, plan, [&] (const ModulationLists::Snapshot::Source& entry, const AutoMod::ModState& state, const AutoMod::ResolvedLink& link, int p)
    {
        const auto depth = &entry == filterEnvelope && p == firstFilterKnobParam ? link.depth * envelopeScale : link.depth;

        const auto bit = std::uint64_t (1) << p;

        if (auto* samples = link.target->voiceModBuffer.getWritable(); samples != nullptr && n > 0 && (int) state.output.size() >= n)
        {
            // A fill of c adds x + c * depth on every sample: one product, added as a number.
            const auto filled = holdsWhileHeld && state.holdsFillOf (*entry.source);
            const auto isUnwritten = (unwritten & bit) != 0 && link.target == objects[(size_t) p];

            if (filled && isUnwritten)
            {
                held[(size_t) p] += state.getLastOutput() * depth;
            }
            else if (filled)
            {
                BlockSums::add (samples, state.getLastOutput() * depth, n);
            }
            else if (isUnwritten)
            {
                BlockSums::setScaled (samples, held[(size_t) p], state.output.data(), depth, n);
                unwritten &= ~bit;
            }
            else
            {
                BlockSums::addScaled (samples, state.output.data(), depth, n);
            }
        }

        sums[(size_t) p] += state.getLastOutput() * depth;
        summed |= bit;
    });

    for (auto bits = unwritten; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        BlockSums::fill (objects[(size_t) p]->voiceModBuffer.getWritable(), held[(size_t) p], n);
    }
}

template <typename Use>
void MorvelVoice::forEachActiveLink (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan, Use&& use) noexcept
{
    // The voice is checked once here rather than at every link, as voiceState does.
    auto* const* voiceStates = snap.statesOfVoice (index);

    // The links of enabled sources with a depth, found once per block for every voice.
    for (const auto& step : plan.getLinks())
    {
        const auto& entry = snap.lists[step.list][step.entry];

        // The meta knobs render at the processor: their values count for every voice.
        const auto* state = step.list == ModulationLists::metaList ? entry.state
                                                                   : ModulationLists::Snapshot::stateAmong (voiceStates, entry);

        if (state == nullptr)
            continue;

        const auto& link = snap.links[step.link];
        const auto resolved = linkTable.targetOf ((int) step.link);
        const auto p = resolved != VoiceLinkTable::unresolved ? resolved : indexOfValueObject (link.target);

        if (p >= 0)
            use (entry, *state, link, p);
    }
}

std::uint64_t MorvelVoice::moveBlockPlains (const float* blockPlains, const std::array<float, numSharedParams>& sums, std::uint64_t summed,
                                            const VoiceRangeReaders<numSharedParams>& blockRanges,
                                            std::array<float, numSharedParams>& bases) noexcept
{
    const auto& objects = currentValueObjects();

    // The values this voice's modulation moves, each from its proportion as read here.
    std::uint64_t moved = 0;

    for (auto bits = summed; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);

        if (sums[(size_t) p] != 0.0f)
        {
            moved |= std::uint64_t (1) << p;
            bases[(size_t) p] = objects[(size_t) p]->getNormalisedValue();
        }
    }

    // The voices of a block struck together move the same values alike: a voice whose moves are
    // the last one's plays the values that voice worked out (the plain render works out its own).
    VoiceRangeReaders<numSharedParams>::VoiceValuesInputs inputs;
    const auto keeps = RenderCaches::areEnabled() && blockRanges.fillVoiceValuesInputs (inputs, moved, sums.data(), bases.data());

    if (const auto* kept = keeps ? blockRanges.keptVoiceValuesFor (inputs) : nullptr)
    {
        std::copy_n (kept, numSharedParams, modulatedValues.begin());
        return moved;
    }

    // The block's values as every voice of it plays them unmodulated, then the values moved.
    std::copy_n (blockPlains, numSharedParams, modulatedValues.begin());

    for (auto bits = moved; bits != 0; bits &= bits - 1)
    {
        const auto p = std::countr_zero (bits);
        modulatedValues[(size_t) p] = modulatedPlainValueAt (p, *objects[(size_t) p], bases[(size_t) p], sums[(size_t) p], &blockRanges);
    }

    if (keeps)
        blockRanges.keepVoiceValues (inputs, modulatedValues.data());

    return moved;
}

float MorvelVoice::modulatedPlainValue (int p, const ParameterValueObject& vo, float offset,
                                        const VoiceRangeReaders<numSharedParams>* blockRanges) noexcept
{
    // Unmoved by this voice's modulation: the value the block worked out once for every voice.
    const auto* basePlain = offset == 0.0f && blockRanges != nullptr ? blockRanges->basePlainOf (p, &vo) : nullptr;

    if (basePlain == nullptr)
        return modulatedPlainValueAt (p, vo, vo.getNormalisedValue(), offset, blockRanges);

    return isIntegerParam (p) ? std::round (*basePlain) : *basePlain;
}

float MorvelVoice::modulatedPlainValueAt (int p, const ParameterValueObject& vo, float base, float offset,
                                          const VoiceRangeReaders<numSharedParams>* blockRanges) noexcept
{
    // Converted again only when the proportion or the range moved since the last block.
    const auto proportion = juce::jlimit (0.0f, 1.0f, base + offset);
    const auto set = blockRanges != nullptr ? blockRanges->rangeSetKeyOf (p, &vo) : std::nullopt;
    const auto* unit = set.has_value() ? blockRanges->activeUnitOf (p, &vo) : nullptr;
    const auto v = unit != nullptr ? plainValues.plainFor (p, *unit, proportion, *set)
                                   : plainValues.plainFor (p, vo, proportion);
    return isIntegerParam (p) ? std::round (v) : v;
}

void MorvelVoice::lookUpValueObjects (std::uint64_t replacements) const noexcept
{
    // One tight pass: each lookup reads one of the voice's parameters, rarely in cache, and here
    // those reads overlap instead of waiting one after the other.
    for (int p = 0; p < numSharedParams; ++p)
        valueObjects[(size_t) p] = params.getUnchecked (p)->getValueObject();

    knownReplacements = replacements;
}

const ParameterValueObject::UnitRecord* MorvelVoice::blockUnitOf (int p) const noexcept
{
    return processor != nullptr ? processor->getVoiceRanges().activeUnitOf (p, valueObject (p)) : nullptr;
}

bool MorvelVoice::anyCheckedSourceActive (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan) const noexcept
{
    const auto& mods = snap.lists[ModulationLists::modList];

    for (const auto i : plan.getActivityChecks())
        if (const auto* state = snap.voiceState (mods[i], index); state != nullptr && state->active)
            return true;

    return false;
}

int MorvelVoice::indexOfValueObject (const ParameterValueObject* vo) const noexcept
{
    for (int p = 0; p < numSharedParams; ++p)
        if (valueObject (p) == vo)
            return p;

    return -1;
}

//==============================================================================
void MorvelVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    numSamples = juce::jmin (numSamples, maxBlockSize, output.getNumSamples() - startSample);

    if (numSamples <= 0)
        return;

    // The voice buffer is written by the block's first oscillator, or cleared when none sounds.
    // The oscillators' buffers are only ever sized with it (here, and to the same length where an
    // oscillator renders), so its length tells whether any of them needs sizing.
    if (voiceBuffer.getNumSamples() != numSamples)
    {
        voiceBuffer.setSize (2, numSamples, false, false, true);

        for (auto& b : oscillatorBuffers)
            b.setSize (2, numSamples, false, false, true);
    }

    voiceBufferMixed = false;

    if (! RenderCaches::areEnabled())
        forgetBlockConversions();

    updatePitchAndShape (numSamples);
    processModulation (numSamples, startSample);
    applyPitchAndShape (numSamples);

    const auto wasActive = gainEnvelopeWasActive;

    if (wasActive || isGainEnvelopeActive())
    {
        renderOscillators (numSamples);

        if (! voiceBufferMixed)
            voiceBuffer.clear();

        // The velocity gain ramps over the block towards what the velocity source says now.
        if (modulation != nullptr)
        {
            const auto reader = modulation->readPublished();

            if (const auto* entry = reader->find (ModulationLists::midiList, MidiMod::velocity))
                if (const auto* state = reader->voiceState (*entry, index))
                    gainSmoother.setTargetValue (blockGainForVelocity (state->getLastOutput()));
        }

        const auto from = gainSmoother.getCurrentValue();
        gainSmoother.skip (numSamples);
        const auto to = gainSmoother.getCurrentValue();

        // The gain envelope (and whatever else drives "Voice Gain") shapes the voice per sample.
        applyGainAndEnvelope (voiceBuffer, from, to, valueObject (voiceGainParam)->voiceModBuffer.data(), numSamples);
    }
    else
    {
        voiceBuffer.clear();
    }

    // A voice no source keeps going ends once its oscillators fall silent; while a source is
    // active (a held note's envelope) the level is not needed.
    const auto mayEnd = ! anyEnabledSourceActive() && isActive();
    const auto rmsSum = mayEnd ? voiceBuffer.getRMSLevel (1, 0, numSamples) + voiceBuffer.getRMSLevel (0, 0, numSamples) : 1.0f;

    handValuesToFilter (numSamples);
    runFilter (numSamples);
    applyDcBlocker (numSamples);

    if (mayEnd && ! (rmsSum > 0.0f))
    {
        clearCurrentNote();
        glideOffset = 0.0f;
        filter.reset();
    }

    strip.process (voiceBuffer);

    addVoiceInto (output, startSample, voiceBuffer, numSamples);
}

void MorvelVoice::forgetBlockConversions() noexcept
{
    for (int k = 0; k < numOscillators; ++k)
    {
        pitchFactors[(size_t) k].forget();
        toneRatios[(size_t) k].forget();
        volumeGains[(size_t) k].forget();
        panProportions[(size_t) k].forget();
    }

    for (auto& held : heldKnobPlains)
        held.forget();

    for (auto& curves : settledCurves)
        curves.valid = false;

    velocityGains.forget();

    curveFollow.forget();
    laidOutUnison = {};
    noteFrequencies.forget();
}

void MorvelVoice::applyDcBlocker (int numSamples) noexcept
{
    constexpr float r = 0.9995f;

    // Both channels in one loop: their recurrences run side by side.
    auto* left = voiceBuffer.getWritePointer (0);
    auto* right = voiceBuffer.getWritePointer (1);
    auto inLeft = dcPreviousIn[0], outLeft = dcPreviousOut[0];
    auto inRight = dcPreviousIn[1], outRight = dcPreviousOut[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], rt = right[i];
        outLeft = l - inLeft + r * outLeft;
        outRight = rt - inRight + r * outRight;
        inLeft = l;
        inRight = rt;
        left[i] = outLeft;
        right[i] = outRight;
    }

    dcPreviousIn[0] = inLeft;
    dcPreviousOut[0] = outLeft;
    dcPreviousIn[1] = inRight;
    dcPreviousOut[1] = outRight;
}
