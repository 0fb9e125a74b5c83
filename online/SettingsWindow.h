#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A floating panel with a title and a close button "X" around one owned component, shown at a
    scale (times the desktop's global scale). Closing removes it from its parent (a Screen then
    closes too). Message thread only.
*/
class SettingsWindow : public juce::Component
{
public:
    SettingsWindow (const juce::String& title, juce::Component* contentToOwn, float scale);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Component* getContent() const noexcept              { return content.get(); }

    static constexpr int titleHeight = 24;

private:
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton { "X" };
    float scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
