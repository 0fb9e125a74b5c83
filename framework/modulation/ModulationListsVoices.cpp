#include "framework/modulation/ModulationLists.h"

#include "core/dsp/RenderCaches.h"
#include "framework/modulation/MidiMod.h"
#include "framework/modulation/WaveGenMod.h"

#include <atomic>

// The voices' modulation states: starting, stopping, their MIDI input and their render.

//==============================================================================
void ModulationLists::startVoice (int voice, const NoteValues& note, bool continuing)
{
    const auto reader = published.read();
    const auto& snap = *reader;
    const auto& mods = snap.lists[modList];

    // Envelopes continue from their level while the voice still sounds with its amplitude
    // envelope (the second source) active.
    auto* amp = mods.size() > 1 ? snap.voiceState (mods[1], voice) : nullptr;
    const auto hardReset = ! (continuing && amp != nullptr && amp->active);

    for (const auto& entry : mods)
    {
        auto* state = snap.voiceState (entry, voice);

        if (state == nullptr)
            continue;

        state->inputLevel = 1.0f;

        if (entry.source->isEnabled() && entry.source->getModType() != AutoMod::emptySlotType)
            entry.source->start (state, hardReset);
        else
            state->active = false;
    }

    const auto& midi = snap.lists[midiList];

    for (size_t i = 0; i < midi.size(); ++i)
    {
        if (auto* state = snap.voiceState (midi[i], voice))
        {
            state->noteStartCounter = 0;
            state->sampleCounter = 0;
            state->inputLevel = i == 0 ? note.velocity
                              : i == 1 ? note.pressure
                              : i == 2 ? note.pitchBend
                              : i == 3 ? note.timbre
                              : 0.0f;
        }
    }
}

void ModulationLists::stopVoice (int voice, bool allowTailOff, float releaseVelocity)
{
    const auto reader = published.read();
    const auto& snap = *reader;

    if (auto* entry = snap.find (midiList, MidiMod::releaseVelocity))
        if (auto* state = snap.voiceState (*entry, voice))
            state->inputLevel = releaseVelocity;

    if (! allowTailOff)
        return;

    for (const auto& entry : snap.lists[modList])
    {
        if (auto* state = snap.voiceState (entry, voice))
        {
            state->inputLevel = 0.0f;
            state->noteStopCounter = 0;
        }
    }
}

void ModulationLists::setVoiceMidiInput (int voice, int midiIndex, float value)
{
    const auto reader = published.read();

    if (auto* entry = reader->find (midiList, midiIndex))
        if (auto* state = reader->voiceState (*entry, voice))
            state->inputLevel = value;
}

namespace
{
    /** How a voice renders an entry of the modulation or MIDI list, or false for not at all: the
        modulation list's MIDI sources render through the MIDI list, and an empty slot renders
        nothing. With the render caches on, a state that nothing reads unless its voice is shown
        (an LFO linked to nothing; a MIDI source linked to nothing but the velocity, which the
        voices read for their gain) is rendered only on the shown voice (see planVoices).
    */
    bool renderOf (const ModulationLists::Snapshot& snap, int list, const ModulationLists::Snapshot::Source& entry,
                   int type, bool caches, VoiceModulationPlan::Render& render) noexcept
    {
        using Render = VoiceModulationPlan::Render;

        if (type == AutoMod::emptySlotType || (list == ModulationLists::modList && type == AutoMod::midiSourceType))
            return false;

        render = Render::always;

        if (! caches || entry.numLinks != 0)
            return true;

        // An LFO linked to nothing moves nothing: a voice that is not shown only moves its phase
        // on. A MIDI source fills its block from its input and curve alone, so the first block
        // that reads it again renders its value then.
        if (type == AutoMod::lfoType && dynamic_cast<WaveGenMod*> (entry.source) != nullptr)
            render = Render::lfoUnlessShown;
        else if (list == ModulationLists::midiList && type == AutoMod::midiSourceType
                 && &entry != snap.find (ModulationLists::midiList, MidiMod::velocity))
            render = Render::midiUnlessShown;

        return true;
    }

    /** Gives every source a voice's pass renders the transport of the voice's block. A value a
        source would not keep as given (a tempo of 0, a position that is not finite) is given
        again every time. The voices of a block give the same one: after the first, nothing
        else gives the sources another before the next voice of the block, and a voice with
        the same transport finds them holding it (with the render caches on).
    */
    void giveTransport (const ModulationLists::Snapshot& snap, const VoiceModulationPlan& plan,
                        const ModulationLists::BlockContext& context) noexcept
    {
        const VoiceModulationPlan::Transport transport { context.tempo, context.ppqPosition,
                                                         context.barLengthInQuarterNotes, context.beatsPerBar };

        if (plan.sourcesHoldTransport (context.voiceBlock, transport) && RenderCaches::areEnabled())
            return;

        for (const auto* steps : { &plan.getRenders(), &plan.getShownRenders() })
        {
            for (const auto& step : *steps)
            {
                auto& source = *snap.lists[step.list][step.entry].source;

                if (source.getTempo() != context.tempo || source.getBeatsPerBar() != context.beatsPerBar)
                    source.setTransport (context.tempo, context.beatsPerBar);

                if (source.getPpqPosition() != context.ppqPosition || source.getBarLengthInQuarterNotes() != context.barLengthInQuarterNotes)
                    source.setPosition (context.ppqPosition, context.barLengthInQuarterNotes);
            }
        }

        plan.handedTransportAt (context.voiceBlock, transport);
    }
}

const VoiceModulationPlan& ModulationLists::workOutVoicePlan (const Snapshot& snap, std::uint64_t voiceBlock) noexcept
{
    auto& plan = snap.voicePlan;
    const auto caches = RenderCaches::areEnabled();

    // What the lists do not hold themselves: the sources' types and enabled flags, read once.
    auto& inputs = plan.startInputs();
    inputs.caches = caches;

    for (const auto& list : snap.lists)
        for (const auto& entry : list)
            inputs.sources.push_back ((std::uint8_t) ((entry.source->getModType() & 0x7f)
                                                      | (entry.source->isEnabled() ? VoiceModulationPlan::Inputs::enabledBit : 0)));

    if (! plan.takeInputs (voiceBlock))
        return plan;

    const auto& sources = plan.getInputs().sources;
    size_t position = 0;

    for (int list = 0; list < numLists; ++list)
    {
        const auto& entries = snap.lists[(size_t) list];

        for (size_t i = 0; i < entries.size(); ++i, ++position)
        {
            const auto& entry = entries[i];
            const auto type = (int) (sources[position] & 0x7f);
            const auto enabled = (sources[position] & VoiceModulationPlan::Inputs::enabledBit) != 0;

            if (list != metaList)
                if (VoiceModulationPlan::Render render; renderOf (snap, list, entry, type, caches, render))
                    plan.addRender ({ (std::uint32_t) list, (std::uint32_t) i, render });

            // The first sixteen enabled sources of the modulation list keep a voice going while active.
            if (list == modList && i < 16 && enabled && type != AutoMod::emptySlotType)
                plan.addActivityCheck ((std::uint32_t) i);

            // A source without links, disabled, an empty slot or an audio follower (which the
            // voices run at audio rate) moves no voice parameter here; nor does a link without depth.
            if (entry.numLinks == 0 || ! enabled || type == AutoMod::emptySlotType || type == AutoMod::audioFollowerType)
                continue;

            for (int k = entry.firstLink; k < entry.firstLink + entry.numLinks; ++k)
                if (snap.links[(size_t) k].depth != 0.0f)
                    plan.addLink ({ (std::uint32_t) list, (std::uint32_t) i, (std::uint32_t) k });
        }
    }

    return plan;
}

bool ModulationLists::renderVoice (int voice, int numSamples, const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;
    numSamples = juce::jmin (numSamples, AutoMod::maxBlockSize);

    const auto& mods = snap.lists[modList];
    auto* amp = mods.size() > 1 ? snap.voiceState (mods[1], voice) : nullptr;
    const auto ampWasActive = amp != nullptr && amp->active;

    const auto& plan = planVoices (snap, context.voiceBlock);
    giveTransport (snap, plan, context);

    using Render = VoiceModulationPlan::Render;

    // The voice is checked once here rather than at every source, as voiceState does.
    auto* const* voiceStates = snap.statesOfVoice (voice);

    for (const auto& step : plan.getRenders())
    {
        const auto& entry = snap.lists[step.list][step.entry];
        auto* state = Snapshot::stateAmong (voiceStates, entry);

        if (state == nullptr)
            continue;

        state->blockSize = numSamples;

        // An LFO linked to nothing moves nothing: a voice that is not shown only moves its
        // phase on (the plain render, with RenderCaches off, renders it all the same).
        if (step.render == Render::lfoUnlessShown && ! state->isDisplayState)
            static_cast<WaveGenMod&> (*entry.source).skipBlock (*state);
        else
            entry.source->processVoice (*state, context.voiceBlock);
    }

    // The sources only a shown voice renders: a voice known to show none of its states here
    // passes over them.
    const auto unshown = context.unshownGeneration != 0 && context.unshownGeneration == snap.generation
                      && RenderCaches::areEnabled();

    if (! unshown)
    {
        for (const auto& step : plan.getShownRenders())
        {
            const auto& entry = snap.lists[step.list][step.entry];

            if (auto* state = Snapshot::stateAmong (voiceStates, entry); state != nullptr && state->isDisplayState)
            {
                state->blockSize = numSamples;
                entry.source->processVoice (*state, context.voiceBlock);
            }
        }
    }

    if (amp == nullptr)
        return false;

    if (amp->stage == ADSRMod::releaseStage && amp->active && amp->getLastOutput() < 0.001f)
    {
        amp->active = false;
        return true;
    }

    // A release that finished inside this block ends the note too (its state is idle already).
    return ampWasActive && ! amp->active;
}

void ModulationLists::applyVoiceModulation (int voice, ParameterValueObject& target, bool acceptsBlockModulation, int numSamples)
{
    const auto reader = published.read();
    const auto n = juce::jlimit (0, ParameterValueObject::maxModSamples, numSamples);

    if (auto* samples = target.voiceModBuffer.getWritable(); samples != nullptr && n > 0)
        juce::FloatVectorOperations::clear (samples, n);

    std::atomic_ref<float> sum (target.blockModSum);   // the editors' poll reads it too
    sum.store (0.0f, std::memory_order_relaxed);

    processList (*reader, modList, voice, numSamples, false, true, &target);
    processList (*reader, midiList, voice, numSamples, false, true, &target);

    if (acceptsBlockModulation)
        target.setBlockModOffset (sum.load (std::memory_order_relaxed));
}
