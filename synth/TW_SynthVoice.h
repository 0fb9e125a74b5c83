#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The synthesiser's voice base: an MPE voice that can start a note at the pitch of another
    (the glide offset decays to 0 at the glide rate) and that tells the synthesiser where its pitch
    stands now (glide plus the note's pitch bend), so a new note can glide from it.

    Threads: the glide offset, detune envelope and current pitch offset belong to the audio thread
    (the synthesiser calls glideFromPreviousNote and setGlideOffset while it renders); the glide
    rate is set by the processor from any thread.
*/
class TW_SynthVoice : public juce::MPESynthesiserVoice
{
public:
    /** Starts the coming note at the pitch the voice had (mono retrigger). */
    virtual void glideFromPreviousNote (float newNote, float previousNote) = 0;

    /** The coming note starts `a - b` semitones away from its own pitch and glides home. */
    virtual void setGlideOffset (float a, float b) = 0;

    float getGlideOffset() const noexcept                      { return glideOffset; }
    float getDetuneEnvelope() const noexcept                   { return detuneEnvelope; }
    float getCurrentPitchOffset() const noexcept               { return currentPitchOffset; }

    /** Semitones per second the glide offset moves towards 0. Any thread. */
    void setGlideRate (float semitonesPerSecond) noexcept      { glideRate.store (semitonesPerSecond); }
    float getGlideRate() const noexcept                        { return glideRate.load(); }

protected:
    float glideOffset = 0.0f;           // semitones, decays to 0
    float detuneEnvelope = 0.0f;        // semitones, start-of-note detune decaying to 0
    std::atomic<float> glideRate { 100.0f };
    float currentPitchOffset = 0.0f;    // glide offset + the note's total pitch bend, per block
};
