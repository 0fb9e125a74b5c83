#include "support/WindowFocus.h"

#include "support/FakeInput.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool holdsInputFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
}

bool holdInputFocus (juce::Component& window, int timeoutMs)
{
    if (window.getPeer() == nullptr)
        return false;

    if (holdsInputFocus (window))
        return true;

    // The focus is given on a connection of our own, as a window manager would give it: the
    // FocusIn then arrives on JUCE's connection as new input, which its loop reads. (Asked through
    // JUCE's own connection, JUCE's next round trip to the server would read the event into Xlib's
    // queue, where the loop does not look until something else arrives.)
    FakeInput server;

    if (! server.isOpen())
        return false;

    // JUCE reacts to a window gaining the focus by focusing a component in it: with the window
    // itself wanting the focus meanwhile, that reaction shows (the window has the keyboard focus)
    // and is known to be over. The focus inside is given back afterwards.
    const auto wanted = window.getWantsKeyboardFocus();
    window.setWantsKeyboardFocus (true);

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    auto held = false;

    while (! held && juce::Time::getMillisecondCounter() < deadline)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            break;

        server.focus ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());

        // Asked again now and then, should the window not have been viewable yet.
        const auto wait = (int) juce::jmin ((juce::uint32) 1000, deadline - juce::Time::getMillisecondCounter());
        held = runMessageLoopUntil ([&window] { return window.hasKeyboardFocus (true); }, wait)
                && holdsInputFocus (window);
    }

    window.setWantsKeyboardFocus (wanted);

    if (! wanted && window.hasKeyboardFocus (false))
        window.giveAwayKeyboardFocus();

    return held;
}
