#include "gui/windows/OnDemandTooltips.h"

#include <algorithm>
#include <utility>

OnDemandTooltips::OnDemandTooltips (int millisecondsBeforeTipAppears, int quietTime, int restTime)
    : tipDelayMs (millisecondsBeforeTipAppears), quietTimeMs (quietTime), restTimeMs (restTime)
{
    watchNewWindows();
    startTimer (100);
}

OnDemandTooltips::~OnDemandTooltips()
{
    stopTimer();
    tooltips = nullptr;

    for (auto& w : watched)
        if (w != nullptr)
            w->removeMouseListener (this);
}

void OnDemandTooltips::timerCallback()
{
    watchNewWindows();

    if (tooltips == nullptr)
        return;

    const auto restedMs = (int) (juce::Time::getMillisecondCounter() - lastActivityMs);

    if (restedMs > restTimeMs || (restedMs > quietTimeMs && ! tooltips->isVisible()))
        tooltips = nullptr;
}

void OnDemandTooltips::watchNewWindows()
{
    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& w) { return w == nullptr; }), watched.end());

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || window == tooltips.get()
            || std::any_of (watched.begin(), watched.end(), [window] (const auto& w) { return w == window; }))
            continue;

        window->addMouseListener (this, true);
        watched.emplace_back (window);
    }
}

void OnDemandTooltips::mouseMove (const juce::MouseEvent& e)
{
    if (std::exchange (lastMovePosition, e.getScreenPosition()) != e.getScreenPosition())
        noteActivity();
}

void OnDemandTooltips::noteActivity()
{
    lastActivityMs = juce::Time::getMillisecondCounter();

    if (tooltips != nullptr)
        return;

    tooltips = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);
    tooltips->setWantsKeyboardFocus (false);
    tooltips->setOpaque (false);
}
