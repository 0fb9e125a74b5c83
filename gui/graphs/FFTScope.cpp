/*
 * Sizes, polls and paints the spectrum view; while the scope is hidden, hasNewFrame skips the poll
 * that would wake a resting render thread.
 */
#include "gui/graphs/FFTScope.h"

#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"

FFTScope::FFTScope (FFTProcessor* tap)
    : view (tap)
{
}

FFTScope::~FFTScope() = default;

void FFTScope::resized()
{
    view.setDisplaySize (getWidth(), getHeight());
}

bool FFTScope::hasNewFrame()
{
    return ShowingCheck::isShowing (*this) && view.getPublishCount() != shownPublishCount;
}

void FFTScope::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    // Read before drawing, so a picture published during painting still counts as new.
    shownPublishCount = view.getPublishCount();

    g.setColour (findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.66f));
    g.fillRect (getLocalBounds());
    view.draw (g);
}
