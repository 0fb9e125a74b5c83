#pragma once

#include "support/MessageLoop.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A real window under the virtual display holding one control, and a mouse that sends it
    events through the window's peer (as the windowing system would), with times far enough apart
    that no two clicks make a double click.

    The window holds its display's input focus before the first event, as a person's first click
    would give it (support/WindowFocus.h): a pop-up menu a click opens stays open.
*/
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& control, juce::Point<int> at = { 10, 10 }, juce::Point<int> windowSize = { 400, 300 })
        : target (control)
    {
        host.setBounds (100, 100, windowSize.x, windowSize.y);
        host.addAndMakeVisible (control);
        control.setTopLeftPosition (at);
        host.addToDesktop (0);
        host.setVisible (true);
        runMessageLoopUntil ([this] { return host.getPeer() != nullptr && host.isShowing(); }, 3000);

        if (! holdInputFocus (host))
            ADD_FAILURE() << "the test window did not get the input focus of the display " << juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(none)")
                          << ": a menu a click opens would close at once";
    }

    ~MouseDriver()
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (20);
        host.removeChildComponent (&target);
        host.removeFromDesktop();
    }

    /** Moves over a point of the control (in its own coordinates) with no button down. */
    void move (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (p, mods.withoutMouseButtons());
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        time += 1000;   // never a double click with the previous press
        move (p, mods);
        send (p, mods.withFlags (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
    }

    void drag (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        send (p, mods.withFlags (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
    }

    void release (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (p, mods.withoutMouseButtons());
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        press (p, mods, right);
        release (p, mods);
    }

    /** Two clicks close together, as the windowing system sends a double click. */
    void doubleClick (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        time += 1000;
        move (p, mods);
        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (p, down);
        send (p, mods.withoutMouseButtons());
        send (p, down);
        send (p, mods.withoutMouseButtons());
    }

    juce::Component host;

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 10;
        const auto inWindow = p + target.getPosition().toFloat();
        juce::ModifierKeys::currentModifiers = mods;   // as the windowing system keeps it
        host.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& target;
    juce::int64 time = juce::Time::currentTimeMillis();
};
