#pragma once

#include "framework/state/MySharedData.h"

#include <memory>

/** While it exists, an editor counts as on screen (MySharedData::editorOnScreen, which an open
    editor's paints set and which panels and graphs ask before they follow what they show); what
    the flag said before is put back when it goes.

    Threads: message thread.
*/
class EditorOnScreen
{
public:
    EditorOnScreen() = default;

    ~EditorOnScreen()                            { shared->editorOnScreen = was; }

    /** Counts an editor as on screen or not from now on (until this goes). */
    void set (bool onScreen)                     { shared->editorOnScreen = onScreen; }

private:
    std::shared_ptr<MySharedData> shared { MySharedData::getInstance() };
    bool was { shared->editorOnScreen.exchange (true) };

    EditorOnScreen (const EditorOnScreen&) = delete;
    EditorOnScreen& operator= (const EditorOnScreen&) = delete;
};
