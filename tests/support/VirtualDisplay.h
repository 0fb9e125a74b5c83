#pragma once

/** Prepares a bare X server (the tests' virtual display, which runs no window manager) for JUCE
    windows. JUCE 7.0.5 reads the window-manager atoms (WM_PROTOCOLS, WM_DELETE_WINDOW, ...) only
    if they already exist and then sets properties with a null atom, which a bare server rejects
    with a fatal BadAtom error. This creates those atoms and keeps its connection open, so the
    server keeps them for the whole test run. Call before JUCE opens the display; does nothing
    without a display.
*/
void prepareVirtualDisplayForWindows();
