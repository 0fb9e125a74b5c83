#include "framework/modulation/ModulationLists.h"

#include "core/dsp/RenderCaches.h"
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
    /** The LFO of an entry whose voice state's output nothing reads this block, or null. */
    WaveGenMod* unreadVoiceLfo (const ModulationLists::Snapshot::Source& entry, const AutoMod::ModState& state) noexcept
    {
        if (entry.numLinks != 0 || state.isDisplayState || entry.source->getModType() != AutoMod::lfoType
            || ! RenderCaches::areEnabled())
            return nullptr;

        return dynamic_cast<WaveGenMod*> (entry.source);
    }
}

bool ModulationLists::renderVoice (int voice, int numSamples, const BlockContext& context)
{
    const auto reader = published.read();
    const auto& snap = *reader;
    numSamples = juce::jmin (numSamples, AutoMod::maxBlockSize);

    const auto& mods = snap.lists[modList];
    auto* amp = mods.size() > 1 ? snap.voiceState (mods[1], voice) : nullptr;
    const auto ampWasActive = amp != nullptr && amp->active;

    for (const int list : { (int) modList, (int) midiList })
    {
        for (const auto& entry : snap.lists[(size_t) list])
        {
            if (list == modList && entry.source->getModType() == AutoMod::midiSourceType)
                continue;

            if (auto* state = snap.voiceState (entry, voice))
            {
                // Every voice of a block gives a source the same transport: only the first one
                // (or a moved transport) stores it. A value the source would not keep as given
                // (a tempo of 0, a position that is not finite) is given again every time.
                auto& source = *entry.source;

                if (source.getTempo() != context.tempo || source.getBeatsPerBar() != context.beatsPerBar)
                    source.setTransport (context.tempo, context.beatsPerBar);

                if (source.getPpqPosition() != context.ppqPosition || source.getBarLengthInQuarterNotes() != context.barLengthInQuarterNotes)
                    source.setPosition (context.ppqPosition, context.barLengthInQuarterNotes);

                state->blockSize = numSamples;

                // An LFO linked to nothing moves nothing: a voice that is not shown only moves its
                // phase on (the plain render, with RenderCaches off, renders it all the same).
                if (auto* lfo = unreadVoiceLfo (entry, *state))
                    lfo->skipBlock (*state);
                else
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
