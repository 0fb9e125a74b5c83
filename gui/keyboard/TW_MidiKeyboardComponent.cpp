/*
 * Turns mouse, touch, wheel and computer-key input into notes in a MidiKeyboardState and draws
 * that state back as a piano strip. Input handlers write to the state, whose listener raises a
 * flag; the timer then compares the state with the keys last drawn and repaints those that differ,
 * so played and incoming notes light up by the same path. Geometry rests on getKeyPosition, which
 * counts from note 0; keyAlong makes it relative to rangeStart, and xOffset, set by resized(),
 * scrolls it. Hit testing and painting share these numbers, so a new range or key width has to go
 * through resized().
 */
#include "gui/keyboard/TW_MidiKeyboardComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Both tables count in white-key widths and are indexed by note % 12; an octave is 7 widths
    // long. Black keys are 0.7 wide and straddle the border between two white ones: C sharp runs
    // from 0.58 to 1.28.
    constexpr float keyPositions[] = { 0.0f, 0.58f, 1.0f, 1.72f, 2.0f, 3.0f, 3.51f, 4.0f, 4.65f, 5.0f, 5.79f, 6.0f };
    constexpr float keyWidths[] = { 1.0f, 0.7f, 1.0f, 0.7f, 1.0f, 1.0f, 0.7f, 1.0f, 0.7f, 1.0f, 0.7f, 1.0f };
    // Has to match the length of mouseOverNotes and mouseDownNotes, because it bounds the indexes
    // into both.
    constexpr int numMouseSources = 10;
}

//==============================================================================
TW_MidiKeyboardUpDownButton::TW_MidiKeyboardUpDownButton (TW_MidiKeyboardComponent& owner, int d)
    : juce::Button ({}), keyboard (owner), delta (d)
{
    setOpaque (true);
}

void TW_MidiKeyboardUpDownButton::clicked()
{
    const auto first = (int) keyboard.getLowestVisibleKey();
    // Snaps to a C instead of moving by 12 keys: from 50, down gives 48 and up gives 60.
    // Subtracting 1 first lets a press that starts on a C move on, so 48 goes down to 36. From 0
    // the integer division gives 0 again.
    keyboard.setLowestVisibleKey ((float) (delta < 0 ? ((first - 1) / 12) * 12 : (first / 12 + 1) * 12));
}

void TW_MidiKeyboardUpDownButton::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    keyboard.drawOctaveButton (g, getWidth(), getHeight(), isOver, isDown, delta > 0);
}

//==============================================================================
TW_MidiKeyboardComponent::TW_MidiKeyboardComponent (juce::MidiKeyboardState& s, int o)
    : state (s), orientation (o)
{
    // -1 marks a source that has no note. The arrays have no initialiser of their own, so they
    // must be filled before the first mouse event reads them.
    mouseOverNotes.fill (-1);
    mouseDownNotes.fill (-1);

    // Both buttons start hidden; resized() shows them when it lays the keys out for scrolling.
    addChildComponent (scrollDown);
    addChildComponent (scrollUp);

    const juce::String keys ("awsedftgyhujkolp;");

    // A character's index is its distance in semitones from the C of the mapped octave: 'a' is 0,
    // 'w' is 1 and ';' is 16. With keyMappingOctave at 6 they play notes 72 to 88.
    for (int i = 0; i < keys.length(); ++i)
    {
        keyPresses.add (juce::KeyPress (keys[i], 0, 0));
        keyPressNotes.add (i);
    }

    setOpaque (true);
    setWantsKeyboardFocus (true);
    state.addListener (this);
    startTimer (50);
}

TW_MidiKeyboardComponent::~TW_MidiKeyboardComponent()
{
    // The state holds a plain pointer to this listener, so it has to be taken out before the
    // object goes. It also means the state must outlive the keyboard.
    state.removeListener (this);
}

//==============================================================================
juce::Range<int> TW_MidiKeyboardComponent::getKeyPosition (int note, float width) const
{
    const auto octave = note / 12, key = note % 12;
    // Note 61 at width 16 is octave 5, key 1: 7 * 16 * 5 + 0.58 * 16 = 569.28, so it starts at 569
    // and is round (11.2) = 11 wide. Rounding comes after the sum, which keeps the error from
    // growing with the octaves.
    const auto x = juce::roundToInt (7.0f * width * (float) octave + keyPositions[key] * width);
    return juce::Range<int>::withStartAndLength (x, juce::roundToInt (keyWidths[key] * width));
}

int TW_MidiKeyboardComponent::getKeyX (int note) const
{
    // Measured from the edge where the low notes begin; keys scrolled off past that edge give
    // negative values.
    return keyAlong (note) - xOffset;
}

juce::Rectangle<int> TW_MidiKeyboardComponent::getRectangleForKey (int note) const
{
    const auto k = getKeyX (note);
    const auto w = getKeyPosition (note, keyWidth).getLength();

    // Black keys get the full depth here too; paint() shortens them. Facing right, low notes lie
    // at the bottom, so the position counts upwards and the key's own width is subtracted to reach
    // its top edge.
    switch (orientation)
    {
        case verticalKeyboardFacingLeft:  return { 0, k, getWidth(), w };
        case verticalKeyboardFacingRight: return { 0, getHeight() - k - w, getWidth(), w };
        default:                          return { k, 0, w, getHeight() };
    }
}

int TW_MidiKeyboardComponent::xyToNote (juce::Point<float> p, float& proportion) const
{
    proportion = 0.0f;

    // A finger dragged out of the component gets -1 here, which makes updateNoteUnderMouse release
    // its note.
    if (! getLocalBounds().toFloat().contains (p))
        return -1;

    float along = 0.0f, across = 0.0f;

    // Adding xOffset undoes the scrolling, so the result compares directly with keyAlong. The
    // other axis grows from the back edge, where the black keys start, towards the player's edge.
    switch (orientation)
    {
        case verticalKeyboardFacingLeft:  along = p.y + (float) xOffset; across = (float) getWidth() - p.x; break;
        case verticalKeyboardFacingRight: along = (float) getHeight() - p.y + (float) xOffset; across = p.x; break;
        default:                          along = p.x + (float) xOffset; across = p.y; break;
    }

    const auto find = [&] (bool black, float depth) -> int
    {
        for (int note = rangeStart; note <= rangeEnd; ++note)
        {
            if (isBlackKey (note) != black)
                continue;

            const auto k = (float) keyAlong (note);
            const auto w = (float) getKeyPosition (note, keyWidth).getLength();

            if (along >= k && along < k + w)
            {
                // Depth is relative to the key's own length, so both kinds reach full velocity at
                // their front end. With a depth of 100 and black keys of 70, a point at 35 gives
                // 0.5 on a black key and 0.35 on a white one.
                proportion = depth > 0.0f ? across / depth : 0.0f;
                return note;
            }
        }

        return -1;
    };

    // Black keys lie on top of the white ones and must be tried first, or the white key underneath
    // would take the hit. A point between two black keys falls through to the white search.
    if (across < (float) blackNoteLength)
        if (const auto note = find (true, (float) blackNoteLength); note >= 0)
            return note;

    if (const auto note = find (false, depthAcross()); note >= 0)
        return note;

    proportion = 0.0f;
    return -1;
}

//==============================================================================
void TW_MidiKeyboardComponent::setLowestVisibleKey (float note)
{
    note = juce::jlimit ((float) rangeStart, (float) rangeEnd, note);

    if (note == firstKey)
        return;

    // The fraction is kept, so small wheel steps add up, but layout and listeners react to whole
    // keys: 48.0 to 48.4 changes nothing visible. The change message is delivered asynchronously,
    // so listeners run after resized() has set the new offset.
    const auto changedKey = (int) note != (int) firstKey;
    firstKey = note;

    if (changedKey)
    {
        sendChangeMessage();
        resized();
    }
}

void TW_MidiKeyboardComponent::setKeyWidth (float width)
{
    if (width > 0.0f && keyWidth != width)
    {
        keyWidth = width;
        resized();
    }
}

void TW_MidiKeyboardComponent::setAvailableRange (int lowest, int highest)
{
    // The upper limit is clamped against the new lower one, so a reversed call such as (60, 40)
    // leaves the single note 60. firstKey has to follow before resized() computes from it.
    rangeStart = juce::jlimit (0, 127, lowest);
    rangeEnd = juce::jlimit (rangeStart, 127, highest);
    firstKey = juce::jlimit ((float) rangeStart, (float) rangeEnd, firstKey);
    resized();
}

juce::String TW_MidiKeyboardComponent::getWhiteKeyText (int note)
{
    // Only the Cs are labelled, and only on keys wide enough. With octaveNumForMiddleC at 3, note
    // 60 reads "C3".
    if (keyWidth > 14.0f && note % 12 == 0)
        return juce::MidiMessage::getMidiNoteName (note, true, true, octaveNumForMiddleC);

    return {};
}

int TW_MidiKeyboardComponent::noteAtAlong (float along) const
{
    // Searches white keys alone, with positions counted from rangeStart; -1 means the point lies
    // before the first or beyond the last of them.
    for (int note = rangeStart; note <= rangeEnd; ++note)
        if (! isBlackKey (note) && along >= (float) keyAlong (note) && along < (float) keyAlong (note) + keyWidth)
            return note;

    return -1;
}

//==============================================================================
bool TW_MidiKeyboardComponent::isNoteOn (int note) const
{
    return state.isNoteOnForChannels (midiInChannelMask, note);
}

bool TW_MidiKeyboardComponent::isMouseOverNote (int note) const
{
    return std::find (mouseOverNotes.begin(), mouseOverNotes.end(), note) != mouseOverNotes.end();
}

void TW_MidiKeyboardComponent::repaintNote (int note)
{
    // Also filters out -1, so callers may pass an empty slot without checking.
    if (note >= rangeStart && note <= rangeEnd)
        repaint (getRectangleForKey (note));
}

void TW_MidiKeyboardComponent::releaseMouseNote (int source)
{
    const auto old = mouseDownNotes[(size_t) source];

    if (old < 0)
        return;

    // The slot is emptied before the search so that it finds other holders only. If two fingers
    // hold note 60, lifting the first sends nothing and lifting the second sends the note off;
    // with the slot still filled, no note would ever end.
    mouseDownNotes[(size_t) source] = -1;

    if (std::find (mouseDownNotes.begin(), mouseDownNotes.end(), old) == mouseDownNotes.end())
        state.noteOff (midiChannel, old, 0.0f);
}

void TW_MidiKeyboardComponent::updateNoteUnderMouse (juce::Point<float> p, bool isDown, int source)
{
    if (! juce::isPositiveAndBelow (source, numMouseSources))
        return;

    float proportion = 0.0f;
    const auto note = xyToNote (p, proportion);
    auto& over = mouseOverNotes[(size_t) source];

    if (note != over)
    {
        // Both the key being left and the key being entered change their hover colour, so both are
        // repainted.
        repaintNote (over);
        repaintNote (note);
        over = note;
    }

    if (! isDown)
    {
        releaseMouseNote (source);
        return;
    }

    // Drags arrive many times over the same key; this keeps them from retriggering it. It also
    // covers a pressed source that is over no key and holds none.
    if (note == mouseDownNotes[(size_t) source])
        return;

    // When sliding, the old note ends before the new one starts.
    releaseMouseNote (source);

    if (note >= 0)
    {
        // With position velocity on, a press halfway down a key at velocity 0.8 plays 0.4;
        // otherwise it plays the full 0.8.
        state.noteOn (midiChannel, note, velocity * (useMousePositionForVelocity ? proportion : 1.0f));
        mouseDownNotes[(size_t) source] = note;
    }
}

// These four count as not pressed, so each of them also releases whatever the source still holds.
void TW_MidiKeyboardComponent::mouseMove (const juce::MouseEvent& e)   { updateNoteUnderMouse (e.position, false, e.source.getIndex()); }
void TW_MidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e)  { updateNoteUnderMouse (e.position, false, e.source.getIndex()); }
void TW_MidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)   { updateNoteUnderMouse (e.position, false, e.source.getIndex()); }
void TW_MidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)     { updateNoteUnderMouse (e.position, false, e.source.getIndex()); }
void TW_MidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)   { updateNoteUnderMouse (e.position, true, e.source.getIndex()); }

void TW_MidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    float proportion = 0.0f;

    // A press beside the keys is ignored here, yet dragging from there onto a key does start its
    // note, because mouseDrag passes on every position.
    if (xyToNote (e.position, proportion) >= 0)
        updateNoteUnderMouse (e.position, true, e.source.getIndex());
}

void TW_MidiKeyboardComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto amount = (orientation == horizontalKeyboard && wheel.deltaX != 0.0f) ? wheel.deltaX
                      : (orientation == verticalKeyboardFacingLeft ? wheel.deltaY : -wheel.deltaY);
    // The fraction left by small steps is kept in firstKey: with 16-pixel keys, a delta of 0.02
    // moves it by 0.32, so the fourth such step reaches the next key.
    setLowestVisibleKey (firstKey - amount * keyWidth);
}

//==============================================================================
bool TW_MidiKeyboardComponent::keyStateChanged (bool)
{
    bool used = false;

    // The callback does not say which key changed, so all mapped keys are polled and compared with
    // keysPressed. That comparison also swallows auto-repeat: a held key already has its bit set
    // and sends no second note on.
    for (int i = keyPresses.size(); --i >= 0;)
    {
        const auto note = keyPressNotes.getUnchecked (i) + 12 * keyMappingOctave;

        if (isComputerKeyDown (keyPresses.getReference (i)))
        {
            if (! keysPressed[note])
            {
                keysPressed.setBit (note);
                state.noteOn (midiChannel, note, velocity);
                used = true;
            }
        }
        else if (keysPressed[note])
        {
            keysPressed.clearBit (note);
            state.noteOff (midiChannel, note, 0.0f);
            used = true;
        }
    }

    // True tells JUCE that the event was used; keys that play nothing go on to other components.
    return used;
}

void TW_MidiKeyboardComponent::focusLost (FocusChangeType)
{
    // Without focus the key releases no longer arrive here, and held notes would hang.
    resetAnyKeysInUse();
}

void TW_MidiKeyboardComponent::resetAnyKeysInUse()
{
    // The note offs read keysPressed, so it is cleared after them.
    for (int note = 127; note >= 0; --note)
        if (keysPressed[note])
            state.noteOff (midiChannel, note, 0.0f);

    keysPressed.clear();

    // Going through releaseMouseNote gives a note held by several fingers one note off, sent with
    // the last holder.
    for (int source = 0; source < numMouseSources; ++source)
        releaseMouseNote (source);

    mouseOverNotes.fill (-1);
    mouseDownNotes.fill (-1);
}

void TW_MidiKeyboardComponent::timerCallback()
{
    // Runs before the flag is read, so notes it brings into the state are drawn on this same tick.
    if (pullIncomingNotes != nullptr)
        pullIncomingNotes();

    // Reading and clearing is one atomic step, done before the sync: a note arriving meanwhile
    // raises the flag again and is handled on the next tick.
    if (shouldCheckState.exchange (false))
        syncKeysFromState();
}

void TW_MidiKeyboardComponent::syncKeysFromState()
{
    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        const auto on = isNoteOn (note);

        // The bit set remembers what was last asked to be drawn, so a note that went on and off
        // between two ticks costs no repaint.
        if (keysCurrentlyDrawnDown[note] != on)
        {
            keysCurrentlyDrawnDown.setBit (note, on);
            repaintNote (note);
        }
    }
}

//==============================================================================
void TW_MidiKeyboardComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    blackNoteLength = juce::roundToInt (0.7f * depthAcross());
    const auto length = lengthAlong();
    // Pixel length of the whole range; notes 0 to 127 at width 16 give 1200.
    const auto extent = (float) (getKeyPosition (rangeEnd, keyWidth).getEnd() - getKeyPosition (rangeStart, keyWidth).getStart());

    // If everything fits, a scrolled position would only leave empty space at the high end, so the
    // view returns to the first key.
    if ((int) firstKey != rangeStart && extent <= length)
    {
        firstKey = (float) rangeStart;
        sendChangeMessage();
        repaint();
    }

    const auto showButtons = canScroll && ! ((int) firstKey == rangeStart && length + 3.0f * (float) xOffset >= extent);
    scrollDown.setVisible (showButtons);
    scrollUp.setVisible (showButtons);
    xOffset = 0;

    // With no buttons the keys start right at the edge: the offset stays 0 and rangeStart is the
    // first key.
    if (! showButtons)
    {
        firstKey = (float) rangeStart;
        return;
    }

    // On a strip shorter than 24 pixels the buttons share the length, about half each.
    const auto s = length < 24.0f ? juce::roundToInt (length / 2.0f) : 12;
    const auto w = getWidth(), h = getHeight();

    // scrollDown sits at the end with the low notes: the top when facing left, the bottom when
    // facing right, the left otherwise.
    switch (orientation)
    {
        case verticalKeyboardFacingLeft:
            scrollDown.setBounds (0, 0, w, s);
            scrollUp.setBounds (0, h - s, w, s);
            break;
        case verticalKeyboardFacingRight:
            scrollDown.setBounds (0, h - s, w, s);
            scrollUp.setBounds (0, 0, w, s);
            break;
        default:
            scrollDown.setBounds (0, 0, s, h);
            scrollUp.setBounds (w - s, 0, s, h);
            break;
    }

    // Limits scrolling so the high end of the range stays near the upper button. For extent 1200,
    // length 600 and s 12, the point is 624, where note 67 starts, so firstKey may go up to 68. If
    // no key lies there the sum is 0 and no limit applies.
    const auto lastAllowed = noteAtAlong (extent + 2.0f * (float) s - length) + 1;

    if (lastAllowed > 0 && (float) lastAllowed < firstKey)
    {
        firstKey = juce::jlimit ((float) rangeStart, (float) rangeEnd, (float) lastAllowed);
        sendChangeMessage();
    }

    // Subtracting s puts the first visible key just past the lower button: for key 48 at width 16
    // the offset is 448 - 12 = 436, and getKeyX (48) gives 12.
    xOffset = keyAlong ((int) firstKey) - s;
}

//==============================================================================
void TW_MidiKeyboardComponent::lookAndFeelChanged()
{
    // Set on the component itself, this colour takes precedence over one from a look-and-feel
    // attached further up.
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId,
               juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::MidiKeyboardComponent::whiteNoteColourId));
}

void TW_MidiKeyboardComponent::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (juce::MidiKeyboardComponent::whiteNoteColourId));

    const auto lineColour = findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId);
    const auto textColour = findColour (juce::MidiKeyboardComponent::textLabelColourId);
    const auto blackColour = findColour (juce::MidiKeyboardComponent::blackNoteColourId);

    // White keys go first because the black ones overlap them.
    for (int note = rangeStart; note <= rangeEnd; ++note)
        if (! isBlackKey (note))
            drawWhiteKey (note, g, getRectangleForKey (note).toFloat(), isNoteOn (note), isMouseOverNote (note), lineColour, textColour);

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The separator along the front edge stops where the last key ends, so it does not run on
    // across an empty remainder.
    const auto extentEnd = (float) getKeyX (rangeEnd) + (float) getKeyPosition (rangeEnd, keyWidth).getLength();
    juce::Rectangle<float> shadow, separator;
    juce::Point<float> shadowFrom, shadowTo;

    switch (orientation)
    {
        case verticalKeyboardFacingLeft:
            shadow = { w - 10.0f, 0.0f, 10.0f, h }; shadowFrom = { w, 0 }; shadowTo = { w - 10.0f, 0 };
            separator = { 0.0f, 0.0f, 1.0f, extentEnd };
            break;
        case verticalKeyboardFacingRight:
            shadow = { 0.0f, 0.0f, 10.0f, h }; shadowFrom = { 0, 0 }; shadowTo = { 10.0f, 0 };
            separator = { w - 1.0f, h - extentEnd, 1.0f, extentEnd };
            break;
        default:
            shadow = { 0.0f, 0.0f, w, 10.0f }; shadowFrom = { 0, 0 }; shadowTo = { 0, 10.0f };
            separator = { 0.0f, h - 1.0f, extentEnd, 1.0f };
            break;
    }

    const juce::ColourGradient shade (blackColour, shadowFrom, blackColour.withAlpha (0.0f), shadowTo, false);
    g.setGradientFill (shade);
    g.fillRect (shadow);
    g.setColour (lineColour);
    g.fillRect (separator);

    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        if (! isBlackKey (note))
            continue;

        auto area = getRectangleForKey (note).toFloat();
        const auto depth = (float) blackNoteLength;

        // Cuts the full-depth rectangle to the black length, keeping the back edge in place;
        // facing left that is the right-hand side.
        switch (orientation)
        {
            case verticalKeyboardFacingLeft:  area = area.withLeft (w - depth); break;
            case verticalKeyboardFacingRight: area = area.withWidth (depth); break;
            default:                          area = area.withHeight (depth); break;
        }

        drawBlackKey (note, g, area, isNoteOn (note), isMouseOverNote (note), blackColour);
    }

    // The shade is laid on again so that it falls on the black keys as well, which were drawn over
    // the first pass.
    g.setGradientFill (shade);
    g.fillRect (shadow);
}

void TW_MidiKeyboardComponent::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                             juce::Colour lineColour, juce::Colour textColour)
{
    auto c = findColour (juce::MidiKeyboardComponent::whiteNoteColourId);

    // A pressed white key replaces the base colour, while hover is laid over whichever colour
    // results.
    if (isDown)
        c = findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);

    if (isOver)
        c = c.overlaidWith (findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));

    // The hue drifts slowly along a horizontal strip: x = 300 turns it by 0.02 of the colour
    // circle. Vertical keys start at x = 0 and keep their hue.
    g.setColour (c.withRotatedHue (area.getX() / 15000.0f));
    g.fillRect (area);

    const auto text = getWhiteKeyText (note);
    const auto depth = orientation == horizontalKeyboard ? area.getHeight() : area.getWidth();

    if (text.isNotEmpty() && depth > 10.0f)
    {
        g.setColour (textColour);
        // The built-in labels appear at widths that reach the 12-point cap; the smaller size
        // matters when an override of getWhiteKeyText labels narrow keys, such as 9 points at
        // width 10.
        g.setFont (juce::Font (juce::jmin (12.0f, keyWidth * 0.9f)).withHorizontalScale (0.8f));
        const auto justification = orientation == verticalKeyboardFacingLeft ? juce::Justification::centredLeft
                                 : orientation == verticalKeyboardFacingRight ? juce::Justification::centredRight
                                                                              : juce::Justification::centredBottom;
        g.drawFittedText (text, area.reduced (2.0f).toNearestInt(), justification, 1);
    }

    g.setColour (lineColour);
    const auto isLast = note == rangeEnd;

    // Each white key draws the line at its low-note side, which also closes the key before it; the
    // last note needs one more at its high side.
    switch (orientation)
    {
        case verticalKeyboardFacingLeft:
            g.fillRect (area.withHeight (1.0f));
            if (isLast) g.fillRect (area.withTop (area.getBottom() - 1.0f));
            break;
        case verticalKeyboardFacingRight:
            g.fillRect (area.withTop (area.getBottom() - 1.0f));
            if (isLast) g.fillRect (area.withHeight (1.0f));
            break;
        default:
            g.fillRect (area.withWidth (1.0f));
            if (isLast) g.fillRect (area.withLeft (area.getRight() - 1.0f));
            break;
    }
}

void TW_MidiKeyboardComponent::drawBlackKey (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                             juce::Colour noteFillColour)
{
    auto c = noteFillColour;

    if (isDown)
        c = c.overlaidWith (findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId));

    if (isOver)
        c = c.overlaidWith (findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    const auto depth = orientation == horizontalKeyboard ? area.getHeight() : area.getWidth();

    if (depth < 10.0f)
        return;

    // A pressed key gets a plain outline in place of the lighter raised face.
    if (isDown)
    {
        g.setColour (noteFillColour);
        g.drawRect (area, 1.0f);
        return;
    }

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The face is inset by an eighth of the shorter side, at least 1 pixel, and stops an eighth
    // short of the front end. A horizontal key of 11 by 70 gets a face 8.25 wide and 61.25 long.
    const auto i = juce::jmax (juce::jmin (w, h) / 8.0f, 1.0f);
    g.setColour (c.brighter().withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.6f)));

    switch (orientation)
    {
        case verticalKeyboardFacingLeft:  g.fillRect (x + w / 8.0f, y + i, w - w / 8.0f, h - 2.0f * i); break;
        case verticalKeyboardFacingRight: g.fillRect (x, y + i, w * 7.0f / 8.0f, h - 2.0f * i); break;
        default:                          g.fillRect (x + i, y, w - 2.0f * i, h * 7.0f / 8.0f); break;
    }
}

void TW_MidiKeyboardComponent::drawOctaveButton (juce::Graphics& g, int w, int h, bool isOver, bool isDown, bool up)
{
    g.fillAll (findColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId));

    float turn = 0.0f;

    // The triangle points right before turning, and positive turns run clockwise on screen. Facing
    // left, higher notes lie further down, so "up" is a quarter turn to point down.
    switch (orientation)
    {
        case verticalKeyboardFacingLeft:  turn = up ? 0.25f : 0.75f; break;
        case verticalKeyboardFacingRight: turn = up ? 0.75f : 0.25f; break;
        default:                          turn = up ? 0.0f : 0.5f; break;
    }

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * turn, 0.5f, 0.5f));

    g.setColour (findColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId)
                     .withAlpha (isDown ? 1.0f : (isOver ? 0.6f : 0.4f)));
    g.fillPath (arrow, arrow.getTransformToScaleToFit (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, true));
}
