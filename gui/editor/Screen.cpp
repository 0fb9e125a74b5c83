/*
 * Shows one component in a temporary top-level window, either over the whole dimmed display or in
 * a window of the component's own size. Outside presses and the component's hiding, removal or
 * deletion all lead to close(), which hides the window and posts its deletion. The destructor then
 * hands a component that is still owned to onClose and deletes it.
 */
#include "gui/editor/Screen.h"

#include "gui/look/StyleSheet.h"

Screen::Screen (juce::Component* contentToShow, std::function<void (juce::Component*)> closeCallback)
    : onClose (std::move (closeCallback))
{
    setName ("Screen");

    if (contentToShow != nullptr)
    {
        content.reset (contentToShow);
        addAndMakeVisible (*content);
        content->addComponentListener (this);

        // Only a zero width counts as unsized; a width set with no height is kept.
        if (content->getWidth() == 0)
            content->setSize (300, 450);

        content->setRepaintsOnMouseActivity (true);
    }

    // Fixed for the overlay's life, because the destructor and mouseDown rely on it. Null content
    // forces dimming, so the other branch below can use content unchecked.
    dimming = dimsTheDisplay() || content == nullptr;
    setOpaque (! dimming);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);

    auto area = juce::Rectangle<int> (0, 0, 800, 600);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->totalArea;

    if (dimming)
    {
        setBounds (area);
    }
    else
    {
        // In an 800 x 600 area, content of 300 x 450 puts the window at (250, 75).
        setBounds (area.withSizeKeepingCentre (content->getWidth(), content->getHeight()));
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    toFront (false);

    if (content != nullptr)
    {
        content->setAlwaysOnTop (true);
        content->toFront (true);
        content->setCentrePosition (getLocalBounds().getCentre());
    }
}

Screen::~Screen()
{
    if (! dimming)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (content != nullptr)
    {
        // Unregistered before the callback, so that hiding the component there is not reported
        // back here.
        content->removeComponentListener (this);

        if (onClose != nullptr)
            onClose (content.get());

        // The component dies once the callback returns, unless the callback took it out of the
        // overlay: childrenChanged has then released it.
        content.reset();
    }

    onClose = nullptr;
}

void Screen::paint (juce::Graphics& g)
{
    g.fillAll (StyleSheet::fixedColour (*this, StyleSheet::shadeColourId).withAlpha (0.7f));
}

void Screen::resized()
{
    if (content != nullptr)
        content->setCentrePosition (getLocalBounds().getCentre());

    repaint();
}

namespace
{
    std::optional<bool>& screenDimmingForTests()
    {
        static std::optional<bool> dims;
        return dims;
    }

    /** A component in a pop-up window of the program (a menu, a tooltip, another overlay). */
    bool screenPressIsInPopUp (const juce::Component& c)
    {
        auto* peer = c.getPeer();
        // A component without a window counts as no pop-up.
        return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
    }
}

bool Screen::dimsTheDisplay()
{
    // This tests whether an answer is set, not its value, so a forced false is returned too.
    if (const auto dims = screenDimmingForTests())
        return *dims;

    return juce::Desktop::canUseSemiTransparentWindows();
}

void Screen::setDimmingForTests (std::optional<bool> dims)
{
    screenDimmingForTests() = dims;
}

void Screen::mouseDown (const juce::MouseEvent& e)
{
    // Dimmed: a press on the dimmed area. Not dimmed (the global listener hears every press):
    // one in another window of the program that is not a pop-up.
    if (e.eventComponent == this
         || (! dimming && e.eventComponent != nullptr && e.eventComponent->getTopLevelComponent() != this
               && ! screenPressIsInPopUp (*e.eventComponent)))
        close();
}

void Screen::childrenChanged()
{
    if (content != nullptr && getIndexOfChildComponent (content.get()) < 0)
    {
        // Whoever removed the component now has charge of it, so it is released, and onClose will
        // not be called.
        forgetContent();
        close();
    }
}

void Screen::componentVisibilityChanged (juce::Component& c)
{
    if (&c == content.get() && ! c.isVisible())
        close();
}

void Screen::componentBeingDeleted (juce::Component& c)
{
    if (&c == content.get())
    {
        // Released before closing, or the destructor would delete the component a second time.
        forgetContent();
        close();
    }
}

void Screen::forgetContent()
{
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        content.release();
    }
}

void Screen::close()
{
    // Further triggers may arrive before the posted deletion runs; only the first one counts.
    if (closing)
        return;

    closing = true;
    setVisible (false);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Screen> (this)]
    {
        // Null if the shutdown clean-up deleted the overlay before this message arrived.
        if (safe != nullptr)
            delete safe.getComponent();
    });
}
