/*
 * Keeps a juce::TooltipWindow only around mouse activity. noteActivity stamps the time and creates
 * the window when there is none, and timerCallback deletes it once the mouse has rested long
 * enough.
 */
#include "gui/windows/OnDemandTooltips.h"

#include <utility>

OnDemandTooltips::OnDemandTooltips (int millisecondsBeforeTipAppears, int quietTime, int restTime)
    : tipDelayMs (millisecondsBeforeTipAppears), quietTimeMs (quietTime), restTimeMs (restTime)
{
    startTimer (100);
}

OnDemandTooltips::~OnDemandTooltips()
{
    stopTimer();
    tooltips = nullptr;
}

void OnDemandTooltips::timerCallback()
{
    if (tooltips == nullptr)
        return;

    // The unsigned subtraction stays right when the millisecond counter wraps round to 0.
    const auto restedMs = (int) (juce::Time::getMillisecondCounter() - lastActivityMs);

    // A tip on show is kept for restTimeMs; a window showing nothing goes after quietTimeMs.
    if (restedMs > restTimeMs || (restedMs > quietTimeMs && ! tooltips->isVisible()))
        tooltips = nullptr;
}

void OnDemandTooltips::mouseMove (const juce::MouseEvent& e)
{
    // A move reported at an unchanged screen position does not count as activity.
    if (std::exchange (lastMovePosition, e.getScreenPosition()) != e.getScreenPosition())
        noteActivity (e);
}

void OnDemandTooltips::noteActivity (const juce::MouseEvent& e)
{
    // The tip's own window is no window of the program's to watch.
    if (tooltips != nullptr && e.originalComponent != nullptr && e.originalComponent->getTopLevelComponent() == tooltips.get())
        return;

    lastActivityMs = juce::Time::getMillisecondCounter();

    if (tooltips != nullptr)
        return;

    tooltips = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);
    tooltips->setWantsKeyboardFocus (false);
    tooltips->setOpaque (false);
}
