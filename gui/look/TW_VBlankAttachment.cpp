/*
 * Wraps the given callback so that each display refresh calls it with the current time in seconds.
 */
#include "gui/look/TW_VBlankAttachment.h"

TW_VBlankAttachment::TW_VBlankAttachment (juce::Component* component, std::function<void (double)> callback)
    : attachment (component, [cb = std::move (callback)] { cb (now()); })
{
}

double TW_VBlankAttachment::now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
