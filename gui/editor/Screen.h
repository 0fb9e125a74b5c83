#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** An overlay that dims the primary display and shows one component centred on it. It owns
    itself and the component: a click on the dimmed area, the component hiding itself, leaving the
    overlay or being deleted elsewhere closes it (onClose is called with the component first, when
    the component is still there).

    It dims the display only where windows can be translucent (a compositing window manager):
    elsewhere a translucent window shows as an opaque black one over everything. There the
    overlay is the component's own window, centred on the display, and a click into any other
    window of the program (menus and other pop-ups aside) closes it.

    Closing never deletes anything inside the call that caused it: the overlay is deleted by a
    posted call through a safe pointer, so a component that hides itself from its own handler
    returns into a live object.

    Threads: message thread only.
*/
class Screen : public juce::Component,
               public juce::ComponentListener,
               public juce::DeletedAtShutdown
{
public:
    Screen (juce::Component* contentToShow, std::function<void (juce::Component*)> closeCallback);
    ~Screen() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void childrenChanged() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* getContent() const noexcept              { return content.get(); }

    /** Whether a new overlay dims the display (see above). */
    static bool dimsTheDisplay();

    /** Tests: the answer dimsTheDisplay gives (nullopt: the display's own). */
    static void setDimmingForTests (std::optional<bool> dims);

    /** True once the overlay is closing (its deletion is posted). */
    bool isClosing() const noexcept                           { return closing; }

    std::unique_ptr<juce::Component> content;
    std::function<void (juce::Component*)> onClose;

private:
    /** Forgets the content without deleting it (it was removed or is being deleted elsewhere). */
    void forgetContent();

    /** Hides the overlay now and deletes it from the message loop. */
    void close();

    bool closing = false, dimming = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
