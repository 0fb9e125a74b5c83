/*
 * Lays out a step sequencer's knobs under a graph and turns mouse drawing on that graph into step
 * values. Drawing goes from setFromMouse straight into the SeqMod, and paint reads it back: it
 * copies the points, rebuilds the curve if they or the size changed, and keeps the other state it
 * drew in paintedKey. hasNewFrame compares the live state with these two records, so anything new
 * that paint depends on must also go into currentFrame. The sequencer is held by pointer and
 * reference and must outlive the editor.
 */
#include "gui/mod_editors/SeqModUI.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/look/StyleSheet.h"

SeqModUI::SeqModUI (SeqMod& s)
    : AutoModUI (s), sequencer (&s),
      steps (s.steps), shape (s.shape), amount (s.amount), dest (s.dest),
      length (s.length), skew (s.skew), sync (s.syncParam), range (s.rangeParam),
      graph (s)
{
    const std::pair<TW_Slider*, const char*> knobs[] {
        { &length, "Sequence Length: Adjust the number of bars or beats." },
        { &steps, "Divisions: Adjust the number of steps per beat." },
        { &dest, "Slope Anchor: Adjust the timing of the slope inflection point." },
        { &amount, "Slope Amount: Adjust the intensity of the slope curves." },
        { &shape, "Slope Shape: Choose the curve shape between steps." },
        { &skew, "Shape Control: Modulate the step sequence shape." },
        { &sync, "Sync: Lock the sequence to host tempo." },
        { &range, "Range: Adjust the vertical range of the sequence." } };

    for (const auto& [knob, tip] : knobs)
    {
        knob->setTooltip (tip);
        addAndMakeVisible (knob);
    }

    clearButton.setTooltip ("Clear Automation: Reset all sequence steps to zero.");
    clearButton.onClick = [this] { sequencer->fillSteps (0.0f); graph.repaint(); };

    addAndMakeVisible (graph);
    addAndMakeVisible (clearButton);
}

SeqModUI::~SeqModUI() = default;

void SeqModUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void SeqModUI::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    graph.setBounds (juce::Rectangle<float> (4.0f, 0.0f, w - 8.0f, 0.6f * h).toNearestInt());

    // The clear button sits in the graph's top right corner.
    const auto side = juce::jlimit (0, 20, juce::jmin (graph.getWidth(), graph.getHeight()) / 4);
    // The side is a quarter of the graph's smaller dimension, up to 20 pixels: a graph of 200 by
    // 60 gives 15. Under 10 the button gets empty bounds and so disappears.
    clearButton.setBounds (side >= 10 ? juce::Rectangle<int> (graph.getRight() - side - 4, graph.getY() + 4, side, side)
                                      : juce::Rectangle<int>());

    // Below 35 pixels of width the knobs keep the bounds they had.
    if (w / 3.5f < 10.0f)
        return;

    for (auto* knob : { &length, &dest, &shape })
        knob->textOnly = true;

    const auto t = (float) graph.getBottom() + 4.0f;
    const auto r = h - t;
    // Six full columns and a half one for the two stacked switches: at 260 wide k is 40, and sync
    // and range share the 20 pixels from x = 240.
    const auto k = w / 6.5f;
    TW_Slider* row[] { &length, &steps, &dest, &amount, &shape, &skew };

    for (int i = 0; i < 6; ++i)
        row[i]->setBounds (juce::Rectangle<float> ((float) i * k, t, k, r).toNearestInt());

    sync.setBounds (juce::Rectangle<float> (6.0f * k, t, k / 2.0f, r / 2.0f).toNearestInt());
    range.setBounds (juce::Rectangle<float> (6.0f * k, t + r / 2.0f, k / 2.0f, r / 2.0f).toNearestInt());
}

//==============================================================================
SeqModUI::ModGraph::ModGraph (SeqMod& s)
    : seq (s)
{
    setOpaque (false);
    setComponentEffect (&edgeFade);
    points.reserve (SeqMod::defaultNumPoints);
    painted.reserve (SeqMod::defaultNumPoints);
}

SeqModUI::ModGraph::FrameKey SeqModUI::ModGraph::currentFrame() const
{
    FrameKey key;
    key.spot = seq.isEnabled() && seq.getModType() != AutoMod::emptySlotType;
    // Without a spot the position is held at 0, so a play position that is not drawn asks for no
    // new frame; mouseX is held at -1 without hover for the same reason.
    key.position = key.spot ? seq.displayPosition.load (std::memory_order_relaxed) : 0.0f;
    key.recording = seq.isRecording();
    key.editing = editing;
    key.over = isMouseOverOrDragging (true);
    key.mouseX = key.over ? getMouseXYRelative().x : -1;
    key.steps = (int) seq.steps->getPlainValue();
    return key;
}

bool SeqModUI::ModGraph::hasNewFrame()
{
    seq.copyPoints (points);

    // painted is left alone here, so a change goes on being reported until paint has taken it
    // over.
    if (points != painted)
        return true;

    return ! (currentFrame() == paintedKey);
}

void SeqModUI::ModGraph::rebuildPath()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    path.clear();

    // Eight pixels stay free above and below: +1 lands on y = 8, 0 on the middle and -1 on h - 8.
    const auto yFor = [h] (float v) { return 8.0f + (0.5f - 0.5f * v) * (h - 16.0f); };
    // The largest even index the loop reaches, so the line ends 4 pixels from the right edge: 100
    // for a width of 101, 98 for 100. The floor of 1 keeps tiny widths from dividing by zero.
    const auto last = juce::jmax (1.0f, (float) ((getWidth() - 1) / 2 * 2));

    for (int i = 0; i < getWidth(); i += 2)
    {
        const auto x = 4.0f + (float) i / last * (w - 8.0f);
        const auto y = yFor (SeqMod::valueAt (painted, (float) i / w));

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    pathValid = true;
}

void SeqModUI::ModGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    ++numPaints;

    seq.copyPoints (points);

    if (points != painted || ! pathValid)
    {
        painted.assign (points.begin(), points.end());
        rebuildPath();
    }

    // Taken before the spot and the bars, which draw from this key and not from the live position,
    // so hasNewFrame later compares with what is on screen.
    paintedKey = currentFrame();
    fillGraphPath (*this, g, path, (float) getHeight());
    paintSpot (g);

    if (paintedKey.over)
        paintHoverBars (g);

    paintSpotlight (g, *this);
}

void SeqModUI::ModGraph::paintSpot (juce::Graphics& g)
{
    if (! paintedKey.spot)
        return;

    const auto p = paintedKey.position;
    // Read from the painted points, so the spot follows the curve drawn in this frame and not a
    // later edit.
    const auto v = SeqMod::valueAt (painted, p);
    const auto colour = ! paintedKey.recording ? StyleSheet::fixedColour (*this, StyleSheet::seqStepColourId).withAlpha (0.55f)
                      : seq.getStepEditFlag() && editing ? StyleSheet::fixedColour (*this, StyleSheet::recordingColourId).withAlpha (0.75f)
                      : StyleSheet::fixedColour (*this, StyleSheet::seqRecordingColourId).withAlpha (0.66f);

    const juce::Point<float> centre (((float) getWidth() - 8.0f) * p + 4.0f, (0.5f - 0.5f * v) * ((float) getHeight() - 16.0f) + 8.0f);
    const auto spot = juce::Rectangle<float> (4.0f, 4.0f).withCentre (centre);
    g.setColour (colour);
    g.fillEllipse (spot);
    g.setColour (colour.withAlpha (1.0f));
    g.drawEllipse (spot, 1.0f);
}

void SeqModUI::ModGraph::paintHoverBars (juce::Graphics& g)
{
    const auto n = juce::jmax (1, paintedKey.steps);
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto barWidth = w / (float) n;

    for (int s = 0; s < n; ++s)
    {
        const auto x = (float) s / (float) n * w;
        const auto v = SeqMod::valueAt (painted, (float) s / (float) n);
        // The bars use the full height without the curve's margins: +1 fills it and -1 leaves an
        // empty bar.
        const auto top = (0.5f - 0.5f * v) * h;
        // With 8 steps on 400 pixels a bar is 50 wide, so a mouse at 120 lights the one from 100
        // to 150.
        const auto under = (float) paintedKey.mouseX >= x && (float) paintedKey.mouseX < x + barWidth;
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (under ? 0.3f : 0.15f));
        g.fillRect (juce::Rectangle<float> (x, top, barWidth, h - top));
    }
}

//==============================================================================
float SeqModUI::ModGraph::valueForY (float y) const noexcept
{
    // Height - 1 is the last pixel row, so both ends can be reached: in a graph 101 high, y = 25
    // gives 2 * 0.75 - 1 = 0.5. Clamping holds drags that leave the graph at +1 or -1.
    const auto bottom = juce::jmax (1.0f, (float) getHeight() - 1.0f);
    return 2.0f * juce::jlimit (0.0f, 1.0f, 1.0f - y / bottom) - 1.0f;
}

void SeqModUI::ModGraph::setFromMouse (const juce::MouseEvent& e)
{
    // A drag past the right edge gives exactly 1, so setStepValue must accept both ends of 0 to 1.
    const auto x = juce::jlimit (0.0f, 1.0f, e.position.x / (float) juce::jmax (1, getWidth()));
    seq.setEditMode (true);
    seq.setStepValue (x, valueForY (e.position.y));
    repaint();
}

void SeqModUI::ModGraph::mouseDown (const juce::MouseEvent& e)
{
    editing = true;
    setFromMouse (e);
}

void SeqModUI::ModGraph::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
}

void SeqModUI::ModGraph::mouseUp (const juce::MouseEvent&)
{
    editing = false;
    seq.setEditMode (false);
    repaint();
}
