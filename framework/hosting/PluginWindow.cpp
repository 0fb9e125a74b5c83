/*
 * Opens, finds and closes the floating editor windows of effect instances. Each window adds itself
 * to a shared list at the end of its constructor and removes itself in its destructor, so deleting
 * a window is all it takes to close it. A window keeps a bare pointer to its instance and calls it
 * during destruction, so the windows must go before the instance does.
 */
#include "framework/hosting/PluginWindow.h"

#include "framework/parameters/ObjectWithParamArray.h"

namespace
{
    juce::Array<PluginWindow*>& openWindows()
    {
        static juce::Array<PluginWindow*> windows;
        return windows;
    }
}

//==============================================================================
PluginWindow* PluginWindow::getWindowFor (juce::AudioPluginInstance* instance, int kind)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance == nullptr)
        return nullptr;

    auto& windows = openWindows();

    for (int i = windows.size(); --i >= 0;)
    {
        // Both must match: one instance can have a normal and a generic window open together.
        if (windows[i]->instance == instance && windows[i]->kind == kind)
        {
            windows[i]->toFront (true);
            return windows[i];
        }
    }

    auto* editor = createEditorFor (*instance, kind);

    if (editor == nullptr)
        return nullptr;

    // Must precede the constructor, which takes the window's title from the editor's name.
    editor->setName (instance->getName());
    return new PluginWindow (editor, instance, kind);
}

juce::AudioProcessorEditor* PluginWindow::createEditorFor (juce::AudioPluginInstance& instance, int kind)
{
    juce::AudioProcessorEditor* editor = nullptr;

    if (kind == normal && instance.hasEditor())
    {
        // A built-in effect's editor is made directly, so that the processor does not take this
        // window's editor for its own main editor.
        auto* builtIn = dynamic_cast<ObjectWithParamArray*> (&instance);

        editor = (builtIn != nullptr && ! builtIn->isMasterProcessor()) ? instance.createEditor()
                                                                        : instance.createEditorIfNeeded();
    }

    // Also reached when the instance returned no editor, so a window of kind normal can hold a
    // generic one.
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (instance);

    return editor;
}

void PluginWindow::closeWindowsFor (const void* instance)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& windows = openWindows();

    // Each delete shortens this list through the destructor. Going downwards keeps unvisited
    // indices valid: deleting entry 2 of three leaves 0 and 1 in place.
    for (int i = windows.size(); --i >= 0;)
        if (i < windows.size() && windows[i]->instance == instance)
            delete windows[i];
}

void PluginWindow::closeAllWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& windows = openWindows();

    // Ends only because each destructor removes its own entry.
    while (! windows.isEmpty())
        delete windows.getLast();
}

int PluginWindow::getNumWindows()
{
    return openWindows().size();
}

//==============================================================================
PluginWindow::PluginWindow (juce::AudioProcessorEditor* editor, juce::AudioPluginInstance* owner, int windowKind)
    : DocumentWindow (editor->getName(), juce::Colour (0xff000000),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      instance (owner),
      kind (windowKind)
{
    setTitleBarHeight (15);
    setContentOwned (editor, true);

    // Placed before it is shown, so it never appears at the top left of the screen first (see
    // PluginListWindow).
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    centreWithSize (editor->getWidth() + 10, editor->getHeight() + 10);
    setVisible (true);
    toFront (true);

    openWindows().add (this);
}

PluginWindow::~PluginWindow()
{
    // The list's storage shrinks by itself when it is less than half used.
    openWindows().removeFirstMatchingValue (this);

    // The processor must forget this editor while it still exists, or createEditorIfNeeded could
    // later return a dangling pointer.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        instance->editorBeingDeleted (editor);

    // Deletes the owned editor.
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    // No member may be touched after this.
    delete this;
}
