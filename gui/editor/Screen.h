#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** An overlay that dims the primary display and shows one component centred on it. It owns
    itself and the component: a click on the dimmed area, the component hiding itself, leaving the
    overlay or being deleted elsewhere closes it (onClose is called with the component first, when
    the component is still there).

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

    /** True once the overlay is closing (its deletion is posted). */
    bool isClosing() const noexcept                           { return closing; }

    std::unique_ptr<juce::Component> content;
    std::function<void (juce::Component*)> onClose;

private:
    /** Forgets the content without deleting it (it was removed or is being deleted elsewhere). */
    void forgetContent();

    /** Hides the overlay now and deletes it from the message loop. */
    void close();

    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
