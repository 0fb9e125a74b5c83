#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <memory>

/** The frame a panel opens in over the editor ("Settings Window"): a title bar with the title, a
    close button "X" and a button "Desktop" that detaches the frame onto the desktop, where it is
    dragged by its title bar.

    The frame owns its content and draws it at a scale (the constructor's times the desktop's
    global scale), 4 pixels from the left and 28 from the top; it measures content x scale + 8 by
    content x scale + 32 and follows the content's size. It deletes itself (always posted, never
    inside the call that asked) on "X" or when its content hides itself. While embedded, whoever
    holds it (a Screen overlay) owns it; once detached, the process's DetachedWindows list owns it
    for the processor it belongs to and deletes it with that processor.

    It detaches by itself when the product loses the keyboard focus to another program while the
    frame is open (a frame left open while the user switches away becomes a window of its own).
    An idle frame never repaints.

    Threads: message thread only.
*/
class SettingsWindow : public ColorShiftingComponent,
                       private juce::ComponentListener,
                       private juce::Timer,
                       private juce::FocusChangeListener
{
public:
    /** processor is the one the content belongs to (null: none); its frames go with it. */
    SettingsWindow (const juce::String& title, juce::Component* contentToOwn, float scale,
                    const void* processor = nullptr);
    ~SettingsWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    juce::Component* getContent() const noexcept              { return content.get(); }
    float getScale() const noexcept                            { return scale; }

    /** Moves the frame onto the desktop (see DetachedWindows). */
    void detachToDesktop();

    /** Deletes the frame from the message loop (now is never safe: a button or the content may
        still be inside its own callback).
    */
    void closeSoon();

    /** The frame's size for content of a size at a scale. */
    static juce::Rectangle<int> frameSizeFor (juce::Rectangle<int> content, float scale);

    juce::Button& getCloseButton() noexcept                    { return closeButton; }
    juce::Button& getDesktopButton() noexcept                  { return desktopButton; }

    static constexpr int titleHeight = 24, dragZone = 30, timerMs = 100;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void timerCallback() override;
    void globalFocusChanged (juce::Component*) override        {}
    void fitToContent();

    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton { "X" };
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageFitted };
    juce::ComponentDragger dragger;
    float scale = 1.5f;
    const void* processor = nullptr;
    bool hadFocus = false, closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
