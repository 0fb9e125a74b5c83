#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "library/BrowserLibrary.h"

class InternalPlugin;

/** The one-line box under the browser's search page: the picked preset, pack or clip with its
    pack and author, and a "Load" button for presets and clips.

    Threads: message thread only.
*/
class PropertiesBox : public ColorShiftingComponent,
                      private juce::Button::Listener
{
public:
    explicit PropertiesBox (InternalPlugin* processor);
    ~PropertiesBox() override;

    /** Shows a record (a copy); "Load" shows for presets and clips only. */
    void setItem (const juce::ValueTree& record);
    const juce::ValueTree& getItem() const noexcept            { return item; }

    /** The box's line: title, "     Pack: " pack, "     By: " author (the last two when known). */
    static juce::String describe (const juce::ValueTree& record);

    /** Whether a record offers "Load". */
    static bool isLoadable (const juce::ValueTree& record);

    juce::TextButton loadButton { "Load" };

    /** Called after "Load" loaded a preset or handed over a clip (the browser hides then). */
    std::function<void()> onLoaded;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::ValueTree item;
    juce::WeakReference<InternalPlugin> processor;
    BrowserLibrary library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
