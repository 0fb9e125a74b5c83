#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The display-refresh callback with a time stamp. JUCE 7.0.5's VBlankAttachment passes none
    (on Linux it is a timer at the display's rate), so the stamp is the high-resolution
    millisecond counter at the call, in seconds.

    Threads: the callback comes on the message thread; attach and detach there.
*/
class TW_VBlankAttachment
{
public:
    TW_VBlankAttachment (juce::Component* component, std::function<void (double seconds)> callback);

    /** The time stamp a callback would get now, in seconds. */
    static double now() noexcept;

private:
    juce::VBlankAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (TW_VBlankAttachment)
};
