#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The synthesiser's MPE instrument: note tracking of fixed capacity (no allocation when notes
    start, end or are released together) plus, when the synthesiser plays monophonically, a stack
    of held keys with last-note priority. Releasing the newest key plays the key held before it
    again (the synthesiser then glides voice 0 back to it); releasing the last one releases every
    note.

    JUCE's MPEInstrument stays the base for its configuration (zone layout, legacy mode and range,
    the MIDI parsing of 14-bit controllers and zone messages), but the notes live here: use this
    class's configuration functions, which hide the base's, so held notes follow them. Listeners
    are registered here too (the base's never hear of a note).

    A change of the legacy pitch-bend range keeps the notes and re-bends them; a change of the
    zone layout or of legacy mode releases them (their channels mean something else then).

    Threads: the MIDI entry points, the configuration functions and releaseAllNotes run on the
    audio thread inside the synthesiser's block (or on another thread while no block runs) and
    never allocate. setPoly may be called from any thread.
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

    /** Notes tracked at once; a note-on beyond them releases the oldest note first. */
    static constexpr int maxNotes = 128;

    TW_MPEInstrument();

    //==============================================================================
    void processNextMidiEvent (const juce::MidiMessage& message) override;
    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;
    void pressure (int midiChannel, juce::MPEValue value) override;
    void timbre (int midiChannel, juce::MPEValue value) override;
    void polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value) override;
    void sustainPedal (int midiChannel, bool isDown) override;
    void sostenutoPedal (int midiChannel, bool isDown) override;

    //==============================================================================
    // Configuration (hides the base's, which would not see these notes).
    void setZoneLayout (juce::MPEZoneLayout newLayout);
    void enableLegacyMode (int pitchbendRange = 2, juce::Range<int> channelRange = juce::Range<int> (1, 17));
    void setLegacyModePitchbendRange (int pitchbendRange);
    void setPressureTrackingMode (TrackingMode modeToUse) noexcept;
    void setPitchbendTrackingMode (TrackingMode modeToUse) noexcept;
    void setTimbreTrackingMode (TrackingMode modeToUse) noexcept;

    /** Listeners hear every note of this instrument (at most four). */
    void addListener (Listener* listenerToAdd) noexcept;
    void removeListener (Listener* listenerToRemove) noexcept;

    //==============================================================================
    /** Releases every note (listeners hear noteReleased for each). */
    void releaseAllNotes();

    int getNumPlayingNotes() const noexcept                { return numNotes; }
    juce::MPENote getNote (int index) const noexcept;

    /** The playing note at index, 0 <= index < getNumPlayingNotes(), read where it is kept (a
        caller that looks at every note of every block copies none of them).
    */
    const juce::MPENote& playingNote (int index) const noexcept
    {
        jassert (juce::isPositiveAndBelow (index, numNotes));
        return notes[(size_t) index];
    }
    juce::MPENote getNote (int midiChannel, int midiNoteNumber) const noexcept;

    /** Moves whenever a playing note is added, removed or changed (its pitch bend, pressure,
        timbre or key state): every such change is told to the listeners, and telling them moves
        it. A caller that keeps what it read of the notes reads them again only once it moved.
        Same threads as the MIDI entry points.
    */
    std::uint64_t getNotesVersion() const noexcept          { return notesVersion; }

    //==============================================================================
    /** Follows the processor's poly setting: the stack is kept only when this is false. */
    void setPoly (bool shouldBePoly) noexcept              { poly.store (shouldBePoly); }
    bool isPoly() const noexcept                           { return poly.load(); }

    /** The monophonic stack, oldest key first. Audio thread (or a test between blocks). */
    const std::vector<HeldNote>& getHeldNotes() const noexcept { return heldNotes; }

private:
    struct Dimension
    {
        TrackingMode trackingMode = lastNotePlayedOnChannel;
        std::array<juce::MPEValue, 16> lastValueReceivedOnChannel;
        juce::MPEValue juce::MPENote::* value = nullptr;

        juce::MPEValue& getValue (juce::MPENote& note) noexcept  { return note.*value; }
    };

    static constexpr std::size_t maxHeldNotes = 128;
    static constexpr int maxListeners = 4;

    //==============================================================================
    void startNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity);
    void endNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity);
    void removeNote (int index) noexcept;
    void releaseNoteAt (int index);
    void resetChannelNotes (int midiChannel);
    void resetLastReceivedValues() noexcept;

    juce::MPEValue getInitialValueForNewNote (int midiChannel, const Dimension& dimension) const noexcept;
    void updateDimension (int midiChannel, Dimension& dimension, juce::MPEValue value);
    void updateDimensionMaster (bool isLowerZone, Dimension& dimension, juce::MPEValue value);
    void updateDimensionForNote (juce::MPENote& note, Dimension& dimension, juce::MPEValue value);
    void callListenersDimensionChanged (const juce::MPENote& note, const Dimension& dimension);
    void updateNoteTotalPitchbend (juce::MPENote& note) const noexcept;
    void handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto);

    int findNote (int midiChannel, int midiNoteNumber) const noexcept;
    int findNote (int midiChannel, TrackingMode mode) const noexcept;
    int findLastNotePlayed (int midiChannel) const noexcept;

    template <typename Call>
    void callListeners (Call&& call)
    {
        // The one way out for a change of the notes, so the version never misses one.
        ++notesVersion;

        for (int i = 0; i < numListeners; ++i)
            call (*listeners[(size_t) i]);
    }

    /** The newest stack entry of the key, or rend(). */
    std::vector<HeldNote>::reverse_iterator findHeld (int noteNumber);

    //==============================================================================
    std::array<juce::MPENote, maxNotes> notes;     // oldest first
    int numNotes = 0;
    std::uint64_t notesVersion = 0;

    std::array<Listener*, maxListeners> listeners {};
    int numListeners = 0;

    Dimension pitchbendDimension, pressureDimension, timbreDimension;
    std::array<bool, 16> isMemberChannelSustained {};

    std::vector<HeldNote> heldNotes;
    std::atomic<bool> poly { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_MPEInstrument)
};
