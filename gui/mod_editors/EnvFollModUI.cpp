/*
 * Shows an envelope follower's level history and lets the user set its dB range and timing. The
 * audio values arrive through the follower's display atomics: the history graph consumes one pair
 * per paint and scrolls its image, while the range control polls the input level on a timer. Thumb
 * presses and drags go the other way, into the follower's range. In both displays the paint
 * records what it drew, so that later checks can tell whether another frame is due.
 */
#include "gui/mod_editors/EnvFollModUI.h"

#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <cmath>

namespace
{
    juce::Colour styleColourOf (const juce::Component& c, int id)
    {
        return StyleSheet::findColourOr (c, id, juce::Colours::grey);
    }
}

EnvFollModUI::EnvFollModUI (EnvFollMod& f)
    : AutoModUI (f), follower (&f),
      attack (f.attack), release (f.release), attackSlope (f.attackSlope), releaseSlope (f.releaseSlope),
      sync (f.syncParam), hold (f.hold),
      history (f), rangeControl (f)
{
    attack.setTooltip ("Attack Time\nHow quickly the envelope follower responds to increasing volume");
    release.setTooltip ("Release Time\nHow quickly the envelope follower responds to decreasing volume");
    hold.setTooltip ("Smooth\nAdditional smoothing for the envelope follower output");
    sync.setTooltip ("Sync\nLock timing to host tempo");

    for (auto* knob : { &attack, &release, &attackSlope, &releaseSlope, &hold })
        addAndMakeVisible (knob);

    addChildComponent (sync);
    addAndMakeVisible (history);
    addAndMakeVisible (rangeControl);
}

EnvFollModUI::~EnvFollModUI() = default;

void EnvFollModUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    // The range control is a plain slider that does not shift its own colours, so it receives them
    // here; the history graph takes its own when it paints.
    copyAllExplicitColoursTo (rangeControl);

    g.setColour (styleColourOf (*this, StyleSheet::textColourId));
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.drawText ("Range", juce::Rectangle<int> (rangeControl.getX() - 5, 0, rangeControl.getWidth() + 10, 20), juce::Justification::centred, false);
}

void EnvFollModUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Too small to lay out: the children keep their previous bounds.
    if (w < 60 || h < 60)
        return;

    rangeControl.setBounds (5, 22, 20, h - 40);
    const auto x0 = rangeControl.getRight() + 10;
    history.setBounds (x0 + 10, 0, w - x0 - 10, h / 2);

    const auto y1 = h / 2 + 4;
    attack.setBounds (x0, y1, 50, 50);
    release.setBounds (attack.getRight() + 4, y1, 50, 50);
    hold.setBounds (release.getRight() + 4, y1, 50, 50);
    // The 13 pixel offset centres a 24 pixel slope knob under its 50 pixel time knob (13 + 24 +
    // 13).
    attackSlope.setBounds (attack.getX() + 13, attack.getBottom() + 4, 24, 24);
    releaseSlope.setBounds (release.getX() + 13, release.getBottom() + 4, 24, 24);
    sync.setBounds (3 * w / 4, 3 * h / 4 - 20, 40, 40);
}

//==============================================================================
EnvFollModUI::HistGraph::HistGraph (EnvFollMod& follower)
    : mod (follower)
{
    setOpaque (false);
    setComponentEffect (&edgeFade);
    // Gives the graph a valid picture to draw into before its first usable size arrives.
    history = makeUnbackedNativeImage (juce::Image::RGB, 100, 50, true);
    drawSettled();
}

void EnvFollModUI::HistGraph::resized()
{
    // Below this size the old image is kept, and paint scales it to the bounds.
    if (getWidth() < 100 || getHeight() < 50)
        return;

    history = makeUnbackedNativeImage (juce::Image::RGB, juce::jmin (getWidth(), 1280), juce::jmin (getHeight(), 720), true);
    // The old picture is not carried over, so the new one starts as flat lines at zero.
    lastOutput = lastLevel = 0.0f;
    drawSettled();
}

void EnvFollModUI::HistGraph::drawSettled()
{
    history.clear (history.getBounds(), styleColourOf (*this, StyleSheet::trackBackgroundColourId));

    juce::Graphics g (history);
    const auto w = (float) history.getWidth();
    g.setColour (styleColourOf (*this, StyleSheet::strokeColourId).withAlpha (0.6f));
    g.drawLine (0.0f, yFor (lastLevel), w, yFor (lastLevel), 1.0f);
    g.setColour (styleColourOf (*this, StyleSheet::accentColourId));
    g.drawLine (0.0f, yFor (lastOutput), w, yFor (lastOutput), 1.6f);
    // Puts the counter at the limit hasNewFrame tests, so a settled picture asks for no frames
    // until a value changes. An image 100 pixels wide gives 52.
    unchangedFrames = history.getWidth() / 2 + 2;
}

bool EnvFollModUI::HistGraph::hasNewFrame()
{
    const auto level = mod.displayLevel.load (std::memory_order_relaxed);
    const auto output = mod.displayOutput.load (std::memory_order_relaxed);

    // Flat values still scroll until the newest column has crossed the picture.
    return level != lastLevel || output != lastOutput || unchangedFrames < history.getWidth() / 2 + 2;
}

float EnvFollModUI::HistGraph::yFor (float v) const noexcept
{
    // Leaves 4 pixels free at top and bottom for the strokes: in an image 50 high, 1 maps to y 4,
    // 0.5 to 25 and 0 to 46. Values outside 0..1 are not clamped.
    return (1.0f - v) * ((float) history.getHeight() - 8.0f) + 4.0f;
}

void EnvFollModUI::HistGraph::advance (float level, float output)
{
    const auto iw = history.getWidth(), ih = history.getHeight();
    const auto background = styleColourOf (*this, StyleSheet::trackBackgroundColourId);

    // Must come before lastLevel and lastOutput are overwritten below, or every frame would count
    // as unchanged.
    unchangedFrames = (level == lastLevel && output == lastOutput) ? unchangedFrames + 1 : 0;

    history.moveImageSection (0, 0, 2, 0, iw - 2, ih);
    // Clears the two columns the move vacated and one more, which the new segment starts in.
    history.clear ({ iw - 3, 0, 3, ih }, background);

    juce::Graphics g (history);
    // The previous segment ended at iw - 1 and has just moved to iw - 3, so starting there with
    // the last values joins the lines. With 100 columns the new piece runs from 97 to 99.
    const auto x0 = (float) iw - 3.0f, x1 = (float) iw - 1.0f;
    g.setColour (styleColourOf (*this, StyleSheet::strokeColourId).withAlpha (0.6f));
    g.drawLine (x0, yFor (lastLevel), x1, yFor (level), 1.0f);
    g.setColour (styleColourOf (*this, StyleSheet::accentColourId));
    g.drawLine (x0, yFor (lastOutput), x1, yFor (output), 1.6f);

    lastLevel = level;
    lastOutput = output;
}

void EnvFollModUI::HistGraph::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    ++numPaints;

    // Every paint moves the picture on by one step, whatever caused it. Without a current state
    // the graph is fed zeros, so its lines fall to the bottom.
    const auto hasState = mod.getCurrentState() != nullptr;
    advance (hasState ? mod.displayLevel.load (std::memory_order_relaxed) : 0.0f,
             hasState ? mod.displayOutput.load (std::memory_order_relaxed) : 0.0f);

    g.drawImage (history, getLocalBounds().toFloat());
    paintSpotlight (g, *this);
}

//==============================================================================
EnvFollModUI::RangeTrigger::RangeTrigger (EnvFollMod& follower)
    : juce::Slider (juce::Slider::TwoValueVertical, juce::Slider::NoTextBox), mod (follower)
{
    // Set before the values, because a slider constrains them to its current range and the default
    // one has no negative values.
    setRange (-60.0, 0.0);
    const auto range = mod.getRange();
    // Without notification, since these values come from the follower and need not be reported
    // back.
    setMinAndMaxValues (range.minDb, range.maxDb, juce::dontSendNotification);
    startTimer (50);
}

void EnvFollModUI::RangeTrigger::mouseDown (const juce::MouseEvent& e)
{
    // The slider announces two-value drags asynchronously: the range is stored here instead.
    juce::Slider::mouseDown (e);
    storeRange();
}

void EnvFollModUI::RangeTrigger::mouseDrag (const juce::MouseEvent& e)
{
    // The base class moves the thumb first, so storeRange reads the new position.
    juce::Slider::mouseDrag (e);
    storeRange();
}

EnvFollModUI::RangeTrigger::~RangeTrigger()
{
    stopTimer();
}

EnvFollMod::LevelRange EnvFollModUI::RangeTrigger::rangeFor (float lo, float hi) noexcept
{
    // Keeps the stored range from being empty when the thumbs meet. Both at -20 gives -20..-19; at
    // the bottom end -60..-59; at the top the lower bound moves instead, giving -1..0.
    if (lo >= hi)
    {
        if (lo <= -60.0f)
            hi = -59.0f;
        else if (lo >= 0.0f)
            lo = -1.0f;
        else
            hi = lo + 1.0f;
    }

    return { lo, hi };
}

void EnvFollModUI::RangeTrigger::storeRange()
{
    const auto range = rangeFor ((float) getMinValue(), (float) getMaxValue());
    mod.setRange (range.minDb, range.maxDb);
    repaint();
}

float EnvFollModUI::RangeTrigger::meterBar() const noexcept
{
    const auto s = std::abs (mod.displayInput.load (std::memory_order_relaxed));
    // Zero input skips the logarithm and counts as -100 dB, which the clamp below turns into an
    // empty bar. A level of 0.1 is -20 dB and fills 40/60, about 0.67; 1.0 and above fill it
    // completely.
    const auto dB = s > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (s)) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

void EnvFollModUI::RangeTrigger::timerCallback()
{
    shownBar.poll (*this, meterBar());
}

void EnvFollModUI::RangeTrigger::paint (juce::Graphics& g)
{
    ++numPaints;
    const auto bar = meterBar();
    // Reports the bar actually drawn, which can be newer than the one the timer last polled.
    shownBar.painted (bar);
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (styleColourOf (*this, StyleSheet::trackBackgroundColourId));
    g.setColour (styleColourOf (*this, StyleSheet::strokeColourId).withAlpha (0.66f));
    // Grows from the bottom: a bar of 0.5 in a height of 120 covers y 60 to 120.
    g.fillRect (juce::Rectangle<float> (0.0f, (1.0f - bar) * h, w, bar * h));

    g.setColour (styleColourOf (*this, StyleSheet::textColourId));

    for (auto value : { getMinValue(), getMaxValue() })
    {
        const auto p = (float) valueToProportionOfLength (value);
        // The thumb lines stay 2 pixels inside the edges: at height 120, 0 dB is at y 2, -30 dB at
        // 60 and -60 dB at 118. They show the slider's own values, not the widened range that
        // storeRange may have stored.
        const auto y = (1.0f - p) * (h - 4.0f) + 2.0f;
        g.drawLine (2.0f, y, w - 2.0f, y, 2.5f);
    }

    ColorShiftingComponent::paintSpotlight (g, *this);
}
