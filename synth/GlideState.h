#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>
#include <cstdint>
#include <vector>

class TW_Synthesiser;

/** The polyphonic glide window: notes that arrive while a voice rings in its release are held
    back for 15 ms, then handed to the ringing voices (a note that matches a voice's pitch takes
    that voice without a glide, the others glide from the pitch of the voice they take). Keys
    released inside the window never play; notes left without a ringing voice start on a free
    (or stolen) voice, so no note is lost.

    Threads: audio thread only (the synthesiser fills it while it renders, the processor advances
    it once per block before rendering). It never allocates there: every list has its room
    reserved at construction, and a note that finds the pending list full starts at once.
*/
class GlideState
{
public:
    /** A voice that was ringing in its release when the window's notes arrived. */
    struct ReleasedVoice
    {
        int voiceIndex = 0;
        float note = 0.0f;          // initial note + the voice's current pitch offset
    };

    /** A note held back by the window. */
    struct PendingNote
    {
        juce::MPENote note;
        float noteNumber = 0.0f;
    };

    /** A ringing voice and the pending note it will play. */
    struct Pair
    {
        int voiceIndex = 0;
        float fromNote = 0.0f;
        float toNote = 0.0f;
        juce::MPENote note;
    };

    /** Which sorted released record (by index) takes which sorted pending note. */
    struct PairIndex
    {
        int released = 0;
        int pending = 0;
    };

    static constexpr std::size_t maxRecords = 128;

    GlideState();

    void setSynthesiser (TW_Synthesiser* s) noexcept       { synthesiser = s; }
    TW_Synthesiser* getSynthesiser() const noexcept         { return synthesiser; }

    /** Moves an open window on by one block; a window that reaches the wait time closes and
        its notes start (resolve).
    */
    void advance (float milliseconds);

    /** Closes the window: drops the notes released meanwhile, starts exact matches on their
        voices, pairs the rest (assignVoices) and starts every note left over on a free voice.
    */
    void resolve();

    //==============================================================================
    /** A new note while glide is wanted and some voice rings. The caller empties the
        released-voice list, adds every ringing voice in voice order, then queues the note, which
        opens the window when it is closed. addPendingNote returns false when the pending list is
        full: the caller then starts the note itself.
    */
    void clearReleasedVoices() noexcept                      { releasedVoices.clear(); }
    void addReleasedVoice (int voiceIndex, float note) noexcept;
    bool addPendingNote (juce::MPENote note) noexcept;

    /** Remembers a released note, so a pending note whose key went up never plays. */
    void noteReleased (juce::MPENote note) noexcept          { releasedNoteIds.set (note.noteID); }

    //==============================================================================
    /** The pairing of n released records with m pending notes, both sorted by note: writes the
        pairs (at most m) in the order they start and returns how many. A record may appear in
        several pairs; resolve keeps only the first of them.
    */
    static int assignVoices (int n, int m, PairIndex* out) noexcept;

    bool isActive() const noexcept                           { return active; }
    float getElapsed() const noexcept                        { return elapsed; }
    float getWaitTime() const noexcept                       { return waitTime; }

    const std::vector<ReleasedVoice>& getReleasedVoices() const noexcept { return releasedVoices; }
    const std::vector<PendingNote>& getPendingNotes() const noexcept     { return pendingNotes; }

private:
    void dropReleasedPendingNotes() noexcept;
    void dropVoicesNowTaken() noexcept;
    void startExactMatches();
    void startPairs();
    void startLeftovers();

    TW_Synthesiser* synthesiser = nullptr;
    float waitTime = 15.0f;
    bool active = false;
    float elapsed = 0.0f;

    std::vector<ReleasedVoice> releasedVoices;
    std::vector<PendingNote> pendingNotes;
    std::vector<Pair> pairs;
    std::vector<PendingNote> leftovers;
    std::vector<PairIndex> pairIndices;
    std::bitset<65536> releasedNoteIds;     // MPE note ids are 16 bits

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlideState)
};
