#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** An overlay that dims the primary display and shows one component centred on it. It owns
    itself and the component: a click on the dimmed area, or the component leaving it, deletes it
    (onClose is called with the component first). Message thread only.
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

    juce::Component* getContent() const noexcept              { return content.get(); }

    std::unique_ptr<juce::Component> content;
    std::function<void (juce::Component*)> onClose;
};
