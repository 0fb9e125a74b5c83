#pragma once

#include "synth/TW_MPEInstrument.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class TW_SynthAP;
class TW_SynthVoice;

/** The synthesiser's MPE synthesiser: JUCE's note tracking, sub-block rendering and voice
    stealing, with its own choice of voice for every new note. Monophonic, voice 0 plays every
    note and glides from the previous one; polyphonic with glide wanted ("Portamento Speed" below
    its maximum), notes that arrive while a voice rings in its release wait in the owner's glide
    window (GlideState) and then take over the ringing voices; otherwise a free voice (or a stolen
    one) plays the note. The pitch wheel drives the owner's "Pitch Bend" value.

    Threads: the MPE callbacks, the start operations and voice stealing run on the audio thread
    inside the owner's block and never allocate; voices are added before the owner plays (at most
    maxVoices). Its voices are TW_SynthVoices.
*/
class TW_Synthesiser : public juce::MPESynthesiser
{
public:
    /** Plays on the owner's MPE instrument and becomes the synthesiser of the owner's glide
        state (the owner keeps both and destroys them together). Sub-blocks of at least 32
        samples, not strict.
    */
    explicit TW_Synthesiser (TW_SynthAP& owner);

    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** As JUCE's MPE synthesiser does, in the lock order a note takes: the voices go off (under
        the voices lock), then the instrument releases its notes (its own lock, then the voices
        lock for each release), then the voices take the rate. JUCE's own releases the notes
        inside the voices lock, the reverse of what a note-on does.
    */
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** Turns the voices off and releases the notes of the owner's instrument. */
    void turnOffAllVoices (bool allowTailOff) override;

    /** The zone layout, legacy mode and legacy bend range of the owner's instrument, which keeps
        the notes (these hide the base's, which would configure it without its notes).
    */
    void setZoneLayout (juce::MPEZoneLayout newLayout)        { tracker.setZoneLayout (newLayout); }
    void enableLegacyMode (int pitchbendRange = 2, juce::Range<int> channelRange = juce::Range<int> (1, 17))
                                                              { tracker.enableLegacyMode (pitchbendRange, channelRange); }
    void setLegacyModePitchbendRange (int pitchbendRange)     { tracker.setLegacyModePitchbendRange (pitchbendRange); }

    /** The most voices a synthesiser steals among. */
    static constexpr int maxVoices = 64;

    //==============================================================================
    // Voice starts asked for by the glide window (audio thread).

    /** Starts the note on the voice at its own pitch. */
    void startNoteOnVoice (int voiceIndex, juce::MPENote note);

    /** Starts the note on the voice at `fromNote`, gliding to `toNote`. */
    void startNoteWithGlide (int voiceIndex, float fromNote, float toNote, juce::MPENote note);

    /** Starts the note on a free voice, stealing one when none is free. */
    void startNoteOnFreeVoice (juce::MPENote note);

    /** True when the voice exists and is free or ringing in its release. */
    bool canTakeVoice (int voiceIndex) const;

    /** The pitch-wheel change (0..1) below which the "Pitch Bend" value stays: one 14-bit step. */
    static constexpr float pitchWheelStep = 6.103888e-05f;

protected:
    void noteAdded (juce::MPENote newNote) override;
    void noteReleased (juce::MPENote finishedNote) override;
    void zoneLayoutChanged() override                                        {}

    /** JUCE's stealing order (the oldest note of the same key, then the oldest released, then
        the oldest without a key down, sparing the lowest and highest held notes) over a fixed
        list, where JUCE's rebuilds a growing one.
    */
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;
    void handleController (int, int, int) override                           {}
    void handleProgramChange (int, int) override                             {}

private:
    TW_SynthVoice* getSynthVoice (int voiceIndex) const;
    void startMonophonic (juce::MPENote note);
    bool anyVoiceRinging() const;
    void holdForGlideWindow (juce::MPENote note);
    void followPitchWheel (const juce::MidiMessage& message);

    TW_SynthAP& owner;
    TW_MPEInstrument& tracker;
    mutable std::array<juce::MPESynthesiserVoice*, maxVoices> stealOrder {};
    float lastMonoNote = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Synthesiser)
};
