#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The synthesiser's MPE instrument: JUCE's note tracking plus, when the synthesiser plays
    monophonically, a stack of held keys with last-note priority. Releasing the newest key plays
    the key held before it again (the synthesiser then glides voice 0 back to it); releasing the
    last one releases every note.

    Threads: noteOn, noteOff and pitchbend run on the audio thread inside the synthesiser's block
    and never allocate (the stack's room for all 128 keys is reserved at construction). setPoly may
    be called from any thread.
*/
class TW_MPEInstrument : public juce::MPEInstrument
{
public:
    /** A key of the monophonic stack. */
    struct HeldNote
    {
        int noteNumber = 0;
        float velocity = 0.0f;  // 0..1
    };

    TW_MPEInstrument();

    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;

    /** Follows the processor's poly setting: the stack is kept only when this is false. */
    void setPoly (bool shouldBePoly) noexcept              { poly.store (shouldBePoly); }
    bool isPoly() const noexcept                           { return poly.load(); }

    /** The monophonic stack, oldest key first. Audio thread (or a test between blocks). */
    const std::vector<HeldNote>& getHeldNotes() const noexcept { return heldNotes; }

private:
    static constexpr std::size_t maxHeldNotes = 128;

    /** The newest stack entry of the key, or rend(). */
    std::vector<HeldNote>::reverse_iterator findHeld (int noteNumber);

    std::vector<HeldNote> heldNotes;
    std::atomic<bool> poly { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_MPEInstrument)
};
