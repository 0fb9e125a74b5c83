/*
 * Draws the bar's beats up to the current one, reading the play head on its own timer. The timer
 * only compares the lit count and the numerator with the last ones and asks for a repaint; paint()
 * then reads the position afresh. Both fall back to position 0 and four beats when the play head
 * has nothing to report, and must keep doing so alike, or changes would be missed.
 */
#include "gui/editor/MetronomeDisplay.h"

#include "framework/processor/CustomPlayHead.h"
#include "gui/look/StyleSheet.h"

MetronomeDisplay::MetronomeDisplay (CustomPlayHead& playHeadToShow)
    : playHead (playHeadToShow)
{
    // Clicks pass through to whatever lies behind the display.
    setInterceptsMouseClicks (false, false);
    startTimer (50);
}

MetronomeDisplay::~MetronomeDisplay() = default;

int MetronomeDisplay::getLitSegments (double ppq, int numerator) noexcept
{
    const auto n = usableNumerator (numerator);
    // Positions before zero, as in a count-in, light the first segment. At ppq 5.7 in 4 beats, the
    // floor is 5, 5 mod 4 is 1, and two segments are lit.
    const auto beat = (int) std::floor (juce::jmax (0.0, ppq));
    return beat % n + 1;
}

void MetronomeDisplay::timerCallback()
{
    // Repaint only when what is shown changes: an idle display makes no paints.
    const auto position = playHead.getPosition();
    const auto ppq = position.hasValue() ? position->getPpqPosition().orFallback (0.0) : 0.0;
    const auto numerator = position.hasValue() && position->getTimeSignature().hasValue()
                               ? usableNumerator (position->getTimeSignature()->numerator) : 4;
    const auto lit = getLitSegments (ppq, numerator);

    // Both remembered values start at -1, which no reading can give, so the first tick always
    // repaints.
    if (lit != lastLit || numerator != lastNumerator)
    {
        lastLit = lit;
        lastNumerator = numerator;
        repaint();
    }
}

void MetronomeDisplay::paint (juce::Graphics& g)
{
    const auto position = playHead.getPosition();

    // A reported tempo of exactly zero leaves the display blank; a missing tempo does not.
    if (position.hasValue() && position->getBpm().hasValue() && *position->getBpm() == 0.0)
        return;

    const auto ppq = position.hasValue() ? position->getPpqPosition().orFallback (0.0) : 0.0;
    const auto n = position.hasValue() && position->getTimeSignature().hasValue()
                       ? usableNumerator (position->getTimeSignature()->numerator) : 4;
    const auto lit = getLitSegments (ppq, n);
    // The fill is one pixel narrower than s, which leaves a gap between beats: 50 pixels over 4
    // beats give steps of 12.5 and bars of 11.5.
    const auto s = (float) getWidth() / (float) n;

    auto colour = StyleSheet::findColourOr (*this, StyleSheet::accentColourId, juce::Colours::orange);
    const auto seed = StyleSheet::findColourOr (*this, StyleSheet::seedColourId, juce::Colours::black);
    const auto light = seed.getBrightness() >= 0.5f;

    for (int i = 0; i < lit; ++i)
    {
        // The colour carries over from segment to segment, so the fourth is turned by 0.08 and has
        // about 0.81 of the accent's brightness.
        colour = colour.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        const auto r = juce::Rectangle<float> ((float) i * s, 0.0f, s - 1.0f, (float) getHeight());
        g.setColour (colour);
        g.fillRect (r);

        if (light)
        {
            g.setColour (colour.withMultipliedBrightness (0.5f));
            g.drawRect (r, 1.0f);
        }
    }
}
