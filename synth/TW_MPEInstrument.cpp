/*
 * Tracks the sounding MPE notes in an array kept oldest first, and a separate stack of held keys
 * for mono playing. A MIDI message goes to the JUCE base for parsing, comes back through the
 * overridden entry points, changes notes here and is then told to the listeners. Pitch bend,
 * pressure and timbre share one update path, which remembers the last value per channel and then
 * picks the notes it reaches. Configuration calls change both this class and the base, because the
 * base answers all questions about zones, channels and legacy mode. Loops that may remove notes
 * run from the newest down, so a removal shifts only entries already visited.
 */
#include "synth/TW_MPEInstrument.h"

#include <algorithm>

// The note tracking follows JUCE's MPEInstrument (ISC licence, Copyright (c) 2022 Raw Material
// Software Limited) with its notes held in a fixed array instead of a growing one.

namespace
{
    // A note held by the pedal alone (state sustained) does not count as down, so it no longer
    // steers which note a channel's bend, pressure or timbre goes to.
    bool isKeyDown (const juce::MPENote& note) noexcept
    {
        return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
    }
}

TW_MPEInstrument::TW_MPEInstrument()
{
    // noteOn stops pushing at maxHeldNotes, so with this much reserved push_back never has to
    // reallocate on the audio thread.
    heldNotes.reserve (maxHeldNotes);

    // Each dimension names the MPENote field it stands for, which lets the update functions serve
    // all three through getValue. The pointers must be set before any value arrives.
    pitchbendDimension.value = &juce::MPENote::pitchbend;
    pressureDimension.value = &juce::MPENote::pressure;
    timbreDimension.value = &juce::MPENote::timbre;
    resetLastReceivedValues();
}

void TW_MPEInstrument::resetLastReceivedValues() noexcept
{
    // Pressure defaults to 0, the other dimensions to their centre.
    pressureDimension.lastValueReceivedOnChannel.fill (juce::MPEValue::minValue());
    pitchbendDimension.lastValueReceivedOnChannel.fill (juce::MPEValue::centreValue());
    timbreDimension.lastValueReceivedOnChannel.fill (juce::MPEValue::centreValue());
}

//==============================================================================
void TW_MPEInstrument::setZoneLayout (juce::MPEZoneLayout newLayout)
{
    // The notes go first, while the old layout is still in force, so listeners hear each release
    // under the zones the note was played in.
    releaseAllNotes();
    juce::MPEInstrument::setZoneLayout (newLayout);
}

void TW_MPEInstrument::enableLegacyMode (int pitchbendRange, juce::Range<int> channelRange)
{
    // While legacy mode is on, a further call changes nothing: both arguments are ignored and held
    // notes go on sounding. A new bend range goes through setLegacyModePitchbendRange instead.
    if (isLegacyModeEnabled())
        return;

    releaseAllNotes();
    juce::MPEInstrument::enableLegacyMode (pitchbendRange, channelRange);
}

void TW_MPEInstrument::setLegacyModePitchbendRange (int pitchbendRange)
{
    // The base releases its own notes (it has none); these keep sounding at the new bend.
    juce::MPEInstrument::setLegacyModePitchbendRange (pitchbendRange);

    for (int i = 0; i < numNotes; ++i)
    {
        auto& note = notes[(size_t) i];
        // Only notes whose total really moves are told to the listeners. A note bent fully up goes
        // from 2 to 12 semitones when the range changes from 2 to 12, while an unbent note stays
        // at 0 and causes no call.
        const auto before = note.totalPitchbendInSemitones;
        updateNoteTotalPitchbend (note);

        if (note.totalPitchbendInSemitones != before)
            callListeners ([&] (Listener& l) { l.notePitchbendChanged (note); });
    }
}

void TW_MPEInstrument::setPressureTrackingMode (TrackingMode modeToUse) noexcept
{
    // updateDimension reads this copy of the mode to choose its notes; the base is given the same
    // mode so that the two agree. Notes already sounding keep their values until the next message.
    pressureDimension.trackingMode = modeToUse;
    juce::MPEInstrument::setPressureTrackingMode (modeToUse);
}

void TW_MPEInstrument::setPitchbendTrackingMode (TrackingMode modeToUse) noexcept
{
    pitchbendDimension.trackingMode = modeToUse;
    juce::MPEInstrument::setPitchbendTrackingMode (modeToUse);
}

void TW_MPEInstrument::setTimbreTrackingMode (TrackingMode modeToUse) noexcept
{
    timbreDimension.trackingMode = modeToUse;
    juce::MPEInstrument::setTimbreTrackingMode (modeToUse);
}

void TW_MPEInstrument::addListener (Listener* listenerToAdd) noexcept
{
    // A null pointer, a listener already registered and any listener beyond maxListeners are
    // ignored without notice, so each listener hears a change once.
    if (listenerToAdd == nullptr || numListeners == maxListeners
        || std::find (listeners.begin(), listeners.begin() + numListeners, listenerToAdd) != listeners.begin() + numListeners)
        return;

    listeners[(size_t) numListeners++] = listenerToAdd;
}

void TW_MPEInstrument::removeListener (Listener* listenerToRemove) noexcept
{
    const auto end = listeners.begin() + numListeners;
    const auto found = std::find (listeners.begin(), end, listenerToRemove);

    if (found == end)
        return;

    // Closing the gap keeps the remaining listeners in the order they were added and the used
    // entries at the front, which callListeners relies on.
    std::copy (found + 1, end, found);
    listeners[(size_t) --numListeners] = nullptr;
}

//==============================================================================
void TW_MPEInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    // The base parses the message (zone messages, 14-bit controllers) and calls the virtual
    // entry points below; resets and all-notes-off it would apply only to notes of its own.
    juce::MPEInstrument::processNextMidiEvent (message);

    if (! message.isNoteOnOrOff() && (message.isResetAllControllers() || message.isAllNotesOff()))
        resetChannelNotes (message.getChannel());
}

void TW_MPEInstrument::resetChannelNotes (int midiChannel)
{
    // In MPE mode a reset is per zone and comes on the master channel; in legacy mode it is per
    // MIDI channel of the range used.
    const auto legacy = isLegacyModeEnabled();
    const auto layout = getZoneLayout();
    // Channel 1 is the master of the lower zone and 16 that of the upper one. For other channels
    // this choice means nothing, but they are either turned away by the next test or handled in
    // legacy mode, which does not use the zone.
    const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();

    if (legacy ? ! getLegacyModeChannelRange().contains (midiChannel) : ! isMasterChannel (midiChannel))
        return;

    for (int i = numNotes; --i >= 0;)
        if (legacy ? notes[(size_t) i].midiChannel == midiChannel : zone.isUsing (notes[(size_t) i].midiChannel))
            releaseNoteAt (i);
}

//==============================================================================
void TW_MPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    // The note starts in both modes; the stack below only remembers which keys are down. A key
    // already on the stack keeps its old place when it is struck again.
    startNote (midiChannel, midiNoteNumber, midiNoteOnVelocity);

    if (poly.load())
        return;

    if (findHeld (midiNoteNumber) == heldNotes.rend() && heldNotes.size() < maxHeldNotes)
        heldNotes.push_back ({ midiNoteNumber, midiNoteOnVelocity.asUnsignedFloat() });
}

void TW_MPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    // The released key's own note ends before the stack is looked at. Example in mono: 60 is held,
    // then 64. Releasing 64 ends it, leaves 60 on the stack and starts 60 again. Releasing 60
    // first only takes it off the stack, and 64 plays on.
    endNote (midiChannel, midiNoteNumber, midiNoteOffVelocity);

    const auto found = findHeld (midiNoteNumber);

    if (found == heldNotes.rend())
        return;

    // This must be asked before the erase, which invalidates the iterator.
    const auto wasNewest = found == heldNotes.rbegin();
    // A reverse iterator's base() points one element past the one it refers to, so stepping on by
    // one first gives the forward iterator of the same key.
    heldNotes.erase (std::next (found).base());

    // A key held in mono mode and released after a switch to poly leaves the stack too, so a
    // later mono release never returns to a key that is up (the note would hang).
    if (poly.load() || ! wasNewest)
        return;

    // With the last key up, everything still sounding is released, including notes that only the
    // pedal was holding.
    if (heldNotes.empty())
    {
        releaseAllNotes();
        return;
    }

    const auto& previous = heldNotes.back();
    // The stack keeps no channel, so the earlier key restarts on the channel of the key just
    // released. If its note is still sounding there, startNote retriggers it.
    startNote (midiChannel, previous.noteNumber, juce::MPEValue::from7BitInt ((int) (previous.velocity * 127.0f)));
}

// Searches from the newest key back, so a result equal to rbegin() tells noteOff that the newest
// key was released.
std::vector<TW_MPEInstrument::HeldNote>::reverse_iterator TW_MPEInstrument::findHeld (int noteNumber)
{
    return std::find_if (heldNotes.rbegin(), heldNotes.rend(),
                         [noteNumber] (const HeldNote& h) { return h.noteNumber == noteNumber; });
}

//==============================================================================
void TW_MPEInstrument::startNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    if (! isUsingChannel (midiChannel))
        return;

    // A key struck while the pedal is down starts as keyDownAndSustained, so its later note-off
    // leaves it sounding.
    juce::MPENote newNote (midiChannel, midiNoteNumber, velocity,
                           getInitialValueForNewNote (midiChannel, pitchbendDimension),
                           getInitialValueForNewNote (midiChannel, pressureDimension),
                           getInitialValueForNewNote (midiChannel, timbreDimension),
                           isMemberChannelSustained[(size_t) (midiChannel - 1)] ? juce::MPENote::keyDownAndSustained
                                                                                : juce::MPENote::keyDown);
    // The total must be ready before noteAdded, so that a voice starting from this note has the
    // right pitch at once.
    updateNoteTotalPitchbend (newNote);

    // A second note-on for a sounding note retriggers it.
    if (const auto playing = findNote (midiChannel, midiNoteNumber); playing >= 0)
        releaseNoteAt (playing);

    // The retrigger comes first: when all places are taken and one of them is this very note, its
    // release frees the place and no other note is lost. Otherwise index 0, the oldest, gives way.
    if (numNotes == maxNotes)
        releaseNoteAt (0);

    notes[(size_t) numNotes++] = newNote;
    callListeners ([&] (Listener& l) { l.noteAdded (newNote); });
}

void TW_MPEInstrument::endNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    if (numNotes == 0 || ! isUsingChannel (midiChannel))
        return;

    // This also finds a note held only by the pedal. startNote retriggers on the same channel and
    // key, so no second match can exist.
    const auto index = findNote (midiChannel, midiNoteNumber);

    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // The new state must be set before the search below, or the note being ended would still count
    // as a key down on its channel.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // With no key down left on a member channel in MPE mode, the channel's values start afresh.
    if (! isLegacyModeEnabled() && findLastNotePlayed (midiChannel) < 0)
    {
        pressureDimension.lastValueReceivedOnChannel[(size_t) (midiChannel - 1)] = juce::MPEValue::minValue();
        pitchbendDimension.lastValueReceivedOnChannel[(size_t) (midiChannel - 1)] = juce::MPEValue::centreValue();
        timbreDimension.lastValueReceivedOnChannel[(size_t) (midiChannel - 1)] = juce::MPEValue::centreValue();
    }

    // Listeners get a copy, and are called before the note leaves the array, so during
    // noteReleased it is still counted among the playing notes.
    const auto changed = note;

    if (changed.keyState == juce::MPENote::off)
    {
        callListeners ([&] (Listener& l) { l.noteReleased (changed); });
        removeNote (index);
    }
    else
    {
        callListeners ([&] (Listener& l) { l.noteKeyStateChanged (changed); });
    }
}

// Ends a note whatever key or pedal holds it. Unlike endNote it leaves the channel's remembered
// bend, pressure and timbre alone.
void TW_MPEInstrument::releaseNoteAt (int index)
{
    auto& note = notes[(size_t) index];
    note.keyState = juce::MPENote::off;
    note.noteOffVelocity = juce::MPEValue::from7BitInt (64);    // some reasonable number

    const auto released = note;
    callListeners ([&] (Listener& l) { l.noteReleased (released); });
    removeNote (index);
}

// Moves the later notes down one place instead of filling the gap with the last one. The order
// must stay oldest first, since stealing takes index 0 and findLastNotePlayed searches from the
// end.
void TW_MPEInstrument::removeNote (int index) noexcept
{
    std::copy (notes.begin() + index + 1, notes.begin() + numNotes, notes.begin() + index);
    --numNotes;
}

void TW_MPEInstrument::releaseAllNotes()
{
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);

        const auto released = note;
        callListeners ([&] (Listener& l) { l.noteReleased (released); });
    }

    // The count drops only after all listeners were told, so in their callbacks getNumPlayingNotes
    // still gives the full number; notes already told have the state off.
    numNotes = 0;
}

//==============================================================================
void TW_MPEInstrument::pitchbend (int midiChannel, juce::MPEValue value)
{
    updateDimension (midiChannel, pitchbendDimension, value);
}

void TW_MPEInstrument::pressure (int midiChannel, juce::MPEValue value)
{
    updateDimension (midiChannel, pressureDimension, value);
}

void TW_MPEInstrument::timbre (int midiChannel, juce::MPEValue value)
{
    updateDimension (midiChannel, timbreDimension, value);
}

// Reaches just the one key and does not touch the channel's remembered pressure, so notes started
// later are not affected by it.
void TW_MPEInstrument::polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value)
{
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (note.midiChannel == midiChannel && note.initialNote == midiNoteNumber && note.pressure != value)
        {
            note.pressure = value;
            callListenersDimensionChanged (note, pressureDimension);
        }
    }
}

// In MPE mode a channel with a key already down has values that belong to that key, so a second
// note starts from the defaults. Otherwise the note takes the last values received, which lets a
// bend sent just before the note-on count from its start. In legacy mode the channel's values are
// shared and always used.
juce::MPEValue TW_MPEInstrument::getInitialValueForNewNote (int midiChannel, const Dimension& dimension) const noexcept
{
    if (! isLegacyModeEnabled() && findLastNotePlayed (midiChannel) >= 0)
        return &dimension == &pressureDimension ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();

    return dimension.lastValueReceivedOnChannel[(size_t) (midiChannel - 1)];
}

void TW_MPEInstrument::updateDimension (int midiChannel, Dimension& dimension, juce::MPEValue value)
{
    // Stored first, even with no note sounding: later notes start from it, and for a master
    // channel updateNoteTotalPitchbend reads the bend from here.
    dimension.lastValueReceivedOnChannel[(size_t) (midiChannel - 1)] = value;

    if (numNotes == 0)
        return;

    if (isMemberChannel (midiChannel))
    {
        // This mode reaches notes held only by the pedal too; the other modes choose among keys
        // that are down.
        if (dimension.trackingMode == allNotesOnChannel)
        {
            for (int i = numNotes; --i >= 0;)
                if (notes[(size_t) i].midiChannel == midiChannel)
                    updateDimensionForNote (notes[(size_t) i], dimension, value);
        }
        else if (const auto index = findNote (midiChannel, dimension.trackingMode); index >= 0)
        {
            updateDimensionForNote (notes[(size_t) index], dimension, value);
        }
    }
    else if (isMasterChannel (midiChannel))
    {
        updateDimensionMaster (midiChannel == 1, dimension, value);
    }
}

void TW_MPEInstrument::updateDimensionMaster (bool isLowerZone, Dimension& dimension, juce::MPEValue value)
{
    const auto layout = getZoneLayout();
    const auto zone = isLowerZone ? layout.getLowerZone() : layout.getUpperZone();

    if (! zone.isActive())
        return;

    for (int i = numNotes; --i >= 0;)
    {
        // Master pressure and timbre overwrite the value of each note in the zone, while the
        // master bend is added on top of the note's own bend.
        auto& note = notes[(size_t) i];

        if (! zone.isUsing (note.midiChannel))
            continue;

        if (&dimension == &pitchbendDimension)
        {
            // The master bend changes a note's total bend, not its own.
            updateNoteTotalPitchbend (note);
            callListeners ([&] (Listener& l) { l.notePitchbendChanged (note); });
        }
        else if (dimension.getValue (note) != value)
        {
            dimension.getValue (note) = value;
            callListenersDimensionChanged (note, dimension);
        }
    }
}

void TW_MPEInstrument::updateDimensionForNote (juce::MPENote& note, Dimension& dimension, juce::MPEValue value)
{
    // A repeated value is dropped here, so listeners and the notes version move only on a real
    // change.
    if (dimension.getValue (note) == value)
        return;

    dimension.getValue (note) = value;

    // The total must follow the note's own bend before the listeners hear of it, because it is the
    // total that gives the pitch in semitones.
    if (&dimension == &pitchbendDimension)
        updateNoteTotalPitchbend (note);

    callListenersDimensionChanged (note, dimension);
}

void TW_MPEInstrument::callListenersDimensionChanged (const juce::MPENote& note, const Dimension& dimension)
{
    // Dimensions are told apart by address, so callers must pass the members themselves, never a
    // copy.
    if (&dimension == &pressureDimension)
        callListeners ([&] (Listener& l) { l.notePressureChanged (note); });
    else if (&dimension == &timbreDimension)
        callListeners ([&] (Listener& l) { l.noteTimbreChanged (note); });
    else
        callListeners ([&] (Listener& l) { l.notePitchbendChanged (note); });
}

// Example in MPE mode: with a per-note range of 48 and a master range of 2, a note bent half way
// up under a master bend fully down gets 0.5 * 48 - 2 = 22 semitones. Legacy mode has no master,
// so only the note's own bend counts.
void TW_MPEInstrument::updateNoteTotalPitchbend (juce::MPENote& note) const noexcept
{
    if (isLegacyModeEnabled())
    {
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) getLegacyModePitchbendRange();
        return;
    }

    const auto layout = getZoneLayout();
    auto zone = layout.getLowerZone();

    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        zone = layout.getUpperZone();

        // The total keeps the value it had.
        if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
            return;    // the note belongs to no zone
    }

    // A note played on the master channel itself follows the master bend alone; counting its own
    // bend as well would apply the same wheel twice.
    const auto notePitchbend = zone.isUsingChannelAsMemberChannel (note.midiChannel)
                                   ? note.pitchbend.asSignedFloat() * (float) zone.perNotePitchbendRange
                                   : 0.0f;
    const auto masterPitchbend = pitchbendDimension.lastValueReceivedOnChannel[(size_t) (zone.getMasterChannel() - 1)].asSignedFloat()
                                     * (float) zone.masterPitchbendRange;

    note.totalPitchbendInSemitones = notePitchbend + masterPitchbend;
}

//==============================================================================
void TW_MPEInstrument::sustainPedal (int midiChannel, bool isDown)
{
    handleSustainOrSostenuto (midiChannel, isDown, false);
}

void TW_MPEInstrument::sostenutoPedal (int midiChannel, bool isDown)
{
    handleSustainOrSostenuto (midiChannel, isDown, true);
}

void TW_MPEInstrument::handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto)
{
    // In MPE mode a pedal is per zone and comes on the master channel; in legacy mode it is per
    // MIDI channel of the range used.
    const auto legacy = isLegacyModeEnabled();

    if (legacy ? ! getLegacyModeChannelRange().contains (midiChannel) : ! isMasterChannel (midiChannel))
        return;

    const auto layout = getZoneLayout();
    const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];

        if (! (legacy ? note.midiChannel == midiChannel : zone.isUsing (note.midiChannel)))
            continue;

        // Pedal down marks the keys held now. Pedal up ends notes whose key is already up and
        // turns the others back to plain keyDown, so they end with their key.
        if (note.keyState == juce::MPENote::keyDown && isDown)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! isDown)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! isDown)
            note.keyState = juce::MPENote::keyDown;

        const auto changed = note;

        if (changed.keyState == juce::MPENote::off)
        {
            callListeners ([&] (Listener& l) { l.noteReleased (changed); });
            removeNote (i);
        }
        else
        {
            callListeners ([&] (Listener& l) { l.noteKeyStateChanged (changed); });
        }
    }

    // Sostenuto holds just the notes caught when it went down, so it leaves no mark on the
    // channel. Sustain goes on to record its state, which startNote reads for keys struck later.
    if (isSostenuto)
        return;

    isMemberChannelSustained[(size_t) (midiChannel - 1)] = isDown;

    if (legacy)
        return;

    // Member channels count up from 2 in the lower zone and down from 15 in the upper one: three
    // members are 2, 3, 4 or 15, 14, 13. The loop directions differ for that reason, and the array
    // index is the channel minus 1.
    if (zone.isLowerZone())
        for (int c = zone.getFirstMemberChannel(); c <= zone.getLastMemberChannel(); ++c)
            isMemberChannelSustained[(size_t) (c - 1)] = isDown;
    else
        for (int c = zone.getFirstMemberChannel(); c >= zone.getLastMemberChannel(); --c)
            isMemberChannelSustained[(size_t) (c - 1)] = isDown;
}

//==============================================================================
juce::MPENote TW_MPEInstrument::getNote (int index) const noexcept
{
    // An index out of range gives a default MPENote, which JUCE treats as invalid, so callers can
    // test the result instead of checking the index first.
    return juce::isPositiveAndBelow (index, numNotes) ? notes[(size_t) index] : juce::MPENote();
}

juce::MPENote TW_MPEInstrument::getNote (int midiChannel, int midiNoteNumber) const noexcept
{
    const auto index = findNote (midiChannel, midiNoteNumber);
    return index >= 0 ? notes[(size_t) index] : juce::MPENote();
}

int TW_MPEInstrument::findNote (int midiChannel, int midiNoteNumber) const noexcept
{
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].midiChannel == midiChannel && notes[(size_t) i].initialNote == midiNoteNumber)
            return i;

    return -1;
}

// The array is oldest first, so the first match from the end is the newest key down on the
// channel.
int TW_MPEInstrument::findLastNotePlayed (int midiChannel) const noexcept
{
    for (int i = numNotes; --i >= 0;)
        if (notes[(size_t) i].midiChannel == midiChannel && isKeyDown (notes[(size_t) i]))
            return i;

    return -1;
}

int TW_MPEInstrument::findNote (int midiChannel, TrackingMode mode) const noexcept
{
    if (mode == lastNotePlayedOnChannel)
        return findLastNotePlayed (midiChannel);

    int result = -1;

    for (int i = numNotes; --i >= 0;)
    {
        const auto& note = notes[(size_t) i];

        if (note.midiChannel != midiChannel || ! isKeyDown (note))
            continue;

        // The newest key is taken first and replaced only by a lower or higher one, as the mode
        // asks. With 64, 60 and 67 down on the channel, the lowest mode ends on 60 and the highest
        // on 67. With no key down the result stays -1.
        if (result < 0
            || (mode == lowestNoteOnChannel && note.initialNote < notes[(size_t) result].initialNote)
            || (mode == highestNoteOnChannel && note.initialNote > notes[(size_t) result].initialNote))
            result = i;
    }

    return result;
}
