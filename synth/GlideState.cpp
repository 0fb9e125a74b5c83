/*
 * Collects notes that arrive while voices ring and, once the wait has run out, decides which voice
 * each one starts on. The caller fills the released-voice list and the queue, advance counts the
 * time, and resolve works through both lists in a fixed order. Stale notes and voices go first,
 * equal pitches are matched next, and only the remainder is sorted, because assignVoices pairs by
 * position. startPairs leaves the notes it could not place in leftovers, which startLeftovers then
 * plays.
 */
#include "synth/GlideState.h"

#include "synth/TW_Synthesiser.h"

#include <algorithm>
#include <array>
#include <cmath>

GlideState::GlideState()
{
    releasedVoices.reserve (maxRecords);
    pendingNotes.reserve (maxRecords);
    pairs.reserve (maxRecords);
    leftovers.reserve (maxRecords);
    // Sized rather than reserved, because assignVoices writes through a raw pointer; it writes at
    // most one pair per pending note, so maxRecords entries are enough.
    pairIndices.resize (maxRecords);
}

//==============================================================================
void GlideState::advance (float milliseconds)
{
    if (! active)
        return;

    elapsed += milliseconds;

    // Time is counted in whole blocks: with 10 ms blocks the sum goes 10, 20, so a 15 ms window
    // closes on the second call.
    if (elapsed >= waitTime)
    {
        active = false;
        resolve();
    }
}

void GlideState::addReleasedVoice (int voiceIndex, float note) noexcept
{
    // A voice beyond the reserved room is left out, since growing the vector would allocate on the
    // audio thread.
    if (releasedVoices.size() < maxRecords)
        releasedVoices.push_back ({ voiceIndex, note });
}

bool GlideState::addPendingNote (juce::MPENote note) noexcept
{
    if (! active)
    {
        active = true;
        elapsed = 0.0f;
        pendingNotes.clear();
        // noteReleased also records ids while no window is open; one left set would drop a new
        // note that has the same id.
        releasedNoteIds.reset();
    }

    if (pendingNotes.size() >= maxRecords)
        return false;

    pendingNotes.push_back ({ note, (float) note.initialNote });
    return true;
}

//==============================================================================
int GlideState::assignVoices (int n, int m, PairIndex* out) noexcept
{
    if (n <= 0 || m <= 0)
        return 0;

    int count = 0;
    out[count++] = { 0, 0 };

    if (m > 1 && n > 1)
        out[count++] = { n - 1, m - 1 };

    // Lowest and highest are paired already; the inner notes follow. With n = 3 and m = 5 the
    // pairs are (0,0), (2,4), (1,1), (1,2), (1,3): voice 1 plays note 1, and notes 2 and 3 become
    // leftovers.
    for (int j = 1; j <= m - 2; ++j)
    {
        if (n >= m)
            out[count++] = { j, j };
        else if (n < 3)
            out[count++] = { 0, j };
        else
            out[count++] = { std::min (n - 2, j), j };
    }

    return count;
}

//==============================================================================
void GlideState::resolve()
{
    if (pendingNotes.empty())
        return;

    dropReleasedPendingNotes();

    if (! pendingNotes.empty() && synthesiser != nullptr)
    {
        dropVoicesNowTaken();
        startExactMatches();

        std::sort (releasedVoices.begin(), releasedVoices.end(),
                   [] (const ReleasedVoice& a, const ReleasedVoice& b) { return a.note < b.note; });
        std::sort (pendingNotes.begin(), pendingNotes.end(),
                   [] (const PendingNote& a, const PendingNote& b) { return a.noteNumber < b.noteNumber; });

        startPairs();
        startLeftovers();
    }

    pendingNotes.clear();
}

void GlideState::dropReleasedPendingNotes() noexcept
{
    pendingNotes.erase (std::remove_if (pendingNotes.begin(), pendingNotes.end(),
                                        [this] (const PendingNote& p) { return releasedNoteIds.test (p.note.noteID); }),
                        pendingNotes.end());
    releasedNoteIds.reset();
}

void GlideState::dropVoicesNowTaken() noexcept
{
    // A voice that finished its release may have been given to a note that did not wait:
    // taking it now would cut that note off.
    releasedVoices.erase (std::remove_if (releasedVoices.begin(), releasedVoices.end(),
                                          [this] (const ReleasedVoice& r) { return ! synthesiser->canTakeVoice (r.voiceIndex); }),
                          releasedVoices.end());
}

void GlideState::startExactMatches()
{
    for (auto p = pendingNotes.begin(); p != pendingNotes.end();)
    {
        // The tolerance is a hundredth of a semitone: a voice at 60.005 takes note 60 here, one at
        // 60.02 is left for a glide.
        const auto match = std::find_if (releasedVoices.begin(), releasedVoices.end(),
                                         [&p] (const ReleasedVoice& r) { return std::abs (r.note - p->noteNumber) < 0.01f; });

        if (match == releasedVoices.end())
        {
            ++p;
            continue;
        }

        synthesiser->startNoteOnVoice (match->voiceIndex, p->note);
        // The record goes too, so a second note of the same pitch cannot take this voice again.
        releasedVoices.erase (match);
        p = pendingNotes.erase (p);
    }
}

void GlideState::startPairs()
{
    const auto n = (int) releasedVoices.size();
    const auto m = (int) pendingNotes.size();
    const auto count = assignVoices (n, m, pairIndices.data());

    std::array<bool, maxRecords> voiceTaken {};
    std::array<bool, maxRecords> notePaired {};
    pairs.clear();

    // A voice plays the first note paired with it; later notes paired with the same voice
    // would cut that one off, so they start elsewhere with the unpaired ones.
    for (int i = 0; i < count; ++i)
    {
        const auto [r, p] = pairIndices[(size_t) i];

        if (voiceTaken[(size_t) r])
            continue;

        voiceTaken[(size_t) r] = notePaired[(size_t) p] = true;
        const auto& record = releasedVoices[(size_t) r];
        const auto& pending = pendingNotes[(size_t) p];
        pairs.push_back ({ record.voiceIndex, record.note, pending.noteNumber, pending.note });
    }

    leftovers.clear();

    for (int p = 0; p < m; ++p)
        if (! notePaired[(size_t) p])
            leftovers.push_back (pendingNotes[(size_t) p]);

    for (const auto& pair : pairs)
        synthesiser->startNoteWithGlide (pair.voiceIndex, pair.fromNote, pair.toNote, pair.note);
}

void GlideState::startLeftovers()
{
    // When no voice was left to pair, assignVoices returned 0 and every remaining note starts
    // here.
    for (const auto& pending : leftovers)
        synthesiser->startNoteOnFreeVoice (pending.note);

    leftovers.clear();
}
