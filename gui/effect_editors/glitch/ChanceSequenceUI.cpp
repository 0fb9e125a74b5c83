/*
 * Shows a chance sequence as editable bars and writes pointer positions back into it. The static
 * functions hold the geometry, free of component state: stepForX and valueForY turn a pointer into
 * a step and a value, stepBar and playLineX go the other way. paint records the step and line
 * position it drew, and the timer compares the current ones with that record to decide whether to
 * repaint.
 */
#include "gui/effect_editors/glitch/ChanceSequenceUI.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

ChanceSequenceUI::ChanceSequenceUI (ChanceSequence& s)
    : sequence (s)
{
    setOpaque (true);
    // mouseDown asks for no repaint itself: this setting redraws the bars on a press, while a drag
    // needs the explicit repaint in mouseDrag.
    setRepaintsOnMouseActivity (true);
    startTimer (100);
}

ChanceSequenceUI::~ChanceSequenceUI()
{
    stopTimer();
}

//==============================================================================
int ChanceSequenceUI::stepForX (int x, int w) noexcept
{
    if (w <= 0 || x < 0 || x > w)
        return -1;

    // The cap at 0.99 keeps the right edge inside the last step: with 16 steps, x = w gives 15.84
    // and so step 15.
    const auto proportion = juce::jlimit (0.0f, 0.99f, (float) x / (float) w);
    return juce::jlimit (0, ChanceSequence::numSteps - 1, (int) ((float) ChanceSequence::numSteps * proportion));
}

float ChanceSequenceUI::valueForY (int y, int h) noexcept
{
    return h > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - (float) y / (float) h) : 0.0f;
}

int ChanceSequenceUI::playLineX (double ppq, int numerator, int w) noexcept
{
    if (! std::isfinite (ppq) || numerator <= 0)
        return 0;

    // Taking the floor away leaves the fraction of the bar, also before the start: at numerator 4
    // and width 200, ppq 6 gives 1.5 bars and x 100, ppq -1 gives -0.25 bars and x 150.
    const auto bars = ppq / numerator;
    return (int) ((bars - std::floor (bars)) * w);
}

// Bars sit between a one pixel margin at top and bottom, and a probability of 0 still shows one
// pixel. At height 100, f = 1 spans y 1 to 99, f = 0.5 spans 51 to 99 and f = 0 only 98 to 99.
juce::Rectangle<float> ChanceSequenceUI::stepBar (int c, float f, int w, int h) noexcept
{
    const auto stepWidth = (float) (w - 8) / (float) ChanceSequence::numSteps;
    const auto inner = (float) h - 2.0f;
    const auto top = juce::jmin ((1.0f - f) * (float) h, inner - 1.0f);
    const auto height = juce::jmax (inner - top, 1.0f);
    return { 5.0f + (float) c * stepWidth, top + 1.0f, stepWidth - 2.0f, height };
}

int ChanceSequenceUI::currentPlayLineX() const
{
    if (sharedData == nullptr)
        return 0;

    const auto position = sharedData->playHead.getPosition();
    const auto ppq = position.hasValue() ? position->getPpqPosition().orFallback (0.0) : 0.0;
    return playLineX (ppq, CustomPlayHead::getTimeSignatureNumerator (sharedData->playHead), getWidth());
}

//==============================================================================
void ChanceSequenceUI::timerCallback()
{
    // Repaint only when the fired step or the play line moved: an idle display costs nothing.
    const auto step = sequence.currentStep.load (std::memory_order_relaxed);
    const auto lineX = currentPlayLineX();

    if (step != paintedStep || lineX != paintedLineX)
        repaint();
}

void ChanceSequenceUI::mouseDown (const juce::MouseEvent& e)
{
    setStepFromMouse (e);
}

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& e)
{
    setStepFromMouse (e);
    repaint();
}

void ChanceSequenceUI::setStepFromMouse (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto step = stepForX (p.x, getWidth());

    // A pointer beyond the left or right edge changes nothing, while one above or below the
    // display sets 1 or 0.
    if (step >= 0)
        sequence.setStep (step, valueForY (p.y, getHeight()));
}

//==============================================================================
void ChanceSequenceUI::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Both values are recorded before the width check: if a narrow display returned without them,
    // the timer would see a difference at every tick and keep asking for repaints.
    paintedStep = sequence.currentStep.load (std::memory_order_relaxed);
    paintedLineX = currentPlayLineX();

    if (w < minWidth)
        return;

    shiftColoursFromParent();

    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId);
    const auto light = seed.getBrightness() >= 0.5f;
    const auto stroke = findColour (StyleSheet::strokeColourId);
    const auto a = stroke.withBrightness (light ? 0.45f : 0.17f);
    const auto b = stroke.withBrightness (light ? 0.3f : 0.07f);

    // Each quarter of the width fades from a to b. The paired stops, such as 0.25 and 0.2501, make
    // the jump back to a look like a hard edge.
    juce::ColourGradient bands (a, 0.0f, 0.0f, b, (float) w, 0.0f, false);
    bands.addColour (0.25, b);
    bands.addColour (0.2501, a);
    bands.addColour (0.5, b);
    bands.addColour (0.501, a);
    bands.addColour (0.75, b);
    bands.addColour (0.7501, a);
    g.setGradientFill (bands);
    g.fillAll();

    const auto barColour = a.withBrightness (light ? 0.3f : 0.6f);
    const auto accent = findColour (StyleSheet::accentColourId);

    for (int c = 0; c < ChanceSequence::numSteps; ++c)
    {
        const auto k = c == paintedStep ? accent : barColour;
        const auto bar = stepBar (c, sequence.getStep (c), w, h);

        // The gradients run over the full display height, not the bar's, so equal heights have
        // equal shading in every bar of the same colour.
        g.setGradientFill (juce::ColourGradient (k.withMultipliedBrightness (0.85f), 0.0f, 0.0f,
                                                 k.withMultipliedBrightness (0.33f), 0.0f, (float) h, false));
        g.fillRect (bar);
        g.setGradientFill (juce::ColourGradient (k.withMultipliedBrightness (1.05f), 0.0f, 0.0f,
                                                 k.withMultipliedBrightness (0.75f), 0.0f, (float) h, false));
        g.drawRect (bar, 1.0f);
    }

    g.setColour (accent);
    g.drawVerticalLine (paintedLineX, 2.0f, (float) h - 2.0f);

    paintSpotlight (g, *this);
}
