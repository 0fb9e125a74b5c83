#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <memory>

/** A toast: a borderless window on the desktop with one line of text that shrinks and fades away
    by itself within about two seconds. It ignores the mouse and never takes keyboard focus.

    The product's notifications land here: install() makes show() the sink of showNotification,
    which posts calls from other threads to the message thread, so no worker ever waits for the
    message thread to show one.

    The window owns itself: it deletes itself (posted) when its animation has ended; one still
    alive at shutdown goes with the framework's deleted-at-shutdown objects. It repaints only
    while its colours fade (the first 750 ms); the shrinking is the animator's.

    Threads: message thread only.
*/
class DisplayWindow final : public ColorShiftingComponent,
                            private juce::Timer,
                            private juce::DeletedAtShutdown
{
public:
    explicit DisplayWindow (const juce::String& message);
    ~DisplayWindow() override;

    /** Shows a toast (message thread). */
    static void show (const juce::String& message);

    /** Makes toasts the sink of the product's notifications, unless a sink is installed. */
    static void install();

    void paint (juce::Graphics&) override;

    /** (characters x 15 + 80) x 60. */
    static juce::Rectangle<int> sizeFor (const juce::String& message);

    float getTicks() const noexcept                            { return ticks; }
    const juce::String& getMessage() const noexcept           { return message; }

    static constexpr int tickMs = 50, fadeTicks = 15, animationMs = 2000;
    static constexpr int styleFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;

private:
    void timerCallback() override;

    float ticks = 0.0f;
    juce::String message;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
