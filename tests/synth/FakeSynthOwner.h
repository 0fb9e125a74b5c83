/*
 * Runs the real synthesiser, MPE instrument and glide state against voices that make no sound, so
 * that tests can look at which voice took which note and how it glides. A test calls play() with
 * messages, block by block, then reads the voices' notes, counters and glide offsets. The
 * synthesiser is built with the owner, whose overrides expose the same public fields that a test
 * sets. Notes that ring on stay on their voice until the test calls finishRelease.
 */
#pragma once

#include "synth/GlideState.h"
#include "synth/TW_MPEInstrument.h"
#include "synth/TW_SynthAP.h"
#include "synth/TW_SynthVoice.h"
#include "synth/TW_Synthesiser.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A voice that renders nothing and records what the synthesiser asks of it. A note stopped with
    a tail keeps ringing (playing but released) until finishRelease.
*/
class FakeSynthVoice final : public TW_SynthVoice
{
public:
    /* Sets the offset so that the new note starts at the pitch the voice has reached. From note 60
       with no offset to 64 it is -4; if the voice was still 2 semitones below 60, it is (60 - 2) -
       64 = -6. */
    void glideFromPreviousNote (float newNote, float previousNote) override
    {
        ++glideFromPreviousCalls;
        auto reference = (float) getCurrentlyPlayingNote().initialNote;

        /* A reference of 0 is either an idle voice or note 0. Only an active voice falls back on
           previousNote; an idle one gets no glide. */
        if (reference <= 0.0f && isActive())
            reference = previousNote;

        glideOffset = reference > 0.0f ? (reference + glideOffset) - newNote : 0.0f;
    }

    void setGlideOffset (float a, float b) override   { ++glideOffsetCalls; glideOffset = a - b; }

    void noteStarted() override                       { ++starts; }
    /* With a tail the note is kept, so the voice stays active though released. */
    void noteStopped (bool allowTailOff) override     { if (! allowTailOff) clearCurrentNote(); }
    void notePressureChanged() override               {}
    void notePitchbendChanged() override              {}
    void noteTimbreChanged() override                 {}
    void noteKeyStateChanged() override               {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::MPESynthesiserVoice::renderNextBlock;

    void finishRelease()                              { clearCurrentNote(); }
    void setPitchOffset (float semitones)             { currentPitchOffset = semitones; }
    void clearGlide()                                 { glideOffset = 0.0f; }

    /* An idle voice answers -1, which no MIDI note can equal. */
    int playingNote() const    { return isActive() ? (int) getCurrentlyPlayingNote().initialNote : -1; }
    bool isHeld() const        { return isActive() && ! isPlayingButReleased(); }

    int starts = 0, glideOffsetCalls = 0, glideFromPreviousCalls = 0;
};

/** The owner a synthesiser calls back, with fake voices, in legacy (one-zone) mode at 48 kHz.
    play() runs one block as the processor does: the glide window advances, then the block renders.
*/
class FakeSynthOwner final : public TW_SynthAP
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    explicit FakeSynthOwner (int numVoices = 6)
    {
        synth.enableLegacyMode();

        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new FakeSynthVoice());

        synth.setCurrentPlaybackSampleRate (sampleRate);
        buffer.clear();
        midi.ensureSize (1024);
    }

    int getPolyMode() const override                       { return poly; }
    float getPortamentoValue() const override              { return portamento; }
    float getPitchBendValue() const override               { return pitchBend; }
    /* Counted apart from the value, so that setting the same value again still shows. */
    void setPitchBendValue (float v) override              { pitchBend = v; ++pitchBendSets; }
    TW_MPEInstrument& getMPEInstrument() override          { return instrument; }
    GlideState& getGlideState() override                   { return glide; }

    /* The mode is held twice, here and in the instrument; writing poly directly would change only
       the owner's answer. */
    void setPoly (bool shouldBePoly)
    {
        poly = shouldBePoly ? 1 : 0;
        instrument.setPoly (shouldBePoly);
    }

    /* The cast holds because the constructor adds no other kind of voice. */
    FakeSynthVoice& voice (int i)                          { return *static_cast<FakeSynthVoice*> (synth.getVoice (i)); }

    /** Renders one block with the messages given (all at sample 0, in order). */
    void play (std::initializer_list<juce::MidiMessage> messages = {})
    {
        /* Emptied first, or the messages of the last block would play again. */
        midi.clear();

        for (const auto& m : messages)
            midi.addEvent (m, 0);

        /* One block lasts 512 * 1000 / 48000 = 10.67 ms. A 15 ms window opened while a block
           renders is therefore still open in the next play() and closes in the one after, at 21.33
           ms. */
        glide.advance ((float) (blockSize * 1000.0 / sampleRate));
        synth.renderNextBlock (buffer, midi, 0, blockSize);
    }

    /** How many voices play (or ring with) the note. */
    int voicesPlaying (int note)
    {
        int count = 0;

        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += voice (i).playingNote() == note ? 1 : 0;

        return count;
    }

    static juce::MidiMessage on (int note, int channel = 1)   { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
    static juce::MidiMessage off (int note, int channel = 1)  { return juce::MidiMessage::noteOff (channel, note); }

    int poly = 1;
    float portamento = 1.0f;
    float pitchBend = 0.5f;
    int pitchBendSets = 0;

    TW_MPEInstrument instrument;
    GlideState glide;
    /* Declared after the instrument and the glide state, so both exist when it is built with the
       owner, and it is destroyed before them. */
    TW_Synthesiser synth { *this };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
