#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A floating window showing the editor of one effect instance: a hosted plug-in's own editor, a
    built-in processor's editor, or a generic parameter editor.

    All open plug-in windows of the process are kept in one list, so that asking again for the
    window of the same instance and kind brings the open one to the front, and so that the owner
    of an instance can close that instance's windows before deleting it (closeWindowsFor; never
    closeAllWindows, which would close the windows of other processors too).

    Message thread only. A window deletes itself when its close button is pressed.
*/
class PluginWindow : public juce::DocumentWindow
{
public:
    /** Kinds of window: the instance's own editor where it has one, or the generic editor. */
    enum Kind { normal = 0, generic = 1 };

    /** The window of instance and kind: the open one brought to the front, or a new one. Null
        when no editor at all could be made.
    */
    static PluginWindow* getWindowFor (juce::AudioPluginInstance* instance, int kind);

    /** Deletes every window of the given instance, newest first. */
    static void closeWindowsFor (const void* instance);

    /** Deletes every plug-in window of the process, newest first. */
    static void closeAllWindows();

    /** The number of open plug-in windows in the process. */
    static int getNumWindows();

    ~PluginWindow() override;

    void closeButtonPressed() override;

    juce::AudioPluginInstance* getInstance() const noexcept   { return instance; }
    int getKind() const noexcept                              { return kind; }

private:
    PluginWindow (juce::AudioProcessorEditor* editor, juce::AudioPluginInstance* instance, int kind);

    static juce::AudioProcessorEditor* createEditorFor (juce::AudioPluginInstance& instance, int kind);

    juce::AudioPluginInstance* const instance;
    const int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
