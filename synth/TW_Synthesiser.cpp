/*
 * Chooses the voice that plays each note. A note-on reaches noteAdded, which sends it to voice 0
 * in mono mode, to a free or stolen voice, or to the owner's glide state while a released voice
 * still rings. Notes that waited there come back through the methods that take a voice index. The
 * voices lock is re-entrant, so these paths may take it again while noteAdded holds it.
 * Pitch-wheel messages also update the owner's bend value, after the base class has handled them.
 */
#include "synth/TW_Synthesiser.h"

#include "synth/GlideState.h"
#include "synth/TW_SynthAP.h"
#include "synth/TW_SynthVoice.h"

#include <algorithm>
#include <cmath>

TW_Synthesiser::TW_Synthesiser (TW_SynthAP& ownerToUse)
    : juce::MPESynthesiser (ownerToUse.getMPEInstrument()),
      owner (ownerToUse),
      tracker (ownerToUse.getMPEInstrument())
{
    tracker.addListener (this);
    setMinimumRenderingSubdivisionSize (32, false);
    owner.getGlideState().setSynthesiser (this);
}

void TW_Synthesiser::turnOffAllVoices (bool allowTailOff)
{
    juce::MPESynthesiser::turnOffAllVoices (allowTailOff);
    tracker.releaseAllNotes();
}

juce::MPESynthesiserVoice* TW_Synthesiser::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    const juce::ScopedLock sl (voicesLock);

    // The lowest and highest sounding notes (held or sustained, not released) are spared.
    juce::MPESynthesiserVoice* low = nullptr;
    juce::MPESynthesiserVoice* top = nullptr;
    std::size_t numUsable = 0;

    for (auto* voice : voices)
    {
        if (numUsable == stealOrder.size())
            break;

        stealOrder[numUsable++] = voice;

        // A released voice stays in the steal list but cannot become the lowest or highest, so it
        // is never spared.
        if (voice->isPlayingButReleased())
            continue;

        const auto noteNumber = voice->getCurrentlyPlayingNote().initialNote;

        if (low == nullptr || noteNumber < low->getCurrentlyPlayingNote().initialNote)
            low = voice;

        if (top == nullptr || noteNumber > top->getCurrentlyPlayingNote().initialNote)
            top = voice;
    }

    if (numUsable == 0)
        return nullptr;

    const auto begin = stealOrder.begin();
    const auto end = begin + (std::ptrdiff_t) numUsable;
    std::sort (begin, end, [] (const juce::MPESynthesiserVoice* a, const juce::MPESynthesiserVoice* b)
    {
        return a->noteOnTime < b->noteOnTime;
    });

    // With one note sounding, it is the lowest.
    if (top == low)
        top = nullptr;

    // Comes before the sparing rule: a repeated key takes over its own voice even when that is the
    // lowest or highest note.
    if (noteToStealVoiceFor.isValid())
        for (auto it = begin; it != end; ++it)
            if ((*it)->getCurrentlyPlayingNote().initialNote == noteToStealVoiceFor.initialNote)
                return *it;

    const auto spared = [&] (const juce::MPESynthesiserVoice* v) { return v == low || v == top; };

    for (auto it = begin; it != end; ++it)
        if (! spared (*it) && (*it)->isPlayingButReleased())
            return *it;

    for (auto it = begin; it != end; ++it)
    {
        const auto keyState = (*it)->getCurrentlyPlayingNote().keyState;

        if (! spared (*it) && keyState != juce::MPENote::keyDown && keyState != juce::MPENote::keyDownAndSustained)
            return *it;
    }

    // Every voice not spared now has its key down. With 48, 60 and 72 held and 64 arriving, 60
    // goes.
    for (auto it = begin; it != end; ++it)
        if (! spared (*it))
            return *it;

    // Only spared voices are left, so the highest goes and the lowest stays. With a single voice
    // top is null and low is taken.
    return top != nullptr ? top : low;
}

void TW_Synthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    turnOffAllVoices (false);
    // Calling MPESynthesiserBase directly skips MPESynthesiser's own version, so the loop below
    // has to hand each voice the new rate.
    juce::MPESynthesiserBase::setCurrentPlaybackSampleRate (newRate);

    const juce::ScopedLock sl (voicesLock);

    for (auto* voice : voices)
        voice->setCurrentSampleRate (newRate);
}

//==============================================================================
void TW_Synthesiser::noteAdded (juce::MPENote newNote)
{
    const juce::ScopedLock sl (voicesLock);

    if (owner.getPolyMode() == 0)
    {
        startMonophonic (newNote);
        return;
    }

    const auto glideWanted = owner.getPortamentoValue() < 1.0f;

    if (glideWanted && anyVoiceRinging())
        holdForGlideWindow (newNote);
    else
        startNoteOnFreeVoice (newNote);
}

void TW_Synthesiser::noteReleased (juce::MPENote finishedNote)
{
    // A note still pending in the glide window has no voice for the base call to stop, so the
    // glide state must be told of its release.
    owner.getGlideState().noteReleased (finishedNote);
    juce::MPESynthesiser::noteReleased (finishedNote);
}

void TW_Synthesiser::startMonophonic (juce::MPENote note)
{
    auto* voice = getSynthVoice (0);

    if (voice == nullptr)
        return;

    const auto newNote = (float) note.initialNote;
    // Reads the previous note before it is overwritten: 60 followed by 67 passes 67 and 60, then
    // stores 67. The first note passes the initial -1.
    voice->glideFromPreviousNote (newNote, lastMonoNote);
    lastMonoNote = newNote;
    startVoice (voice, note);
}

bool TW_Synthesiser::anyVoiceRinging() const
{
    for (auto* voice : voices)
        if (voice->isPlayingButReleased())
            return true;

    return false;
}

void TW_Synthesiser::holdForGlideWindow (juce::MPENote note)
{
    auto& glide = owner.getGlideState();
    glide.clearReleasedVoices();

    // Records the pitch reached, not just the key: a voice on note 60 with an offset of -3.5 is
    // listed at 56.5.
    for (int i = 0; i < voices.size(); ++i)
        if (auto* voice = getSynthVoice (i); voice != nullptr && voice->isPlayingButReleased())
            glide.addReleasedVoice (i, (float) voice->getCurrentlyPlayingNote().initialNote + voice->getCurrentPitchOffset());

    // A note the glide state does not accept has to start now, or no voice would play it.
    if (! glide.addPendingNote (note))
        startNoteOnFreeVoice (note);
}

//==============================================================================
void TW_Synthesiser::startNoteOnVoice (int voiceIndex, juce::MPENote note)
{
    const juce::ScopedLock sl (voicesLock);

    if (auto* voice = getSynthVoice (voiceIndex))
        startVoice (voice, note);
}

void TW_Synthesiser::startNoteWithGlide (int voiceIndex, float fromNote, float toNote, juce::MPENote note)
{
    const juce::ScopedLock sl (voicesLock);

    if (auto* voice = getSynthVoice (voiceIndex))
    {
        // Set before startVoice, which calls the voice's noteStarted at once, so the offset is
        // already in place when the note begins.
        voice->setGlideOffset (fromNote, toNote);
        startVoice (voice, note);
    }
}

void TW_Synthesiser::startNoteOnFreeVoice (juce::MPENote note)
{
    const juce::ScopedLock sl (voicesLock);

    if (auto* voice = findFreeVoice (note, true))
        startVoice (voice, note);
}

bool TW_Synthesiser::canTakeVoice (int voiceIndex) const
{
    const juce::ScopedLock sl (voicesLock);
    const auto* voice = getSynthVoice (voiceIndex);
    return voice != nullptr && (! voice->isActive() || voice->isPlayingButReleased());
}

TW_SynthVoice* TW_Synthesiser::getSynthVoice (int voiceIndex) const
{
    // An index out of range gives null, which dynamic_cast passes on, so one null check covers
    // both a bad index and another voice type.
    return dynamic_cast<TW_SynthVoice*> (voices[voiceIndex]);
}

//==============================================================================
void TW_Synthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    juce::MPESynthesiser::handleMidiEvent (message);

    if (message.isPitchWheel())
        followPitchWheel (message);
}

void TW_Synthesiser::followPitchWheel (const juce::MidiMessage& message)
{
    // Outside legacy mode a bend on a member channel belongs to that channel's notes, so only a
    // master channel moves the shared value.
    if (! instrument.isLegacyModeEnabled() && ! instrument.isMasterChannel (message.getChannel()))
        return;

    const auto value = (float) message.getPitchWheelValue() / 16383.0f;

    if (std::abs (value - owner.getPitchBendValue()) >= pitchWheelStep)
        owner.setPitchBendValue (value);
}
