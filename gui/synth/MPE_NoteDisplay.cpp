/*
 * Draws the processor's held notes as dots over the keyboard and keeps repainting to the areas
 * that changed. Each timer tick runs update(), which compares whole-pixel boxes from currentDots()
 * with those it last asked to repaint and marks the differences. paint() then takes a snapshot of
 * its own and draws the exact ellipses. Both paths go through visibleNotes() and dotFor(), and
 * must keep doing so: a dot drawn outside its computed box would leave traces.
 */
#include "gui/synth/MPE_NoteDisplay.h"

#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/look/StyleSheet.h"
#include "synth/MorvelAP.h"

#include <algorithm>

MPE_NoteDisplay::MPE_NoteDisplay (MorvelAP& p, TW_MidiKeyboardComponent& k)
    : processor (p), keyboard (k)
{
    setInterceptsMouseClicks (false, false);
    startTimer (66);
}

MPE_NoteDisplay::~MPE_NoteDisplay()
{
    stopTimer();
}

juce::Range<float> MPE_NoteDisplay::visibleNotes (float x0, float x127, float width) noexcept
{
    constexpr float noteRange = 127.0f;

    // Keys without extent would divide by zero below; the empty range makes dotFor() refuse every
    // note.
    if (x127 - x0 == 0.0f)
        return {};

    // Inverts the key positions: with x0 = -360, x127 = 910 and a width of 635, the span runs from
    // 360 * 127 / 1270 = 36 to 995 * 127 / 1270 = 99.5.
    return { (0.0f - x0) * noteRange / (x127 - x0), (width - x0) * noteRange / (x127 - x0) };
}

juce::Rectangle<float> MPE_NoteDisplay::dotFor (float pitch, float pressure, float timbre, juce::Range<float> span,
                                                int width, int height) noexcept
{
    if (span.getLength() <= 0.0f || pitch <= span.getStart() || pitch >= span.getEnd())
        return {};

    // The divisions of height are whole-number ones. At height 120 a pressure of 0.5 gives a
    // radius of 15, and a timbre of 0.5 puts the centre at 80 - 20 = 60.
    const auto r = pressure * (float) (height / 4);
    const auto x = (pitch - span.getStart()) * (float) width / span.getLength();
    const auto y = (float) (2 * height / 3) - timbre * (float) (height / 3);
    return { x - r, y - r, 2.0f * r, 2.0f * r };
}

int MPE_NoteDisplay::currentDots (Dots& dots) const
{
    static_assert (maxDots == SynthNoteSnapshot::maxNotes);

    const auto snapshot = processor.getNoteSnapshot();
    // The count is clamped because it bounds the writes into the fixed array.
    const auto n = juce::jlimit (0, maxDots, snapshot.numNotes);
    const auto span = visibleNotes ((float) keyboard.getKeyX (0), (float) keyboard.getKeyX (127), (float) getWidth());

    for (int i = 0; i < n; ++i)
    {
        const auto& note = snapshot.notes[(size_t) i];
        const auto dot = dotFor (note.pitch, note.pressure, note.timbre, span, getWidth(), getHeight());

        // The edge pixels the ellipse's smoothing touches belong to it.
        dots[(size_t) i] = dot.isEmpty() ? juce::Rectangle<int>() : dot.getSmallestIntegerContainer().expanded (1);
    }

    return n;
}

void MPE_NoteDisplay::update()
{
    Dots dots;
    const auto n = currentDots (dots);

    if (n == numShownDots && std::equal (dots.begin(), dots.begin() + n, shownDots.begin()))
        return;

    // Nothing to show in a hidden or minimised window (its next showing paints it whole). Asked
    // only once the dots have moved: whether a window is minimised is a round trip to the display.
    if (! isShowing())
        return;

    // Runs to the larger count so that dots which went are erased: with three shown and two now,
    // index 2 compares an empty box with the old one and repaints the old.
    for (int i = 0; i < juce::jmax (n, numShownDots); ++i)
    {
        const auto now = i < n ? dots[(size_t) i] : juce::Rectangle<int>();
        const auto shown = i < numShownDots ? shownDots[(size_t) i] : juce::Rectangle<int>();

        if (now == shown)
            continue;

        if (! shown.isEmpty())
            repaint (shown);

        if (! now.isEmpty())
            repaint (now);
    }

    shownDots = dots;
    numShownDots = n;
}

void MPE_NoteDisplay::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto snapshot = processor.getNoteSnapshot();

    if (snapshot.numNotes == 0)
        return;

    // Key positions in this overlay's coordinates (it lies exactly over the keyboard).
    const auto span = visibleNotes ((float) keyboard.getKeyX (0), (float) keyboard.getKeyX (127), (float) getWidth());
    const auto accent = findColour (StyleSheet::accentColourId).withAlpha (0.5f);

    for (int i = 0; i < snapshot.numNotes; ++i)
    {
        const auto& note = snapshot.notes[(size_t) i];
        const auto dot = dotFor (note.pitch, note.pressure, note.timbre, span, getWidth(), getHeight());

        if (dot.isEmpty())
            continue;

        // The hue turns with the radius: 30 px shifts it by 0.2 of the colour circle.
        g.setColour (accent.withRotatedHue (dot.getWidth() * 0.5f / 150.0f));
        g.fillEllipse (dot);
    }
}
