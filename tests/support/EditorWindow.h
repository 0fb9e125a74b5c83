#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a hosted plug-in's editor as a host does, in a plain desktop window of its size: true once
    the window is on the display and the editor shows (bounded wait).
*/
inline bool showInWindow (juce::Component& window, juce::Component& editor)
{
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    return runMessageLoopUntil ([&] { return window.getPeer() != nullptr && editor.isShowing(); }, 10000);
}
