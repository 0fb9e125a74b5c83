/*
 * Builds the follower's editor: knobs bound to its parameters, a source box, a shape control with
 * its own mouse handling, and two polled meters. The source box and the follower are kept in step
 * both ways: rebuildSourceItems selects the follower's index, and onChange writes a selection
 * back. Both meters share a 50 ms timer routine in their base, which offers the subclass's reading
 * for comparison, while each paint records the reading it draws. The shape control writes its
 * parameter in gestures, either one step per click on the label or a horizontal drag.
 */
#include "gui/mod_editors/AudioModUI.h"

#include "gui/mod_editors/ModEditorColour.h"

#include <cmath>

namespace
{
    // In the same order as the names in labelFor, since nearestStop's result indexes both.
    constexpr float shapeStops[] { -100.0f, 0.0f, 100.0f };


    /** The display names of the follower's sources (its defaults when the list is empty). */
    juce::StringArray sourceNames (const std::vector<AudioMod::SourceEntry>& entries)
    {
        if (entries.empty())
            return { "Input", "Sidechain" };

        juce::StringArray names;
        int oscillator = 0;

        // Voice sources are numbered by their order in the list, not by their index: entries for
        // channel 0, channel 2 and two voices read Input, Sidechain, Osc 1, Osc 2.
        for (const auto& entry : entries)
            names.add (entry.isVoiceSource ? "Osc " + juce::String (++oscillator)
                                           : entry.firstChannel >= 2 ? "Sidechain" : "Input");

        return names;
    }
}

//==============================================================================
AudioModUI::AudioModUI (AudioMod& f)
    : AutoModUI (f), follower (&f),
      depth (f.depth), range (f.rangeParam), skew (f.skew), speed (f.speed), step (f.step), transfer (f.logMode),
      shapeControl (f), inputMeter (f), outputRange (f)
{
    const std::pair<TW_Slider*, const char*> knobs[] {
        { &depth, "Depth\nAmount of audio-rate modulation." },
        { &range, "Range\nFull-range (0, bipolar) or positive-only (1) modulation." },
        { &skew, "Skew\nBend the modulation curve: negative pulls toward zero, positive pushes toward extremes." },
        { &speed, "Time\nSmoothing time in milliseconds. Smoothes the audio-rate modulation signal." },
        { &step, "Hold\nSample-and-hold interval. Holds the modulation value for the selected beat division." },
        { &transfer, "Transfer\nLinear or log(dB) magnitude. Log mode applies a dB perceptual compression before modulation." } };

    for (const auto& [knob, tip] : knobs)
    {
        knob->setTooltip (tip);
        addAndMakeVisible (knob);
    }

    step.textOnly = true;
    transfer.textOnly = true;

    shapeControl.setTooltip ("Shape\nDrag left/right to adjust attack/release balance.");
    shapeControl.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    source.setTooltip ("Source\nAudio source for modulation: main input or sidechain.");
    inputMeter.setTooltip ("Input Level\nCurrent audio level from the selected source.");
    outputRange.setTooltip ("Output Range\nMin/max of the modulated signal sent to the linked parameter.");

    source.onChange = [this]
    {
        const auto id = getSelectedSourceId();
        // With nothing selected the id is -1, which falls back to source 0.
        follower->setSourceIndex (id >= 0 ? id : 0);
    };

    // Called after onChange is set, so the first selection already reaches the follower.
    rebuildSourceItems();

    for (auto* c : std::initializer_list<juce::Component*> { &shapeControl, &source, &inputMeter, &outputRange })
        addAndMakeVisible (c);
}

AudioModUI::~AudioModUI() = default;

int AudioModUI::getSelectedSourceId() const
{
    // Item ids are the sources' indices; the box counts them from 1.
    return source.getSelectedId() - 1;
}

void AudioModUI::rebuildSourceItems()
{
    const auto names = sourceNames (follower->getAudioSources());
    // Silent on purpose: a notification would run onChange with nothing selected and set the
    // follower to source 0 before its index is read below.
    source.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        source.addItem (names[i], i + 1);

    // An index past the end of the list moves to the last entry: 3 with two names selects 1. The
    // synchronous notification then stores the corrected index in the follower.
    const auto selected = juce::jlimit (0, names.size() - 1, follower->getSourceIndex());

    if (source.getSelectedItemIndex() != selected)
        source.setSelectedItemIndex (selected, juce::sendNotificationSync);

    repaint();
}

void AudioModUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();

    // Done at each paint, after the shift above, so that these children draw with the colours the
    // editor has just taken on.
    for (auto* c : std::initializer_list<juce::Component*> { &source, &inputMeter, &outputRange, &shapeControl })
        copyAllExplicitColoursTo (*c);
}

void AudioModUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 60 || h < 60)
        return;

    // The width is split into eighths: one for each outer column and two for each of the three
    // knob columns, less a margin of 4 on both sides. A width of 400 gives e = 50 and g = 92, with
    // columns starting at 54, 154 and 254 and the output range at 350.
    const auto e = w / 8, g = 2 * e - 8;

    source.setBounds (4, 4, e - 8, 24);
    inputMeter.setBounds (4, source.getBottom(), e - 8, h - source.getBottom() - 4);
    skew.setBounds (e + 4, 4, g, g);
    transfer.setBounds (e + 4, h - g - 4, g, g);
    shapeControl.setBounds (3 * e + 4, 4, g, g);
    speed.setBounds (3 * e + 4, h - 30, g, 20);
    depth.setBounds (5 * e + 4, 4, g, g);
    step.setBounds (5 * e + 4, h - g - 4, g, g);
    outputRange.setBounds (7 * e, 4, e - 8, h - e);
    range.setBounds (7 * e, h - e + 8, e - 8, e - 8);
}

//==============================================================================
AudioModUI::ShapeControl::ShapeControl (AudioMod& follower)
    : mod (follower)
{
}

// The comparison is strict, so a tie goes to the earlier stop: 50 counts as 0, and -50 counts as
// -100.
int AudioModUI::ShapeControl::nearestStop (float shape) noexcept
{
    int best = 0;

    for (int i = 1; i < 3; ++i)
        if (std::abs (shape - shapeStops[i]) < std::abs (shape - shapeStops[best]))
            best = i;

    return best;
}

juce::String AudioModUI::ShapeControl::labelFor (float shape)
{
    static const char* const names[] { "Punch", "Smooth", "Bloom" };
    return names[nearestStop (shape)];
}

void AudioModUI::ShapeControl::mouseDown (const juce::MouseEvent& e)
{
    auto* p = mod.shape;

    // A press on the label steps to the stop after the nearest one and wraps round: 30 goes to
    // 100, and 100 goes to -100. The gesture is complete here, and dragging stays false so that
    // mouseUp does not end it a second time.
    if (e.y < 20)
    {
        dragging = false;
        p->beginGesture();
        p->setPlainValue (shapeStops[(nearestStop (p->getPlainValue()) + 1) % 3]);
        p->endGesture();
        repaint();
        return;
    }

    dragStartValue = p->getNormalisedValue();
    dragging = true;
    p->beginGesture();
    setMouseCursor (juce::MouseCursor::NoCursor);
    // The distance is still zero, so this writes the starting value; dragging has to be true by
    // now or the call would return at once.
    mouseDrag (e);
}

void AudioModUI::ShapeControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || getWidth() < 10 || getHeight() < 10)
        return;

    // A drag across the control's full width covers the whole range: 50 pixels of 100 from 0.3
    // gives 0.8.
    const auto value = juce::jlimit (0.0f, 1.0f, dragStartValue + (float) e.getDistanceFromDragStartX() / (float) getWidth());
    mod.shape->setNormalisedValue (value, true, 0.0f);
    repaint();
}

void AudioModUI::ShapeControl::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
        mod.shape->endGesture();

    dragging = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void AudioModUI::ShapeControl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 10.0f || h < 10.0f)
        return;

    const auto shape = mod.shape->getPlainValue();
    const auto text = modEditorColour (*this, StyleSheet::textColourId);
    g.setColour (text);
    g.setFont (juce::Font (11.0f, juce::Font::italic).withExtraKerningFactor (0.075f));
    g.drawText (labelFor (shape), juce::Rectangle<float> (0.0f, 0.0f, w, 20.0f), juce::Justification::centred, false);

    // The curve's area leaves 24 pixels above for the label and 4 on the other sides.
    const auto d = w - 8.0f, l = h - 28.0f;

    if (d < 4.0f || l < 4.0f)
        return;

    const auto f = shape / 100.0f;
    // These are the shares of rise and fall, and u is where the peak stands: shape 0 puts it at
    // 0.5, and 100 at about 0.999. The floor of 0.001 keeps u off 0 and 1, so neither ramp below
    // divides by zero.
    const auto m = juce::jmax ((f + 1.0f) / 2.0f, 0.001f), n = juce::jmax ((1.0f - f) / 2.0f, 0.001f);
    const auto u = m / (m + n);

    juce::Path curve;

    for (int i = 0; i <= 40; ++i)
    {
        const auto x = (float) i / 40.0f;
        // Climbs from 0 to 1 at u, then falls back to 0 at the right edge.
        const auto y = juce::jlimit (0.0f, 1.0f, x < u ? x / u : 1.0f - (x - u) / (1.0f - u));
        const juce::Point<float> p (4.0f + x * d, 24.0f + l - y * l);

        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.strokePath (curve, juce::PathStrokeType (1.25f));
    g.setColour (text.withAlpha (0.25f));
    g.fillRect (juce::Rectangle<float> (4.0f + u * d - 0.5f, 24.0f, 1.0f, l));
    ColorShiftingComponent::paintSpotlight (g, *this);
}

//==============================================================================
AudioModUI::Meter::Meter (AudioMod& follower)
    : mod (follower)
{
    startTimer (50);
}

AudioModUI::Meter::~Meter()
{
    stopTimer();
}

void AudioModUI::Meter::timerCallback()
{
    asked.poll (*this, reading());
}

juce::Point<float> AudioModUI::Meter::paintedReading()
{
    ++numPaints;
    // Read once, so that the reading recorded and the one the caller draws are the same.
    const auto r = reading();
    asked.painted (r);
    return r;
}

float AudioModUI::InputLevelMeter::barFor (float level, bool logMode) noexcept
{
    // In log mode the level is taken as a share of the height as it stands, without a second
    // conversion to dB.
    if (logMode)
        return juce::jlimit (0.0f, 1.0f, level);

    // The small offset keeps the logarithm finite: silence becomes -80 dB, which clamps to an
    // empty bar, and 0.1 is about -20 dB, a bar of two thirds.
    const auto dB = juce::jmax (-100.0f, 20.0f * std::log10 (level + 0.0001f));
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

juce::Point<float> AudioModUI::InputLevelMeter::reading() const
{
    // One bar needs one number; the constant second one can never cause a repaint.
    return { barFor (mod.peakLevel.load (std::memory_order_relaxed), mod.logMode->getPlainValue() > 0.5f), 0.0f };
}

void AudioModUI::InputLevelMeter::paint (juce::Graphics& g)
{
    const auto shown = paintedReading();
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (modEditorColour (*this, StyleSheet::trackBackgroundColourId));
    g.setColour (modEditorColour (*this, StyleSheet::strokeColourId).withAlpha (0.66f));
    g.fillRect (juce::Rectangle<float> (0.0f, (1.0f - shown.x) * h, w, shown.x * h));
}

juce::Point<float> AudioModUI::OutputRangeIndicator::reading() const
{
    return { mod.displayMin.load (std::memory_order_relaxed), mod.displayMax.load (std::memory_order_relaxed) };
}

void AudioModUI::OutputRangeIndicator::paint (juce::Graphics& g)
{
    const auto shown = paintedReading();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto lo = shown.x, hi = shown.y;
    g.fillAll (modEditorColour (*this, StyleSheet::trackBackgroundColourId));

    float top, bottom, baseline;

    if (mod.rangeParam->getPlainValue() < 0.5f)
    {
        baseline = h;
        top = juce::jlimit (0.0f, h, h - juce::jmax (std::abs (lo), std::abs (hi)) * h);
        bottom = h;
    }
    else
    {
        baseline = h / 2.0f;
        // Zero lies on the middle line and y grows downwards: with h = 100, a value of 0.5 is at
        // 25 and -1 at 100.
        const auto yOf = [h] (float v) { return juce::jlimit (0.0f, h, h / 2.0f - (h / 2.0f) * v); };
        // The bar reaches from the middle line even when both limits lie on one side of zero: 0.2
        // to 0.6 is drawn from 0 to 0.6.
        top = hi > 0.0f ? yOf (hi) : h / 2.0f;
        bottom = lo < 0.0f ? yOf (lo) : h / 2.0f;
    }

    // With no extent there is no bar, and only the baseline below is drawn.
    if (bottom > top)
    {
        g.setColour (modEditorColour (*this, StyleSheet::strokeColourId).withAlpha (0.66f));
        g.fillRect (juce::Rectangle<float> (0.0f, top, w, bottom - top));
    }

    g.setColour (modEditorColour (*this, StyleSheet::textColourId));
    g.fillRect (juce::Rectangle<float> (0.0f, baseline - 0.5f, w, 1.0f));
}
