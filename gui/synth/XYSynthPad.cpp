/*
 * Turns a position on the pad into a note in the keyboard state and a dot on the screen. Mouse
 * presses and drags go through setFromMouse, which stores both parameters, moves the dot and calls
 * playAt; a change of X from elsewhere reaches playAt through changeListenerCallback. playAt reads
 * the three boxes, has pitchFor compute the pitch and swaps the held note when it differs. They
 * share currentNote, which releaseNote sets to -1 so that the next press sounds even on the same
 * note.
 */
#include "gui/synth/XYSynthPad.h"

#include "gui/look/StyleSheet.h"

#include <cmath>

XYSynthPad::XYSynthPad (juce::MidiKeyboardState& state)
    : yParameter ("- set -", juce::NormalisableRange<float> (0.0f, 1.0f)),
      xParameter ("- set -", juce::NormalisableRange<float> (0.0f, 1.0f)),
      keyboardState (state)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    const char* keys[] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };

    // Ids start at 1 because a ComboBox keeps 0 for "nothing selected". playAt uses the item's
    // index instead, so the order of this list gives the key in semitones above C.
    for (int i = 0; i < 12; ++i)
        keyBox.addItem (keys[i], i + 1);

    const std::pair<const char*, int> scales[] = {
        { "none", none }, { "semis", semis }, { "Major", major }, { "Minor", minor },
        { "Maj Pent", majorPentatonic }, { "Min Pent", minorPentatonic },
        { "Maj Blue", majorBlues }, { "Min Blue", minorBlues } };

    // The id of an item is the scale's bit mask itself, which playAt hands to pitchFor without a
    // lookup.
    for (const auto& [text, id] : scales)
        scaleBox.addItem (text, id);

    scaleBox.setTextWhenNothingSelected ("scale");

    for (int r : { 12, 24, 36 })
        rangeBox.addItem ("+/- " + juce::String (r), r);

    for (auto* box : { &keyBox, &scaleBox, &rangeBox })
        addAndMakeVisible (box);

    autoButton.setButtonText ("automate");
    autoButton.setTooltip ("Auto\nthe dot follows X and Y wherever they are set from");
    autoButton.setClickingTogglesState (true);
    autoButton.setToggleState (false, juce::dontSendNotification);
    autoButton.onClick = [this] { autoChanged(); };
    addAndMakeVisible (autoButton);
    lookAndFeelChanged();

    yParameter.setDefaultValue (0.5f, true);
    yParameter.setNormalisedValue (0.5f, false, 0.0f);
    // The slider is given a pointer to yParameter; ySlider is declared after it in the class, so
    // it is destroyed first.
    ySlider = std::make_unique<TW_Slider> (&yParameter);
    ySlider->rename ("Y");
    addAndMakeVisible (*ySlider);

    keyBox.setSelectedId (1, juce::dontSendNotification);
    scaleBox.setSelectedId (minorPentatonic, juce::dontSendNotification);
    rangeBox.setSelectedId (12, juce::dontSendNotification);

    setColourShift (-0.2f, 1.01f);
    xParameter.addChangeListener (this);
}

XYSynthPad::~XYSynthPad()
{
    stopTimer();
    xParameter.removeChangeListener (this);
    releaseNote();   // a note held when the pad goes would stick
}

//==============================================================================
float XYSynthPad::pitchFor (float x, int key, int range, int mask) noexcept
{
    // The middle of the pad is the key's note in the octave from middle C (60). Key 0, range 12
    // and x = 0.75 give 12 * 0.5 + 60 = 66.
    auto p = (float) range * (2.0f * x - 1.0f) + (float) (key + 60);

    if (mask <= 1)
        return p;

    auto root = key;

    while (p < (float) root)
        root -= 12;

    // The search runs upwards from the pitch's degree above the root to the first scale note. In
    // minorPentatonic (degrees 0, 3, 5, 7, 10) pitch 66 has degree 6, so step becomes 7 and the
    // result is 66 + 7 - 6 = 67.
    const auto n = (int) p;
    const auto degree = ((n - root) % 12 + 12) % 12;
    int step = -1;

    for (int bit = degree; bit < 12 && step < 0; ++bit)
        if ((mask & (1 << bit)) != 0)
            step = bit;

    // No scale note is left in this octave, so the lowest one of the next is taken: in
    // minorPentatonic 71 has degree 11, step becomes 0 + 12 and the result is 72.
    if (step < 0)
        for (int bit = 0; bit < 12 && step < 0; ++bit)
            if ((mask & (1 << bit)) != 0)
                step = bit + 12;

    return (float) (n + step - degree);
}

void XYSynthPad::playAt (float x)
{
    // With nothing selected the index is -1 and the id 0; the limits turn these into key C and a
    // range of 12.
    const auto key = juce::jmax (0, keyBox.getSelectedItemIndex());
    const auto range = juce::jmax (12, rangeBox.getSelectedId());
    const auto p = pitchFor (x, key, range, scaleBox.getSelectedId());

    if (pressed && (int) p == currentNote)
        return;

    // The fraction of an unsnapped pitch is dropped: the pad plays whole notes.
    const auto n = juce::jlimit (0, 127, (int) p);

    if (n != currentNote)
    {
        keyboardState.noteOff (1, currentNote, 0.0f);
        keyboardState.noteOn (1, n, 1.0f);
        currentNote = n;
    }
}

void XYSynthPad::releaseNote()
{
    // The keyboard state ignores a note-off for -1 (no note held).
    if (juce::isPositiveAndBelow (currentNote, 128))
        keyboardState.noteOff (1, currentNote, 0.0f);

    currentNote = -1;
}

//==============================================================================
void XYSynthPad::setFromMouse (float x, float y)
{
    // A drag can leave the pad, hence the clamping, and the divisor of at least 1 covers a pad
    // without a size. Mouse y grows downwards, so it is flipped: y = 50 at height 200 gives 0.75.
    const auto fx = juce::jlimit (0.0f, 1.0f, x / (float) juce::jmax (1, getWidth()));
    const auto fy = juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) juce::jmax (1, getHeight()));

    xParameter.setNormalisedValue (fx, true, 0.0f);
    yParameter.setNormalisedValue (fy, true, 0.0f);
    xPosition = fx;
    yPosition = fy;
    playAt (xParameter.getNormalisedValue());
}

void XYSynthPad::mouseDown (const juce::MouseEvent& e)
{
    setFromMouse ((float) e.x, (float) e.y);
    pressed = true;
    repaint();
}

void XYSynthPad::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse ((float) e.x, (float) e.y);
    repaint();
}

void XYSynthPad::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    releaseNote();
}

void XYSynthPad::autoChanged()
{
    if (autoButton.getToggleState())
    {
        startTimer (33);
        // Called once directly so that the dot jumps to the values without waiting for the first
        // tick.
        timerCallback();
    }
    else
    {
        stopTimer();
    }
}

void XYSynthPad::timerCallback()
{
    const juce::Point<float> values { xParameter.getNormalisedValue(), yParameter.getNormalisedValue() };

    if (values != getDotPosition())
    {
        xPosition = values.x;
        yPosition = values.y;
        repaint();
    }
}

void XYSynthPad::lookAndFeelChanged()
{
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
    {
        auto normal = sheet->getIcon (5).createCopy();
        auto on = sheet->getIcon (6).createCopy();
        // The button makes its own copies of the images, so the local ones may go at the end of
        // this block.
        autoButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }
}

void XYSynthPad::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // While the mouse is down setFromMouse has already played the note.
    if (source == &xParameter && ! pressed)
        playAt (xParameter.getNormalisedValue());
}

//==============================================================================
void XYSynthPad::resized()
{
    // -1 marks a dot that was never placed; the first layout centres it, and later ones keep its
    // fractions.
    if (xPosition == -1.0f && yPosition == -1.0f)
        xPosition = yPosition = 0.5f;

    const auto y = getHeight() - 22 - 4;
    keyBox.setBounds (4, y, 60, 22);
    scaleBox.setBounds (keyBox.getRight(), y, 100, 22);
    rangeBox.setBounds (scaleBox.getRight(), y, 80, 22);
    autoButton.setBounds (rangeBox.getRight() + 4, y, 22, 22);

    // Y's fader stands along the right edge, clear of the corner marks.
    ySlider->setBounds (getWidth() - 4 - 26, 44, 26, juce::jmax (0, getHeight() - 88));
}

void XYSynthPad::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (autoButton.getToggleState())
    {
        // Any repaint between two ticks shows the current values too, and the next tick then finds
        // nothing moved.
        xPosition = xParameter.getNormalisedValue();
        yPosition = yParameter.getNormalisedValue();
    }

    g.setColour (findColour (StyleSheet::accentColourId));
    g.drawEllipse (xPosition * w - 5.0f, (1.0f - yPosition) * h - 5.0f, 10.0f, 10.0f, 1.0f);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.5f));
    const auto line = [&g] (float x0, float y0, float x1, float y1) { g.drawLine (x0, y0, x1, y1, 2.0f); };
    line (0, 0, 40, 0);          line (0, 0, 0, 40);
    line (0, h - 40, 0, h);      line (0, h, 40, h);
    line (w - 40, 0, w, 0);      line (w, 0, w, 40);
    line (w, h - 40, w, h);      line (w - 40, h, w, h);
}
